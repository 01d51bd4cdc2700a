#include "pcspk/embedded_player.h"

#include <string_view>

#include "pcspk/commands.h"

#ifdef PCSPK_HAVE_PLAYER
namespace pcspk::embedded {
extern const std::span<const uint8_t> player_bin;
extern const std::span<const uint8_t> player_sym;
}  // namespace pcspk::embedded
#endif

namespace pcspk {

const EmbeddedPlayer& embedded_player() {
#ifdef PCSPK_HAVE_PLAYER
  static const EmbeddedPlayer player = [] {
    EmbeddedPlayer p;
    p.image = embedded::player_bin;
    p.symbols = pcsim::SymbolTable::parse(
        std::string_view(reinterpret_cast<const char*>(embedded::player_sym.data()), embedded::player_sym.size()));
    p.sound_position = p.symbols.find("__sound_position").value_or(uint32_t(p.image.size()));
    return p;
  }();
  return player;
#else
  throw UserError(
      "this pcspk was built without the player (the build found no `player` target); rebuild it "
      "from the full source tree");
#endif
}

}  // namespace pcspk

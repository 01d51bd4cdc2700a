#include "pcspk/embedded_player.h"

#include <string_view>

// The player image and its symbol table, built into pcspk (pcspk/CMakeLists.txt).
namespace pcspk::embedded {
extern const std::span<const uint8_t> player_bin;
extern const std::span<const uint8_t> player_sym;
}  // namespace pcspk::embedded

namespace pcspk {

const EmbeddedPlayer& embedded_player() {
  static const EmbeddedPlayer player = [] {
    EmbeddedPlayer p;
    p.image = embedded::player_bin;
    p.symbols = pcsim::SymbolTable::parse(
        std::string_view(reinterpret_cast<const char*>(embedded::player_sym.data()), embedded::player_sym.size()));
    p.sound_position = p.symbols.find("__sound_position").value_or(uint32_t(p.image.size()));
    return p;
  }();
  return player;
}

}  // namespace pcspk

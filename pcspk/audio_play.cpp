#include "pcspk/audio_play.h"

#include <stdexcept>

#include "pcspk/commands.h"
#include "pcspk/modules/play.h"

namespace pcspk {
namespace {

const PlayModule& play_module() {
  static const PlayModule& module = load_module<PlayModule>(kPlayModule);
  return module;
}

// The module says what went wrong with std::runtime_error; to the user it is a refusal like any
// other (exit status 1, the message alone).
template <class F>
auto as_user_error(F&& f) {
  try {
    return f();
  } catch (const UserError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw UserError(e.what());
  }
}

}  // namespace

AudioPlayer::AudioPlayer(unsigned rate) : module_(&play_module()) {
  device_ = as_user_error([&] { return module_->open(rate); });
}

AudioPlayer::~AudioPlayer() { module_->close(device_); }

void AudioPlayer::play(std::span<const float> audio) {
  as_user_error([&] { module_->play(device_, audio); });
}

}  // namespace pcspk

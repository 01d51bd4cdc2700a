#include "pcspk/audio_play.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <fmt/format.h>

#include "pcspk/commands.h"

namespace pcspk {
namespace {

constexpr Uint16 kBufferFrames = 4096;  // about 93 ms at 44.1 kHz: no gaps on a busy machine
constexpr Uint32 kPollMs = 10;
constexpr Uint32 kDrainMarginMs = 50;

// ALSA, which SDL may try, prints its own reasons on stderr; the one SDL gives goes in our message.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

[[noreturn]] void no_output(const char* what) {
  throw UserError(fmt::format("cannot play the render: {} ({}); write it to a file with -o FILE.wav instead, or "
                              "choose a working driver with SDL_AUDIODRIVER",
                              what, SDL_GetError()));
}

}  // namespace

AudioPlayer::AudioPlayer(unsigned rate) : rate_(rate) {
  // Ctrl-C ends pcspk as it would without SDL.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  snd_lib_error_set_handler(quiet_alsa);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) no_output("no audio output is available");
  SDL_AudioSpec want{};
  want.freq = int(rate);
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kBufferFrames;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    no_output("no audio device could be opened");
  }
  buffer_frames_ = have.samples;
}

AudioPlayer::~AudioPlayer() {
  if (device_) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioPlayer::play(std::span<const float> audio) {
  if (SDL_QueueAudio(device_, audio.data(), Uint32(audio.size_bytes())) != 0)
    throw UserError(fmt::format("cannot play the render: {}", SDL_GetError()));
  SDL_PauseAudioDevice(device_, 0);
  while (SDL_GetQueuedAudioSize(device_) > 0) {
    if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING)
      throw UserError("cannot play the render: the audio device stopped (was it unplugged?)");
    SDL_Delay(kPollMs);
  }
  // The queue is empty once the last buffer went to the device; let that buffer sound too.
  SDL_Delay(Uint32(uint64_t(buffer_frames_) * 1000 / rate_) + kDrainMarginMs);
}

}  // namespace pcspk

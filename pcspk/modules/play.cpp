// The play module (pcspk-play.so): a render on the host's sound output through SDL2. The device is
// opened first, so that a machine without one is told so before any long work; SDL_AUDIODRIVER
// picks the driver as usual ("dummy" plays into nothing, in real time).
#include "pcspk/modules/play.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <fmt/format.h>

#include <stdexcept>

namespace pcspk {

struct PlayDevice {
  SDL_AudioDeviceID id = 0;
  unsigned rate = 0;
  unsigned buffer_frames = 0;
};

namespace {

constexpr Uint16 kBufferFrames = 4096;  // about 93 ms at 44.1 kHz: no gaps on a busy machine
constexpr Uint32 kPollMs = 10;
constexpr Uint32 kDrainMarginMs = 50;

// ALSA, which SDL may try, prints its own reasons on stderr; the one SDL gives goes in our message.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

[[noreturn]] void no_output(const char* what) {
  throw std::runtime_error(fmt::format(
      "cannot play the render: {} ({}); write it to a file with -o FILE.wav instead, or choose a working driver "
      "with SDL_AUDIODRIVER",
      what, SDL_GetError()));
}

PlayDevice* open_device(unsigned rate) {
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
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    no_output("no audio device could be opened");
  }
  return new PlayDevice{.id = id, .rate = rate, .buffer_frames = have.samples};
}

void close_device(PlayDevice* d) {
  SDL_CloseAudioDevice(d->id);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  delete d;
}

void play_audio(PlayDevice* d, std::span<const float> audio) {
  if (SDL_QueueAudio(d->id, audio.data(), Uint32(audio.size_bytes())) != 0)
    throw std::runtime_error(fmt::format("cannot play the render: {}", SDL_GetError()));
  SDL_PauseAudioDevice(d->id, 0);
  while (SDL_GetQueuedAudioSize(d->id) > 0) {
    if (SDL_GetAudioDeviceStatus(d->id) != SDL_AUDIO_PLAYING)
      throw std::runtime_error("cannot play the render: the audio device stopped (was it unplugged?)");
    SDL_Delay(kPollMs);
  }
  // The queue is empty once the last buffer went to the device; let that buffer sound too.
  SDL_Delay(Uint32(uint64_t(d->buffer_frames) * 1000 / d->rate) + kDrainMarginMs);
}

}  // namespace
}  // namespace pcspk

extern "C" __attribute__((visibility("default"))) const pcspk::PlayModule pcspk_play_module = {
    .head = {pcspk::PlayModule::kInterface}, .open = pcspk::open_device, .play = pcspk::play_audio,
    .close = pcspk::close_device};

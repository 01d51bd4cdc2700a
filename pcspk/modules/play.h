// The entry of the play module, pcspk-play.so (modules/play.cpp): the sound output of
// pcspk run --play, with SDL2 and ALSA, which pcspk itself does not load (module.h).
#pragma once

#include <span>

#include "pcspk/module.h"

namespace pcspk {

struct PlayDevice;  // an open output, the module's own

struct PlayModule {
  ModuleHead head;
  // Opens the default output for mono audio at `rate`. Throws std::runtime_error, with the message
  // for the user, when there is none.
  PlayDevice* (*open)(unsigned rate);
  // Plays `audio` (in [-1, 1]) to its end and returns then. Throws std::runtime_error when the
  // device fails.
  void (*play)(PlayDevice* device, std::span<const float> audio);
  void (*close)(PlayDevice* device);

  // Raised whenever this struct changes.
  static constexpr unsigned kInterface = 1;
};

inline constexpr ModuleInfo kPlayModule{.name = "play", .file = "pcspk-play.so", .entry = "pcspk_play_module",
                                        .option = "--play", .interface_version = PlayModule::kInterface};

}  // namespace pcspk

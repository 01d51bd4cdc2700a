// The entry of the picture module, pcspk-picture.so (modules/picture.cpp): the drawing of
// pcspk run --png, with cairo, fontconfig and FFTW, which pcspk itself does not load (module.h).
#pragma once

#include <cstdint>
#include <vector>

#include "pcspk/module.h"
#include "pcspk/run_picture.h"

namespace pcspk {

struct PictureModule {
  ModuleHead head;
  // The picture as PNG bytes. Throws std::runtime_error when cairo cannot draw it.
  std::vector<uint8_t> (*draw)(const RunPicture& p);

  // Raised whenever this struct or RunPicture changes.
  static constexpr unsigned kInterface = 1;
};

inline constexpr ModuleInfo kPictureModule{.name = "picture", .file = "pcspk-picture.so",
                                           .entry = "pcspk_picture_module", .option = "--png",
                                           .interface_version = PictureModule::kInterface};

}  // namespace pcspk

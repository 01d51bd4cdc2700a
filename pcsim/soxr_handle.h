// A libsoxr resampler owned by a unique_ptr: soxr_delete when it goes. For the speaker's rendering
// and pcspk's audio input.
#pragma once

#include <soxr.h>

#include <memory>
#include <type_traits>

namespace pcsim {

struct SoxrDeleter {
  void operator()(soxr_t s) const { soxr_delete(s); }
};
using SoxrHandle = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

}  // namespace pcsim

// The exit code of EXITWITH.EXE, which the harness must report as it stands.
#pragma once

#include <stdint.h>

namespace exitwith {
constexpr uint8_t kCode = 200;
}  // namespace exitwith

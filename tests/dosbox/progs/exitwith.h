// The exit code of EXITWITH.EXE, which the harness must report as it stands.
#ifndef TESTS_DOSBOX_PROGS_EXITWITH_H
#define TESTS_DOSBOX_PROGS_EXITWITH_H

#define EXITWITH_CODE 200

#ifndef __ASSEMBLER__
#include <stdint.h>

namespace exitwith {
constexpr uint8_t kCode = EXITWITH_CODE;
}  // namespace exitwith
#endif

#endif  // TESTS_DOSBOX_PROGS_EXITWITH_H

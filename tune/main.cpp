// TUNE.EXE: plays the built-in melody on the speaker and returns to DOS with exit code 0.
#include "dos/dos.h"
#include "tune/sequence.h"
#include "tune/tune_data.h"

namespace {
constexpr uint8_t kExitSuccess = 0;
}

extern "C" uint8_t program_main() {
  tune::play_tune(tune::tune_data());
  dos::exit(kExitSuccess);
}

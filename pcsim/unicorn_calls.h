// Small helpers around Unicorn's C interface, for the processor's files.
#pragma once

#include <fmt/format.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <stdexcept>

namespace pcsim {

inline void uc_check(uc_err e, const char* what) {
  if (e != UC_ERR_OK) throw std::runtime_error(fmt::format("the emulator failed to {}: {}", what, uc_strerror(e)));
}

// Unicorn writes as many bytes as the register has; read into a zeroed 64-bit buffer.
inline uint64_t uc_read(uc_engine* uc, int id) {
  uint64_t v = 0;
  uc_reg_read(uc, id, &v);
  return v;
}

}  // namespace pcsim

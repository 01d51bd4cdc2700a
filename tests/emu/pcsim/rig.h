// Running our small test programs in the emulated PC: the EXE and its symbol table, a machine to
// run it in, and access to its variables by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pcsim/machine.h"
#include "pcsim/mz.h"
#include "pcsim/symbols.h"

namespace pcsim_test {

struct Program {
  const char* exe;
  const char* sym;
};
#define PROG(name) (::pcsim_test::Program{PROG_##name##_EXE, PROG_##name##_SYM})

std::vector<uint8_t> read_file(const std::string& path);

// One program loaded into a fresh machine.
class Rig {
 public:
  explicit Rig(Program program, pcsim::Config config = {});

  pcsim::Machine& machine() { return *machine_; }
  const pcsim::SymbolTable& symbols() const { return symbols_; }
  // Linear address of a symbol of the loaded program.
  uint32_t address(std::string_view symbol) const;
  uint16_t read16(std::string_view symbol) const { return machine_->read16(address(symbol)); }
  uint8_t read8(std::string_view symbol) const { return machine_->read8(address(symbol)); }
  void write8(std::string_view symbol, uint8_t value);
  void write16(std::string_view symbol, uint16_t value);
  void write32(std::string_view symbol, uint32_t value);
  pcsim::RunResult run() { return machine_->run(); }

 private:
  std::unique_ptr<pcsim::Machine> machine_;
  pcsim::SymbolTable symbols_;
};

// A hand-built executable: a header with the given fields (sizes and relocation table filled in
// by build()) in front of a load module.
struct HandBuilt {
  pcsim::MzHeader header;
  std::vector<uint8_t> module;
  std::vector<uint8_t> trailing;  // bytes after what the size fields cover
  // The header is 2 paragraphs (room for 1 relocation) unless more are needed.
  std::vector<uint8_t> build() const;
};
// The smallest program around some code: CS:IP = 0:0, a stack of 256 bytes after the code.
HandBuilt program_of(std::vector<uint8_t> code);

}  // namespace pcsim_test

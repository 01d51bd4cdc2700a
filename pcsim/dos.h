// The DOS services our programs use, carried out by the host: INT 21h functions 00h, 02h, 09h,
// 25h, 30h, 35h, 4Ah and 4Ch, and INT 20h. They run at the ROM's stub for the vector, with the
// caller's return address and FLAGS on the stack; a function reports failure in the carry flag of
// those FLAGS, as DOS does. Any other function ends the run with an error that names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pcsim {

class Engine;

class Dos {
 public:
  static constexpr uint8_t kVersionMajor = 5;
  static constexpr uint8_t kVersionMinor = 0;
  // Text the console keeps; a program that writes more is stopped.
  static constexpr std::size_t kMaxConsole = std::size_t(1) << 20;

  struct Outcome {
    enum class Kind { Continue, Exit, Error } kind = Kind::Continue;
    uint8_t exit_code = 0;
    std::string message;  // Error
  };

  // The program's memory block, from the PSP up to (not including) block_end; memory_top bounds
  // what a resize may grant.
  void start(uint16_t psp, uint16_t block_end, uint16_t memory_top);

  Outcome int21(Engine& cpu);
  Outcome int20(Engine& cpu);

  const std::string& console() const { return console_; }
  // The same console for the BIOS's video text; DOS's next call stops a program past kMaxConsole.
  std::string& console_text() { return console_; }
  uint16_t block_end() const { return block_end_; }

 private:
  void set_carry(Engine& cpu, bool set);
  std::string caller(const Engine& cpu) const;  // CS:IP of the INT 21h that asked

  uint16_t psp_ = 0;
  uint16_t block_end_ = 0;
  uint16_t memory_top_ = 0;
  std::string console_;
};

}  // namespace pcsim

// libFuzzer target: any file run as a DOS program in the emulated PC, for 50 ms of emulated time
// at a small instruction rate. A file that is not an MZ executable is taken as a load module and
// given a header, so that arbitrary code runs too. The machine must refuse the program, or run it
// to an exit, an error or the time limit; nothing else may escape the host process.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pcsim/machine.h"
#include "pcsim/mz.h"

namespace {

constexpr uint64_t kIps = 1'000'000;
constexpr double kSeconds = 0.05;
constexpr double kKeyAt = 0.02;    // one key press and release inside the run
constexpr unsigned kRenderRate = 8000;
constexpr uint16_t kHeaderParagraphs = 2;  // 32 bytes: the fixed fields and no relocations
constexpr uint16_t kStackPointer = 0xFFFE;
constexpr uint16_t kExtraParagraphs = 0x1000;  // 64 KiB beyond the module for data and stack

void check(bool ok) {
  if (!ok) std::abort();
}

bool is_mz(std::span<const uint8_t> file) {
  return file.size() >= 2 && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
}

std::vector<uint8_t> as_program(std::span<const uint8_t> module) {
  pcsim::MzHeader h;
  h.header_paragraphs = kHeaderParagraphs;
  h.relocation_offset = pcsim::MzHeader::kFixedSize;
  h.sp = kStackPointer;
  h.min_alloc = h.max_alloc = kExtraParagraphs;
  h.cover(uint32_t(h.header_bytes() + module.size()));
  std::vector<uint8_t> exe = pcsim::encode_mz(h);
  exe.insert(exe.end(), module.begin(), module.end());
  return exe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  if (!is_mz(input) && size > 0x8000) return 0;  // a load module of that size adds nothing
  const std::vector<uint8_t> exe = is_mz(input) ? std::vector<uint8_t>(input.begin(), input.end()) : as_program(input);

  pcsim::Config config;
  config.ips = kIps;
  config.max_seconds = kSeconds;
  config.keys = {{kKeyAt, 0x1C, false}, {kKeyAt + 0.005, 0x1C, true}};
  pcsim::Machine machine(config);
  try {
    machine.load(exe);
  } catch (const pcsim::LoadError&) {
    return 0;
  }
  const pcsim::RunResult r = machine.run();
  switch (r.reason) {
    case pcsim::StopReason::Exited:
      check(machine.exit_code().has_value());
      break;
    case pcsim::StopReason::Error:
      check(!r.message.empty());
      break;
    case pcsim::StopReason::TimeLimit:
    case pcsim::StopReason::Breakpoint:
      break;
  }
  check(machine.seconds() <= kSeconds + 0.01);
  const auto audio = machine.speaker().render(machine.seconds(), kRenderRate);
  for (float v : audio) check(v >= -1.0f && v <= 1.0f);
  return 0;
}

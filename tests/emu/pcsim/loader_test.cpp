// Loading an MZ file as DOS does, with hand-built executables: what the size fields cover, the
// relocations, the start registers, the PSP and the memory block.
#include <gtest/gtest.h>

#include "rig.h"

namespace pcsim_test {
namespace {

constexpr uint16_t kPsp = 0x0800;  // Config's default
constexpr uint16_t kLoad = kPsp + 0x10;
constexpr uint16_t kTop = 0xA000;

// mov ax, 4C00h + code; int 21h
std::vector<uint8_t> exit_with(uint8_t code) { return {0xB8, code, 0x4C, 0xCD, 0x21}; }

std::unique_ptr<pcsim::Machine> loaded(const HandBuilt& b, std::string_view tail = "") {
  auto m = std::make_unique<pcsim::Machine>();
  m->load(b.build(), tail);
  return m;
}

TEST(Loader, LoadsOnlyWhatTheSizeFieldsCover) {
  HandBuilt b = program_of(exit_with(0));
  b.module.resize(1000);
  for (std::size_t i = 5; i < b.module.size(); ++i) b.module[i] = uint8_t(i);
  b.trailing.assign(600, 0xEE);  // in the file, past what the header covers
  b.header.ss = 1000 / 16 + 1;
  pcsim::Machine m;
  m.load(b.build());
  EXPECT_EQ(m.load_segment(), kLoad);
  EXPECT_EQ(m.read(kLoad * 16, b.module.size()), b.module);
  EXPECT_EQ(m.read(kLoad * 16 + 1000, 600), std::vector<uint8_t>(600, 0)) << "the trailing bytes stay on disk";
  EXPECT_EQ(m.run().reason, pcsim::StopReason::Exited);
}

TEST(Loader, ACoverSmallerThanTheFileCutsTheModule) {
  HandBuilt b = program_of(exit_with(0));
  b.module.resize(512, 0x77);
  std::vector<uint8_t> file = b.build();
  // Claim only 300 bytes of module: pages = 1 (+ header), last page bytes = header + 300.
  const uint32_t covered = uint32_t(b.build().size() - 512 + 300);
  file[2] = uint8_t(covered % 512);
  file[3] = uint8_t((covered % 512) >> 8);
  file[4] = uint8_t((covered + 511) / 512);
  file[5] = 0;
  pcsim::Machine m;
  m.load(file);
  EXPECT_EQ(m.read(kLoad * 16 + 299, 1)[0], 0x77);
  EXPECT_EQ(m.read(kLoad * 16 + 300, 212), std::vector<uint8_t>(212, 0));
}

TEST(Loader, AppliesRelocationsAndStartsWhereTheHeaderSays) {
  HandBuilt b;
  b.module.assign(0x200, 0);
  // Code at 0001:0000 (module offset 0x10); a far pointer to fix at 0000:0004; a word at 0002:0006.
  const auto code = exit_with(5);
  std::copy(code.begin(), code.end(), b.module.begin() + 0x10);
  b.module[0x04] = 0x34, b.module[0x05] = 0x12;  // segment word 0x1234, relative
  b.module[0x26] = 0x00, b.module[0x27] = 0x00;
  b.header.relocations = {{0x0004, 0x0000}, {0x0006, 0x0002}};
  b.header.cs = 0x0001;
  b.header.ip = 0x0000;
  b.header.ss = 0x0010;
  b.header.sp = 0x0100;
  b.header.max_alloc = 0xFFFF;
  const auto machine = loaded(b);
  pcsim::Machine& m = *machine;
  EXPECT_EQ(m.read16(kLoad * 16 + 0x04), 0x1234 + kLoad);
  EXPECT_EQ(m.read16(kLoad * 16 + 0x26), kLoad);
  const pcsim::Registers r = m.registers();
  EXPECT_EQ(r.cs, kLoad + 1);
  EXPECT_EQ(r.ip, 0);
  EXPECT_EQ(r.ss, kLoad + 0x10);
  EXPECT_EQ(r.esp & 0xFFFF, 0x100u);
  EXPECT_EQ(r.ds, kPsp);
  EXPECT_EQ(r.es, kPsp);
  EXPECT_TRUE(r.eflags & 0x200) << "interrupts enabled";
  EXPECT_EQ(m.run().reason, pcsim::StopReason::Exited);
  EXPECT_EQ(m.exit_code(), 5);
}

TEST(Loader, PspAsDosBuildsIt) {
  HandBuilt b = program_of(exit_with(0));
  const auto machine = loaded(b, " /x HELLO");
  pcsim::Machine& m = *machine;
  const uint32_t psp = kPsp * 16;
  EXPECT_EQ(m.psp_segment(), kPsp);
  EXPECT_EQ(m.read(psp, 2), (std::vector<uint8_t>{0xCD, 0x20})) << "INT 20h at PSP:0";
  EXPECT_EQ(m.read16(psp + 2), m.block_end()) << "memory top";
  EXPECT_EQ(m.read8(psp + 0x80), 9);
  const auto tail = m.read(psp + 0x81, 10);
  EXPECT_EQ(std::string(tail.begin(), tail.end()), " /x HELLO\r");
  const uint16_t env = m.read16(psp + 0x2C);
  EXPECT_LT(env, kPsp);
  const auto env_bytes = m.read(env * 16u, 5);
  EXPECT_EQ(std::string(env_bytes.begin(), env_bytes.end()), "PATH=");
  EXPECT_EQ(m.read(psp + 0x50, 3), (std::vector<uint8_t>{0xCD, 0x21, 0xCB}));
}

struct Allocation {
  const char* name;
  uint16_t min_alloc, max_alloc;
  uint16_t block_end;  // expected
  bool loads_high;
};

class MemoryBlock : public testing::TestWithParam<Allocation> {};

TEST_P(MemoryBlock, LiesBetweenMinimumAndMaximumAllocation) {
  const Allocation& a = GetParam();
  HandBuilt b = program_of(exit_with(9));  // 16 bytes of code and 256 of stack: 17 paragraphs
  b.header.min_alloc = a.min_alloc;
  b.header.max_alloc = a.max_alloc;
  const auto machine = loaded(b);
  pcsim::Machine& m = *machine;
  EXPECT_EQ(m.block_end(), a.block_end);
  EXPECT_EQ(m.read16(kPsp * 16 + 2), a.block_end);
  EXPECT_EQ(m.load_segment(), a.loads_high ? a.block_end - 17 : kLoad);
  EXPECT_EQ(m.run().reason, pcsim::StopReason::Exited);
  EXPECT_EQ(m.exit_code(), 9);
}

INSTANTIATE_TEST_SUITE_P(
    Allocations, MemoryBlock,
    testing::Values(Allocation{"all_memory", 0, 0xFFFF, kTop, false},
                    Allocation{"maximum", 0x100, 0x200, kLoad + 17 + 0x200, false},
                    Allocation{"maximum_below_minimum", 0x300, 0x100, kLoad + 17 + 0x300, false},
                    Allocation{"more_than_there_is", 0x10, 0x9F00, kTop, false},
                    Allocation{"neither_loads_high", 0, 0, kTop, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
  const char* name;
  std::vector<uint8_t> file;
  const char* says;
};

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, WithAReason) {
  pcsim::Machine m;
  try {
    m.load(GetParam().file);
    FAIL() << "loaded";
  } catch (const pcsim::LoadError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
  }
  EXPECT_EQ(m.run().reason, pcsim::StopReason::Error) << "nothing to run";
}

std::vector<uint8_t> needing(uint16_t min_alloc) {
  HandBuilt b = program_of(exit_with(0));
  b.header.min_alloc = min_alloc;
  return b.build();
}

std::vector<uint8_t> relocating_outside() {
  HandBuilt b = program_of(exit_with(0));
  b.header.relocations = {{0x0000, 0x0100}};
  return b.build();
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refused,
    testing::Values(Refusal{"minimum_does_not_fit", needing(0xA000), "not enough memory"},
                    Refusal{"relocation_outside", relocating_outside(), "relocation entry 0 (0100:0000)"},
                    Refusal{"not_mz", std::vector<uint8_t>(64, 0x90), "not a DOS executable"},
                    Refusal{"truncated", std::vector<uint8_t>{'M', 'Z', 0, 0}, "too short"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pcsim_test

// Scripted keys: IRQ1 with the scan code at port 0x60, the BIOS's INT 09h filing presses in its
// buffer, and a program's own INT 09h handler chained in front of it.
#include <gtest/gtest.h>

#include "rig.h"

namespace pcsim_test {
namespace {

constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kBreak = 0x80;
constexpr uint16_t kSpeakerPort = 0x61;

pcsim::Config with_keys(std::vector<pcsim::KeyEvent> keys) {
  pcsim::Config c;
  c.keys = std::move(keys);
  return c;
}

TEST(Keys, AChainedHandlerSeesPressAndReleaseAndTheBiosFilesThePress) {
  Rig rig(PROG(KEYS), with_keys({{0.1, kSpace, false}, {0.2, kSpace, true}}));
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  pcsim::Machine& m = rig.machine();
  EXPECT_EQ(m.exit_code(), 2);
  EXPECT_EQ(m.irq_count(1), 2u);
  EXPECT_EQ(m.read(rig.address("seen"), 2), (std::vector<uint8_t>{kSpace, kSpace | kBreak}));
  EXPECT_EQ(m.key_buffer(), (std::vector<uint16_t>{0x3920}));
  for (const auto& w : m.port_writes()) EXPECT_NE(w.port, kSpeakerPort) << "INT 09h leaves port 0x61 alone";
  // Each key interrupt comes at its time.
  std::vector<double> at;
  for (const auto& e : m.interrupts())
    if (e.irq == 1) at.push_back(m.clock().seconds(e.time));
  ASSERT_EQ(at.size(), 2u);
  EXPECT_NEAR(at[0], 0.1, 1e-6);
  EXPECT_NEAR(at[1], 0.2, 1e-6);
}

struct Typed {
  const char* name;
  std::vector<pcsim::KeyEvent> keys;
  std::vector<uint16_t> buffer;
};

class BiosBuffer : public testing::TestWithParam<Typed> {};

TEST_P(BiosBuffer, HoldsTheKeysPressed) {
  Rig rig(PROG(KEYS), with_keys(GetParam().keys));
  rig.write8("chain", 0);
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  EXPECT_EQ(rig.machine().key_buffer(), GetParam().buffer);
  EXPECT_EQ(rig.machine().irq_count(1), GetParam().keys.size());
}

std::vector<pcsim::KeyEvent> presses(int n) {
  std::vector<pcsim::KeyEvent> k;
  for (int i = 0; i < n; ++i) k.push_back({0.01 * (i + 1), 0x1E, false});
  return k;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BiosBuffer,
    testing::Values(Typed{"release_only", {{0.1, kSpace, true}}, {}},
                    Typed{"letter_and_enter",
                          {{0.1, 0x1E, false}, {0.15, 0x1E, true}, {0.2, 0x1C, false}, {0.25, 0x1C, true}},
                          {0x1E61, 0x1C0D}},
                    Typed{"shift_is_not_filed", {{0.1, 0x2A, false}, {0.12, 0x10, false}, {0.2, 0x2A, true}}, {0x1071}},
                    Typed{"function_key", {{0.1, 0x3B, false}}, {0x3B00}},
                    Typed{"same_instant", {{0.1, 0x1E, false}, {0.1, 0x30, false}}, {0x1E61, 0x3062}},
                    // 16 words hold 15 keys: the 16th would make the tail meet the head.
                    Typed{"full", presses(16), std::vector<uint16_t>(15, 0x1E61)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pcsim_test

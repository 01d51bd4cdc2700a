// Handler discipline: after each of the player's handlers returns (the countdown and drift tick
// handlers with the INT 08h stub ahead of them, the key handler with the BIOS routine behind it),
// every register of the interrupted code is as it was: the general registers with their upper
// halves, the index and pointer registers, the segment registers, IP and the flags. Ticks and keys
// land at every instruction of a cycle of each loop, in the start-up wait, and a tick inside the
// BIOS's keyboard routine that the key handler chains to.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/emu/player_play/rig.h"

namespace {

using play_rig::Player;

enum class Mode { Normal, Fast };

constexpr uint16_t kRate = 11025;
constexpr uint32_t kSamples = 20000;
constexpr int kCycle = 3;  // the cycle of the first bank (or probe) whose instructions are hit
constexpr uint8_t kSpace = 0x39;
constexpr uint32_t kInterruptFlag = 0x0200;
constexpr uint16_t kRomSegment = 0xF000;

std::string mode_name(Mode m) { return m == Mode::Fast ? "word-count" : "byte-count"; }

pcsim::Config config(std::vector<pcsim::KeyEvent> keys = {}) {
  pcsim::Config c;
  c.ips = play_rig::kNormalIps;  // the word-count loop is chosen by the test: short runs
  c.max_seconds = 30;
  c.keys = std::move(keys);
  return c;
}

::testing::AssertionResult same_registers(const pcsim::Registers& a, const pcsim::Registers& b) {
  struct Field {
    const char* name;
    uint32_t x, y;
  };
  const Field fields[] = {{"EAX", a.eax, b.eax}, {"EBX", a.ebx, b.ebx}, {"ECX", a.ecx, b.ecx},
                          {"EDX", a.edx, b.edx}, {"ESI", a.esi, b.esi}, {"EDI", a.edi, b.edi},
                          {"EBP", a.ebp, b.ebp}, {"ESP", a.esp, b.esp}, {"EFLAGS", a.eflags, b.eflags},
                          {"CS", a.cs, b.cs},    {"DS", a.ds, b.ds},    {"ES", a.es, b.es},
                          {"SS", a.ss, b.ss},    {"FS", a.fs, b.fs},    {"GS", a.gs, b.gs},
                          {"IP", a.ip, b.ip}};
  for (const Field& f : fields)
    if (f.x != f.y) return ::testing::AssertionFailure() << f.name << " " << std::hex << f.x << " became " << f.y;
  return ::testing::AssertionSuccess();
}

uint32_t linear_ip(const pcsim::Machine& m) {
  const pcsim::Registers r = m.registers();
  return r.cs * 16u + r.ip;
}

// Where a test stops before it lets an interrupt in: a loop's cycle, reached `kCycle` cycles in.
struct Place {
  const char* name;
  const char* stage;  // a routine run to first
  const char* head;   // the cycle's head
  const char* close;  // its closing branch (2 bytes)
  bool word_count;
};

const Place kPlay[] = {{"byte-count play", "play_bank", "play_cycle", "play_close", false},
                       {"word-count play", "wide_bank", "wide_cycle", "wide_close", true}};
// The word-count probe is the speed probe; the byte-count one calibration's first probe.
const Place kProbes[] = {{"byte-count probe", "probe_loop", "probe_cycle", "probe_close", false},
                         {"word-count probe", "probe_loop_speed", "probe_wide_cycle", "probe_wide_close", true}};

// A fresh machine at the head of the place's cycle.
std::unique_ptr<Player> at_cycle(const Place& at, pcsim::Config c = config(), int cycles = kCycle) {
  auto p = std::make_unique<Player>(play_rig::tones_sound(kSamples, kRate), std::move(c));
  const bool play = std::string(at.stage).find("bank") != std::string::npos;
  if (play) {
    EXPECT_TRUE(p->run_to("play_banks")) << p->last().message;
    p->use_loop(at.word_count);
  } else if (!at.word_count) {
    EXPECT_TRUE(p->run_to("calibrate_period")) << p->last().message;
  }
  EXPECT_TRUE(p->run_to(at.stage)) << p->last().message;
  for (int k = 0; k < cycles; ++k) EXPECT_TRUE(p->run_to(at.head)) << p->last().message;
  return p;
}

// The instruction boundaries of one cycle of the place, in order, from its head.
std::vector<uint32_t> cycle_points(const Place& at) {
  auto p = at_cycle(at);
  const uint32_t head = p->address(at.head), end = p->address(at.close) + 2;
  std::vector<uint32_t> points{head};
  for (;;) {
    EXPECT_EQ(p->machine().run_for(1).reason, pcsim::StopReason::TimeLimit);
    const uint32_t here = linear_ip(p->machine());
    if (here == head) break;
    if (here > head && here < end && std::find(points.begin(), points.end(), here) == points.end())
      points.push_back(here);
  }
  return points;
}

// From the cycle's head to `point` in the same cycle.
bool to_point(Player& p, uint32_t point) {
  if (linear_ip(p.machine()) == point) return true;
  return p.machine().run_until(point).reason == pcsim::StopReason::Breakpoint;
}

// A tick now; the machine runs to `resume` (where the interrupted code goes on) and the registers
// are compared, IP apart when the stub restarted the cycle.
::testing::AssertionResult tick_keeps_registers(Player& p, uint32_t resume) {
  const pcsim::Registers before = p.machine().registers();
  p.machine().raise_irq(0);
  if (p.machine().run_until(resume).reason != pcsim::StopReason::Breakpoint)
    return ::testing::AssertionFailure() << "never came back: " << p.machine().registers().ip;
  pcsim::Registers after = p.machine().registers();
  if (resume != before.cs * 16u + before.ip) after.ip = before.ip;
  return same_registers(before, after);
}

class Discipline : public testing::TestWithParam<Place> {};

TEST_P(Discipline, TickAtEveryInstructionOfACycle) {
  const Place& at = GetParam();
  const auto points = cycle_points(at);
  ASSERT_GE(points.size(), 10u) << at.name;
  for (std::size_t k = 0; k < points.size(); ++k) {
    auto p = at_cycle(at);
    ASSERT_TRUE(to_point(*p, points[k])) << at.name << " point " << k;
    // The stub restarts a word-count cycle caught right before its read of the period.
    const bool restart = points[k] == p->address("wide_period_read");
    EXPECT_TRUE(tick_keeps_registers(*p, restart ? p->address("wide_cycle") : points[k]))
        << at.name << ", tick before instruction " << k << " of the cycle";
  }
}

// A key due at an instruction is taken right before it: the registers there come from a run
// without the key, which is the same run up to that instruction.
class KeyDiscipline : public testing::TestWithParam<Place> {};

TEST_P(KeyDiscipline, KeyAtEveryInstructionOfACycle) {
  const Place& at = GetParam();
  const auto points = cycle_points(at);
  for (std::size_t k = 0; k < points.size(); ++k) {
    uint64_t when = 0;
    pcsim::Registers before{};
    {
      auto plan = at_cycle(at);
      ASSERT_TRUE(to_point(*plan, points[k]));
      when = plan->machine().instructions();
      before = plan->machine().registers();
    }
    auto p = at_cycle(at, config({{double(when) / play_rig::kNormalIps, kSpace, false}}), kCycle - 1);
    ASSERT_EQ(p->machine().run_until(p->address(at.head)).reason, pcsim::StopReason::Breakpoint);
    ASSERT_TRUE(to_point(*p, points[k]));
    ASSERT_EQ(p->machine().irq_count(1), 1u);
    EXPECT_EQ(p->machine().interrupts().back().irq, 1) << "the key came last";
    EXPECT_EQ(p->machine().interrupts().back().time, when) << "the key came before instruction " << k;
    EXPECT_TRUE(same_registers(before, p->machine().registers()))
        << at.name << ", key before instruction " << k << " of the cycle";
  }
}

std::string place_name(const testing::TestParamInfo<Place>& i) {
  std::string n = i.param.name;
  std::replace(n.begin(), n.end(), ' ', '_');
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Loops, Discipline, testing::Values(kPlay[0], kPlay[1], kProbes[0], kProbes[1]), place_name);
// Keys are masked during calibration: only play takes them.
INSTANTIATE_TEST_SUITE_P(Play, KeyDiscipline, testing::Values(kPlay[0], kPlay[1]), place_name);

class DisciplineInPlay : public testing::TestWithParam<Mode> {};

// The start-up wait: a tick (which synchronises) and a key leave its registers as they were.
TEST_P(DisciplineInPlay, TickAndKeyInTheStartUpWait) {
  const bool word_count = GetParam() == Mode::Fast;
  auto to_wait = [&](Player& p) {
    ASSERT_TRUE(p.run_to("play_banks"));
    p.use_loop(word_count);
    ASSERT_TRUE(p.run_to("play_wait"));
  };
  uint64_t when = 0;
  pcsim::Registers before{};
  {
    Player p(play_rig::tones_sound(kSamples, kRate), config());
    to_wait(p);
    ASSERT_TRUE(p.run_to("play_wait"));  // once round the wait
    when = p.machine().instructions();
    before = p.machine().registers();
    EXPECT_TRUE(tick_keeps_registers(p, p.address("play_wait"))) << mode_name(GetParam());
  }
  Player p(play_rig::tones_sound(kSamples, kRate), config({{double(when) / play_rig::kNormalIps, kSpace, false}}));
  to_wait(p);
  ASSERT_TRUE(p.run_to("play_wait"));
  EXPECT_EQ(p.machine().interrupts().back().irq, 1);
  EXPECT_EQ(p.machine().interrupts().back().time, when);
  EXPECT_TRUE(same_registers(before, p.machine().registers())) << mode_name(GetParam());
}

// A key in a cycle of play, and a tick inside the BIOS routine the key handler passes it to, once
// that routine has enabled interrupts and put SI to its own use: the tick keeps the BIOS routine's
// registers, and the key handler the loop's.
TEST_P(DisciplineInPlay, TickInsideTheChainedKeyboardRoutine) {
  const Place& at = kPlay[GetParam() == Mode::Fast ? 1 : 0];
  uint64_t when = 0;
  pcsim::Registers loop{};
  {
    auto plan = at_cycle(at);
    when = plan->machine().instructions();
    loop = plan->machine().registers();
  }
  auto p = at_cycle(at, config({{double(when) / play_rig::kNormalIps, kSpace, false}}), kCycle - 1);
  pcsim::Machine& m = p->machine();
  const pcsim::FarAddress bios{p->read16(PS_FIELD(saved_keyboard_vector)), p->read16(PS_FIELD(saved_keyboard_vector) + 2)};
  ASSERT_EQ(m.run_until(bios.linear()).reason, pcsim::StopReason::Breakpoint);
  ASSERT_EQ(m.interrupts().back().time, when) << "the key came at the cycle's head";
  while (!(m.registers().eflags & kInterruptFlag) || m.registers().esi == loop.esi)
    ASSERT_EQ(m.run_for(1).reason, pcsim::StopReason::TimeLimit);
  ASSERT_EQ(m.registers().cs, kRomSegment);
  EXPECT_TRUE(tick_keeps_registers(*p, linear_ip(m))) << at.name << ": inside the BIOS's keyboard routine";
  ASSERT_EQ(m.run_until(loop.cs * 16u + loop.ip).reason, pcsim::StopReason::Breakpoint);
  EXPECT_TRUE(same_registers(loop, m.registers())) << at.name << ": after the key";
  EXPECT_EQ(p->finish().reason, pcsim::StopReason::Exited) << p->last().message;
}

INSTANTIATE_TEST_SUITE_P(Modes, DisciplineInPlay, testing::Values(Mode::Normal, Mode::Fast),
                         [](const testing::TestParamInfo<Mode>& i) {
                           return i.param == Mode::Fast ? "WordCount" : "ByteCount";
                         });

}  // namespace

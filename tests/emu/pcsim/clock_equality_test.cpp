// The block clock against the reference clock: the same program, configuration and stops give the
// same run, instruction for instruction: the result and its message, the instruction count, the
// registers, memory, every port write, interrupt and speaker edge with its time. Whole runs, and
// runs cut into stretches of a few instructions each (every stretch ends inside some block, most
// inside a spin or straight-line code the block clock counts as a whole). And `pcspk run` of
// TUNE.EXE and of sound images in both loop families: the same WAV, trace and report.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "rig.h"
#include "tests/support/pcspk.h"

namespace pcsim_test {
namespace {

constexpr uint8_t kSpace = 0x39;
constexpr uint32_t kConventional = 0xA0000;

struct Subject {
  std::string name;
  std::function<std::vector<uint8_t>()> exe;
  std::function<void(pcsim::Machine&, uint32_t load_base)> setup = nullptr;
  std::optional<int> exit_code = std::nullopt;  // the run ends with this, under both clocks
};

Subject prog(std::string name, Program p, std::optional<int> exit_code = std::nullopt) {
  return {std::move(name), [p] { return read_file(p.exe); }, nullptr, exit_code};
}
Subject code(std::string name, std::vector<uint8_t> bytes) {
  return {std::move(name), [bytes] { return program_of(bytes).build(); }};
}

struct Case {
  Subject subject;
  uint64_t ips;
  std::vector<pcsim::KeyEvent> keys;
  pcsim::Processor processor = pcsim::Processor::i80386;
  double max_seconds = 5;
  std::string label() const { return subject.name + "_" + std::to_string(ips / 1000) + "kips"; }
};

std::unique_ptr<pcsim::Machine> machine_for(const Case& c, bool reference) {
  pcsim::Config config;
  config.ips = c.ips;
  config.keys = c.keys;
  config.processor = c.processor;
  config.max_seconds = c.max_seconds;
  config.reference_clock = reference;
  auto m = std::make_unique<pcsim::Machine>(config);
  m->load(c.subject.exe());
  if (c.subject.setup) c.subject.setup(*m, uint32_t(m->load_segment()) * 16);
  return m;
}

void expect_same_state(const pcsim::Machine& a, const pcsim::Machine& b, const std::string& where) {
  ASSERT_EQ(a.instructions(), b.instructions()) << where;
  const pcsim::Registers x = a.registers(), y = b.registers();
  ASSERT_EQ(x.cs, y.cs) << where;
  ASSERT_EQ(x.ip, y.ip) << where;
  for (auto [p, q, name] : {std::tuple{x.eax, y.eax, "EAX"}, {x.ebx, y.ebx, "EBX"}, {x.ecx, y.ecx, "ECX"},
                            {x.edx, y.edx, "EDX"}, {x.esi, y.esi, "ESI"}, {x.edi, y.edi, "EDI"}, {x.ebp, y.ebp, "EBP"},
                            {x.esp, y.esp, "ESP"}, {x.eflags, y.eflags, "EFLAGS"}})
    ASSERT_EQ(p, q) << name << " " << where;
  ASSERT_EQ(x.ds, y.ds) << where;
  ASSERT_EQ(x.es, y.es) << where;
  ASSERT_EQ(x.ss, y.ss) << where;
}

void expect_same_run(const pcsim::Machine& a, const pcsim::Machine& b) {
  expect_same_state(a, b, "at the end");
  EXPECT_EQ(a.exit_code(), b.exit_code());
  EXPECT_EQ(a.bios_ticks(), b.bios_ticks());
  EXPECT_EQ(a.console(), b.console());
  EXPECT_TRUE(a.read(0, kConventional) == b.read(0, kConventional)) << "memory differs";
  const auto &wa = a.port_writes(), &wb = b.port_writes();
  ASSERT_EQ(wa.size(), wb.size());
  for (std::size_t i = 0; i < wa.size(); ++i) {
    ASSERT_EQ(wa[i].time, wb[i].time) << "port write " << i;
    ASSERT_EQ(wa[i].port, wb[i].port) << "port write " << i;
    ASSERT_EQ(wa[i].value, wb[i].value) << "port write " << i;
  }
  const auto &ia = a.interrupts(), &ib = b.interrupts();
  ASSERT_EQ(ia.size(), ib.size());
  for (std::size_t i = 0; i < ia.size(); ++i) {
    ASSERT_EQ(ia[i].time, ib[i].time) << "interrupt " << i;
    ASSERT_EQ(ia[i].vector, ib[i].vector) << "interrupt " << i;
    ASSERT_EQ(ia[i].irq, ib[i].irq) << "interrupt " << i;
    ASSERT_EQ(ia[i].ax, ib[i].ax) << "interrupt " << i;
  }
  const auto &ea = a.speaker().edges(), &eb = b.speaker().edges();
  ASSERT_EQ(ea.size(), eb.size());
  for (std::size_t i = 0; i < ea.size(); ++i) {
    ASSERT_EQ(ea[i].time, eb[i].time) << "speaker edge " << i;
    ASSERT_EQ(ea[i].level, eb[i].level) << "speaker edge " << i;
  }
}

class WholeRun : public testing::TestWithParam<Case> {};

TEST_P(WholeRun, IsTheSameUnderBothClocks) {
  auto block = machine_for(GetParam(), false), reference = machine_for(GetParam(), true);
  const pcsim::RunResult rb = block->run(), rr = reference->run();
  EXPECT_EQ(rb.reason, rr.reason);
  EXPECT_EQ(rb.message, rr.message);
  if (const auto want = GetParam().subject.exit_code) {
    EXPECT_EQ(rb.reason, pcsim::StopReason::Exited) << rb.message;
    EXPECT_EQ(block->exit_code(), *want);
    EXPECT_EQ(reference->exit_code(), *want);
  }
  expect_same_run(*block, *reference);
}

// Two presses, the second while the first is still in the BIOS buffer (the test programs never
// read it), and their releases.
const std::vector<pcsim::KeyEvent> kKeys = {
    {0.031, kSpace, false}, {0.0713, kSpace, false}, {0.1337, kSpace, true}, {0.171, kSpace, true}};

std::vector<Case> programs() {
  std::vector<Subject> subjects = {
      prog("square", PROG(SQUARE)),   prog("duty", PROG(DUTY)),         prog("ticks", PROG(TICKS)),
      prog("masked", PROG(MASKED)),   prog("keys", PROG(KEYS)),         prog("config", PROG(CONFIG)),
      prog("services", PROG(SERVICES)), prog("chain21", PROG(CHAIN21)), prog("divide", PROG(DIVIDE)),
      prog("spinpwm", PROG(SPINPWM)), prog("straight", PROG(STRAIGHT)), prog("spinirq", PROG(SPINIRQ)),
      prog("exit42", PROG(EXIT42), 42), prog("waitflag", PROG(WAITFLAG)),
      // Waits in loops closed by LOOPNE and LOOPE: the block clock runs through them, CX counting.
      prog("waitcount", PROG(WAITCOUNT), 6),
      // Straight-line code that runs across the end of its code segment and wraps round to its start.
      prog("wrap", PROG(WRAP), 42),
      // A spin that has run, rewritten in place at its size: the new bytes must be the ones that run.
      prog("rewritespin", PROG(REWRITESPIN), 5),
  };
  std::vector<Case> cases;
  for (const Subject& s : subjects)
    for (uint64_t ips : {1'000'000ull, 25'000'000ull, 200'000'000ull}) cases.push_back({s, ips, kKeys});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, WholeRun, testing::ValuesIn(programs()),
                         [](const auto& info) { return info.param.label(); });

// Runs that end in an error: the instruction that stops them, and the count at it.
std::vector<Case> failures() {
  constexpr uint64_t kIps = 25'000'000;
  std::vector<Case> cases = {
      // mov ax, F000h; mov ds, ax; nop; mov byte [0], 1
      {code("write_to_rom", {0xB8, 0x00, 0xF0, 0x8E, 0xD8, 0x90, 0xC6, 0x06, 0x00, 0x00, 0x01, 0x90}), kIps, {}},
      // mov ax, FFFFh; mov ds, ax; mov bx, 1; mov si, 10h; mov al, [bx+si+0Fh]; inc si
      {code("read_past_memory", {0xB8, 0xFF, 0xFF, 0x8E, 0xD8, 0xBB, 0x01, 0x00, 0xBE, 0x10, 0x00, 0x8A, 0x40, 0x0F,
                                 0x46, 0x90}),
       kIps, {}},
      {code("jump_past_memory", {0x90, 0x90, 0xEA, 0x10, 0x00, 0xFF, 0xFF}), kIps, {}},
      {code("invalid_opcode", {0x90, 0x40, 0x0F, 0x0B}), kIps, {}},
      {code("halt_with_interrupts_off", {0x90, 0xFA, 0x90, 0xF4}), kIps, {}},
      // A loop of 2,000 passes, then a far jump through a register.
      {code("far_jump_through_register", {0xB9, 0xD0, 0x07, 0x40, 0xE2, 0xFD, 0xFF, 0xE8}), kIps, {}},
      // mov ax, 1000h; mov es, ax; mov word es:[FFFCh], 9090h; mov word es:[FFFEh], 34B8h; jmp 1000:FFFC:
      // two NOPs, then MOV AX with its last byte past the end of the segment
      {code("instruction_across_segment_end", {0xB8, 0x00, 0x10, 0x8E, 0xC0, 0x26, 0xC7, 0x06, 0xFC, 0xFF, 0x90, 0x90,
                                               0x26, 0xC7, 0x06, 0xFE, 0xFF, 0xB8, 0x34, 0xEA, 0xFC, 0xFF, 0x00, 0x10}),
       kIps, {}},
      {code("divide_by_zero", {0xB9, 0x00, 0x00, 0x90, 0xF7, 0xF1}), kIps, {}},
      // pusha after a spin, on an 8086
      {code("pusha_on_8086", {0xB9, 0x10, 0x00, 0x49, 0x75, 0xFD, 0x90, 0x60}), kIps, {}, pcsim::Processor::i8086},
      {code("movzx_on_286", {0x90, 0x0F, 0xB6, 0xC0}), kIps, {}, pcsim::Processor::i80286},
      {code("mov_from_fs_on_286", {0x90, 0x8C, 0xE0}), kIps, {}, pcsim::Processor::i80286},
      // mov byte cs:[1EFFh], FFh; mov byte cs:[1F00h], D8h; jmp 1EFFh: writes a far call through a
      // register (FF D8) and jumps to it in the same run.
      {code("writes_far_call_through_register",
            {0x2E, 0xC6, 0x06, 0xFF, 0x1E, 0xFF, 0x2E, 0xC6, 0x06, 0x00, 0x1F, 0xD8, 0xE9, 0xF0, 0x1E}),
       kIps, {}},
      {prog("selfmod", PROG(SELFMOD)), kIps, {}, pcsim::Processor::i80386, 0.2},
      {prog("selfmodw", PROG(SELFMODW)), kIps, {}, pcsim::Processor::i80386, 0.2},
      {prog("patcher", PROG(PATCHER)), kIps, kKeys, pcsim::Processor::i80386, 0.2},
      {prog("fillmem", PROG(FILLMEM)), kIps, {}, pcsim::Processor::i80386, 0.2},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Failures, WholeRun, testing::ValuesIn(failures()),
                         [](const auto& info) { return info.param.subject.name; });

struct Stepped {
  Case run;
  uint64_t step;       // instructions per stretch
  uint64_t how_long;   // instructions in all, at most
};

class SteppedRun : public testing::TestWithParam<Stepped> {};

TEST_P(SteppedRun, StopsInTheSameStateAfterEveryStretch) {
  const Stepped& p = GetParam();
  auto block = machine_for(p.run, false), reference = machine_for(p.run, true);
  for (uint64_t done = 0; done < p.how_long; done += p.step) {
    const pcsim::RunResult rb = block->run_for(p.step), rr = reference->run_for(p.step);
    ASSERT_EQ(rb.reason, rr.reason) << "after " << done;
    ASSERT_EQ(rb.message, rr.message) << "after " << done;
    expect_same_state(*block, *reference, "after stretch " + std::to_string(done / p.step));
    if (rb.reason != pcsim::StopReason::TimeLimit) break;
  }
  expect_same_run(*block, *reference);
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, SteppedRun,
    testing::Values(Stepped{{prog("spinirq", PROG(SPINIRQ)), 1'000'000, kKeys}, 1, 3000},
                    Stepped{{prog("spinirq", PROG(SPINIRQ)), 1'000'000, kKeys}, 3, 20'000},
                    Stepped{{prog("spinirq", PROG(SPINIRQ)), 25'000'000, kKeys}, 1009, 2'000'000},
                    Stepped{{prog("spinpwm", PROG(SPINPWM)), 3'000'000, {}}, 7, 100'000},
                    Stepped{{prog("straight", PROG(STRAIGHT)), 3'000'000, {}}, 13, 100'000},
                    Stepped{{prog("duty", PROG(DUTY)), 3'000'000, {}}, 65'537, 3'000'000},
                    Stepped{{prog("ticks", PROG(TICKS)), 25'000'000, {}}, 4099, 4'000'000},
                    Stepped{{prog("waitflag", PROG(WAITFLAG)), 25'000'000, {}}, 4099, 4'000'000},
                    Stepped{{prog("waitcount", PROG(WAITCOUNT)), 1'000'000, {}}, 7, 100'000},
                    Stepped{{prog("waitcount", PROG(WAITCOUNT)), 25'000'000, {}}, 4099, 10'000'000},
                    Stepped{{prog("keys", PROG(KEYS)), 8'000'000, kKeys}, 2'003, 2'000'000}),
    [](const auto& info) { return info.param.run.label() + "_by_" + std::to_string(info.param.step); });

// `pcspk run` under both clocks: TUNE.EXE, and sound images of 11,025 and 22,050 samples a second
// (the byte-count loops at 0.5 M instructions/s, the word-count loops at 3 M and 25 M), with keys
// as pcspk sends them (a press and its release 0.1 s later): far apart, and close enough that the
// second comes while the first is in the BIOS buffer.
struct CommandCase {
  std::string name;
  std::string program;  // TUNE.EXE, or "sound<rate>" for an image made here
  uint64_t ips;
  std::vector<std::string> keys;
};

namespace fs = std::filesystem;

// The images, made once for all cases from a tone with a sweep in it.
const fs::path& sound_image(const std::string& name) {
  static pcspk_test::TempDir dir;
  static std::map<std::string, fs::path> made;
  if (auto it = made.find(name); it != made.end()) return it->second;
  const int rate = std::stoi(name.substr(5));
  std::vector<int16_t> tone(std::size_t(rate) * 12 / 10);  // 1.2 s
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = int16_t(12000 * std::sin(6.2832 * (300.0 + 0.2 * double(i % 5000)) * double(i) / rate));
  const fs::path wav = dir / (name + ".wav"), exe = dir / (name + ".exe");
  pcspk_test::write_wav(wav, rate, 1, tone);
  const auto r = pcspk_test::run_pcspk({"make", wav.string(), "-o", exe.string(), "--rate", std::to_string(rate)});
  EXPECT_EQ(r.status, 0) << r.err;
  return made[name] = exe;
}

struct CommandRun {
  pcspk_test::Result result;
  std::vector<uint8_t> wav, trace;
};

CommandRun run_command(const CommandCase& c, bool reference) {
  const fs::path program = c.program == "tune" ? fs::path(TUNE_EXE) : sound_image(c.program);
  pcspk_test::TempDir dir;  // the same file names in both runs, so the reports can match
  std::vector<std::string> args = {"run", program.string(), "--ips", std::to_string(c.ips), "-o", "out.wav",
                                   "--trace", "trace.txt"};
  for (const auto& k : c.keys) args.insert(args.end(), {"--key", k});
  if (reference) args.push_back("--reference-clock");
  CommandRun r{pcspk_test::run_pcspk_in(dir.path(), args), {}, {}};
  r.wav = pcspk_test::read_file(dir / "out.wav");
  r.trace = pcspk_test::read_file(dir / "trace.txt");
  return r;
}

class CommandRunBothClocks : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandRunBothClocks, GiveTheSameWavTraceAndReport) {
  const CommandRun block = run_command(GetParam(), false), reference = run_command(GetParam(), true);
  ASSERT_EQ(block.result.status, 0) << block.result.err;
  ASSERT_GT(block.wav.size(), 44u);  // more than a WAV header
  EXPECT_EQ(reference.result.status, block.result.status);
  EXPECT_TRUE(block.wav == reference.wav) << "the WAV files differ";
  EXPECT_TRUE(block.trace == reference.trace) << "the traces differ";
  EXPECT_EQ(block.result.out, reference.result.out);
  EXPECT_EQ(block.result.err, reference.result.err);
}

std::vector<CommandCase> command_cases() {
  std::vector<CommandCase> cases;
  for (const char* program : {"tune", "sound11025", "sound22050"}) {
    for (uint64_t ips : {500'000ull, 3'000'000ull, 25'000'000ull})
      cases.push_back({fmt::format("{}_{}kips_keys_apart", program, ips / 1000), program, ips, {"0.3", "0.9"}});
    cases.push_back({fmt::format("{}_3000kips_keys_close", program), program, 3'000'000, {"0.2", "0.25"}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Products, CommandRunBothClocks, testing::ValuesIn(command_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace pcsim_test

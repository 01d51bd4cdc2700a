// Programs the machine cannot go on with: each stops the run with an error that says what and
// where, and `pcspk run` reports it with exit status 1 and writes no WAV file.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <filesystem>
#include <fstream>

#include "rig.h"

namespace pcsim_test {
namespace {

namespace fs = std::filesystem;

struct Failing {
  const char* name;
  std::vector<uint8_t> code;  // at 0810:0000, the load segment with the default PSP
  const char* says;
};

const std::vector<uint8_t> kAcrossSegmentEnd = {0xB8, 0x00, 0x10, 0x8E, 0xC0, 0x26, 0xC7, 0x06, 0xFC, 0xFF, 0x90, 0x90,
                                                0x26, 0xC7, 0x06, 0xFE, 0xFF, 0xB8, 0x34, 0xEA, 0xFC, 0xFF, 0x00, 0x10};

const Failing kFailing[] = {
    {"unsupported_dos_function", {0xB4, 0x3D, 0xCD, 0x21}, "unsupported DOS function 3Dh at 0810:0002"},
    {"invalid_opcode", {0x90, 0x0F, 0x0B}, "invalid opcode 0F 0B"},
    {"invalid_opcode_where", {0x90, 0x0F, 0x0B}, "at 0810:0001"},
    {"divide_overflow", {0x31, 0xC9, 0xF7, 0xF1}, "divide overflow at 0810:0002"},
    {"halt_with_interrupts_off", {0xFA, 0xF4}, "HLT with interrupts disabled at 0810:0001"},
    // mov ax, F000h; mov ds, ax; mov byte [0], 1
    {"write_to_rom", {0xB8, 0x00, 0xF0, 0x8E, 0xD8, 0xC6, 0x06, 0x00, 0x00, 0x01}, "write to the ROM at F0000 at 0810:0005"},
    // mov ax, FFFFh; mov ds, ax; mov al, [20h]
    {"read_past_memory", {0xB8, 0xFF, 0xFF, 0x8E, 0xD8, 0xA0, 0x20, 0x00}, "read outside memory at 100010 at 0810:0005"},
    // jmp FFFF:0010
    {"jump_past_memory", {0xEA, 0x10, 0x00, 0xFF, 0xFF}, "execution outside memory at 100000 (CS:IP FFFF:0010)"},
    // jmp FFFF:0020: the address is CS:IP's, not whatever the engine held
    {"jump_further_past_memory", {0xEA, 0x20, 0x00, 0xFF, 0xFF}, "execution outside memory at 100010 (CS:IP FFFF:0020)"},
    // int 0: the program's own call of the divide-error vector, not a division
    {"explicit_int_0", {0xCD, 0x00}, "the program called INT 0 (the divide-error vector) at 0810:0000, not a division"},
    // xor cx, cx; jmp +2; (int 0, never run); div cx: a DIV right after the bytes CD 00 is still a division
    {"divide_after_int_0_bytes", {0x31, 0xC9, 0xEB, 0x02, 0xCD, 0x00, 0xF7, 0xF1}, "divide overflow at 0810:0006"},
    // xor ax, ax; mov es, ax; mov es:[20h], ax; mov es:[22h], ax; sti; jmp $: the timer's vector cleared
    {"timer_vector_cleared",
     {0x31, 0xC0, 0x8E, 0xC0, 0x26, 0xA3, 0x20, 0x00, 0x26, 0xA3, 0x22, 0x00, 0xFB, 0xEB, 0xFE},
     "IRQ 0 (interrupt 08h) came at 0810:000D with interrupts enabled, but vector 08h is 0000:0000 (not set)"},
    // mov ax, 1000h; mov es, ax; mov word es:[FFFCh], 9090h; mov word es:[FFFEh], 34B8h; jmp 1000:FFFC:
    // two NOPs, then MOV AX with its last byte past the end of the segment
    {"instruction_across_segment_end", kAcrossSegmentEnd,
     "the emulator stopped at 1000:FFFE: an instruction here runs across the end of the code segment"},
    // xor ax, ax; mov es, ax; mov es:[14h], ax; mov es:[16h], ax; int 5
    {"int_through_cleared_vector",
     {0x31, 0xC0, 0x8E, 0xC0, 0x26, 0xA3, 0x14, 0x00, 0x26, 0xA3, 0x16, 0x00, 0xCD, 0x05},
     "INT 05h at 0810:000C goes through vector 05h, which is 0000:0000 (not set)"},
};

class Failure : public testing::TestWithParam<Failing> {};

TEST_P(Failure, StopsTheRunWithAClearMessage) {
  pcsim::Config config;
  config.max_seconds = 1;
  pcsim::Machine m(config);
  m.load(program_of(GetParam().code).build());
  const pcsim::RunResult r = m.run();
  EXPECT_EQ(r.reason, pcsim::StopReason::Error);
  EXPECT_NE(r.message.find(GetParam().says), std::string::npos) << r.message;
  EXPECT_FALSE(m.exit_code());
  // The machine stays stopped.
  EXPECT_EQ(m.run().message, r.message);
}

INSTANTIATE_TEST_SUITE_P(Programs, Failure, testing::ValuesIn(kFailing),
                         [](const auto& info) { return std::string(info.param.name); });

// A program without an exit runs on into the zeros after its code: the stop says so. (Briefly: a
// run through zeros is slow to emulate.)
TEST(RunsOffItsEnd, TheStopSaysTheProcessorRunsThroughZeros) {
  pcsim::Config config;
  config.max_seconds = 0.01;
  pcsim::Machine m(config);
  // cli; mov ax, 9000h; mov ds, ax; then nothing but the zeros that follow
  m.load(program_of({0xFA, 0xB8, 0x00, 0x90, 0x8E, 0xD8}).build());
  const pcsim::RunResult r = m.run();
  EXPECT_EQ(r.reason, pcsim::StopReason::Error);
  EXPECT_NE(r.message.find("still running after 0.01 s"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("the processor is running through zeroed memory there"), std::string::npos) << r.message;
}

// A stop at an instruction that is not zeros says nothing of zeroed memory.
TEST(RunsOffItsEnd, ALoopOfItsOwnIsNotZeros) {
  pcsim::Config config;
  config.max_seconds = 0.01;
  pcsim::Machine m(config);
  m.load(program_of({0xEB, 0xFE}).build());  // jmp $
  const pcsim::RunResult r = m.run();
  EXPECT_NE(r.message.find("still running after 0.01 s"), std::string::npos) << r.message;
  EXPECT_EQ(r.message.find("zeroed"), std::string::npos) << r.message;
}

// The processor settings: an instruction the configured processor lacks stops the run at it, with
// its bytes and CS:IP; a processor that has it runs the program to its end.
struct OnProcessor {
  const char* name;
  std::vector<uint8_t> code;
  pcsim::Processor processor;
  const char* says;  // nullptr: runs to its end
};

// pusha; popa; mov ax, 4C00h; int 21h
const std::vector<uint8_t> kPusha = {0x60, 0x61, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
// nop; movzx ax, al; mov ax, 4C00h; int 21h
const std::vector<uint8_t> kMovzx = {0x90, 0x0F, 0xB6, 0xC0, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
// mov ax, fs (FS and GS are the 386's); mov ax, 4C00h; int 21h
const std::vector<uint8_t> kMovFromFs = {0x8C, 0xE0, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
// nop; mov gs, ax; mov ax, 4C00h; int 21h
const std::vector<uint8_t> kMovToGs = {0x90, 0x8E, 0xE8, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
// mov ax, es; mov ds, ax (ES and DS every x86 has); mov ax, 4C00h; int 21h
const std::vector<uint8_t> kMovEsDs = {0x8C, 0xC0, 0x8E, 0xD8, 0xB8, 0x00, 0x4C, 0xCD, 0x21};

const OnProcessor kOnProcessor[] = {
    {"pusha_on_8086", kPusha, pcsim::Processor::i8086, "instruction 60 (pushaw) at 0810:0000 needs an 80186"},
    {"pusha_on_286", kPusha, pcsim::Processor::i80286, nullptr},
    {"pusha_on_386", kPusha, pcsim::Processor::i80386, nullptr},
    {"movzx_on_8086", kMovzx, pcsim::Processor::i8086, "instruction 0F B6 C0 (movzx ax, al) at 0810:0001 needs an"},
    {"movzx_on_286", kMovzx, pcsim::Processor::i80286, "instruction 0F B6 C0 (movzx ax, al) at 0810:0001 needs an 80386"},
    {"movzx_on_386", kMovzx, pcsim::Processor::i80386, nullptr},
    {"mov_from_fs_on_8086", kMovFromFs, pcsim::Processor::i8086, "instruction 8C E0 (mov ax, fs) at 0810:0000 needs an 80386"},
    {"mov_from_fs_on_286", kMovFromFs, pcsim::Processor::i80286, "instruction 8C E0 (mov ax, fs) at 0810:0000 needs an 80386"},
    {"mov_from_fs_on_386", kMovFromFs, pcsim::Processor::i80386, nullptr},
    {"mov_to_gs_on_8086", kMovToGs, pcsim::Processor::i8086, "instruction 8E E8 (mov gs, ax) at 0810:0001 needs an 80386"},
    {"mov_to_gs_on_286", kMovToGs, pcsim::Processor::i80286, "instruction 8E E8 (mov gs, ax) at 0810:0001 needs an 80386"},
    {"mov_to_gs_on_386", kMovToGs, pcsim::Processor::i80386, nullptr},
    {"mov_es_ds_on_8086", kMovEsDs, pcsim::Processor::i8086, nullptr},
};

class Processor : public testing::TestWithParam<OnProcessor> {};

TEST_P(Processor, StopsAtTheFirstInstructionItLacks) {
  for (bool reference : {false, true}) {
    pcsim::Config config;
    config.max_seconds = 1;
    config.processor = GetParam().processor;
    config.reference_clock = reference;
    pcsim::Machine m(config);
    m.load(program_of(GetParam().code).build());
    const pcsim::RunResult r = m.run();
    if (!GetParam().says) {
      EXPECT_EQ(m.exit_code(), 0) << r.message;
      continue;
    }
    EXPECT_EQ(r.reason, pcsim::StopReason::Error);
    EXPECT_NE(r.message.find(GetParam().says), std::string::npos) << r.message;
    EXPECT_FALSE(m.exit_code());
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Processor, testing::ValuesIn(kOnProcessor),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs pcspk with the arguments; its exit status and what it printed on both streams.
struct Ran {
  int status;
  std::string output;
};
Ran pcspk(const std::string& args, const fs::path& dir) {
  const fs::path out = dir / "pcspk.out";
  const std::string command = std::string(PCSPK_EXE) + " " + args + " > " + out.string() + " 2>&1";
  const int raw = std::system(command.c_str());
  std::ifstream f(out);
  std::string text((std::istreambuf_iterator<char>(f)), {});
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text};
}

class PcspkRun : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::temp_directory_path() / ("pcsim_errors_" + std::to_string(::getpid()) + "_" + name);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write_exe(const std::vector<uint8_t>& bytes) {
    const fs::path p = dir_ / "PROG.EXE";
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }
  fs::path dir_;
};

class PcspkRunFailure : public PcspkRun, public testing::WithParamInterface<Failing> {};

// A program the machine cannot go on with still leaves the sound it played up to the stop.
TEST_P(PcspkRunFailure, ExitsWithStatus1AndTheWavUpToTheStop) {
  const fs::path exe = write_exe(program_of(GetParam().code).build());
  const fs::path wav = dir_ / "out.wav";
  const Ran r = pcspk("run " + exe.string() + " -o " + wav.string() + " --max-seconds 1", dir_);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(GetParam().says), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("out.wav holds the sound up to the stop at"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(wav));
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_TRUE(e.path().filename() == "PROG.EXE" || e.path().filename() == "pcspk.out" || e.path() == wav)
        << e.path() << " left behind";
}

INSTANTIATE_TEST_SUITE_P(Programs, PcspkRunFailure, testing::ValuesIn(kFailing),
                         [](const auto& info) { return std::string(info.param.name); });

// A program stopped at the time limit: status 1, and the WAV of what it played up to the stop.
TEST_F(PcspkRun, StoppedAtTheLimitWritesTheWavUpToTheStop) {
  const fs::path exe = write_exe(program_of({0xEB, 0xFE}).build());
  const fs::path wav = dir_ / "out.wav";
  const Ran r = pcspk("run " + exe.string() + " -o " + wav.string() + " --max-seconds 1", dir_);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("still running after 1 s of emulated time"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("out.wav holds the sound up to the stop at 1.000 s"), std::string::npos) << r.output;
  ASSERT_TRUE(fs::exists(wav));
  SF_INFO info{};
  SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_close(f);
  EXPECT_EQ(info.frames, 44100);  // exactly 1 s
  EXPECT_EQ(info.samplerate, 44100);
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_TRUE(e.path().filename() == "PROG.EXE" || e.path().filename() == "pcspk.out" ||
                e.path().filename() == "out.wav")
        << e.path() << " left behind";
}

TEST_F(PcspkRun, RefusesWhatDosWouldNotLoad) {
  HandBuilt b = program_of({0xCD, 0x20});
  b.header.min_alloc = 0xB000;
  const fs::path exe = write_exe(b.build());
  const Ran r = pcspk("run " + exe.string() + " -o " + (dir_ / "x.wav").string(), dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("not enough memory"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
}

TEST_F(PcspkRun, RendersAProgramThatEnds) {
  const fs::path wav = dir_ / "square.wav", trace = dir_ / "square.trace";
  const Ran r = pcspk(std::string("run ") + PROG_SQUARE_EXE + " -o " + wav.string() + " --machine 386dx-33 --trace " +
                          trace.string(),
                      dir_);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("exited with code 0"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("386dx-33"), std::string::npos) << r.output;
  ASSERT_TRUE(fs::exists(wav));
  EXPECT_GT(fs::file_size(wav), 44u + 2 * 44100 / 5);  // 16-bit samples for 0.27 s
  std::ifstream t(trace);
  std::string text((std::istreambuf_iterator<char>(t)), {});
  EXPECT_NE(text.find(" out 43 B6\n"), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find(" irq 0 int 08\n"), std::string::npos);
}

TEST_F(PcspkRun, SetsThePicMaskAsAsked) {
  for (const auto& [option, code] : {std::pair{"", 0xB8}, std::pair{" --pic-mask 9C", 0x9C}, std::pair{" --pic-mask 0", 0}}) {
    const Ran r = pcspk(std::string("run ") + PROG_PICMASK_EXE + " -o " + (dir_ / "m.wav").string() + option, dir_);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("exited with code " + std::to_string(code)), std::string::npos) << option << r.output;
  }
}

TEST_F(PcspkRun, ExplainsBadOptions) {
  for (const char* args : {"--key soon", "--key 1:press", "--model-byte XYZ", "--port61 300", "--machine z80",
                           "--max-seconds -1", "--pic-mask 1FF", "--pic-mask B8x"}) {
    const Ran r = pcspk(std::string("run ") + PROG_SQUARE_EXE + " -o " + (dir_ / "x.wav").string() + " " + args, dir_);
    EXPECT_NE(r.status, 0) << args;
    EXPECT_FALSE(r.output.empty()) << args;
    EXPECT_FALSE(fs::exists(dir_ / "x.wav")) << args;
  }
}

}  // namespace
}  // namespace pcsim_test

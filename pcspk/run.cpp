// pcspk run: runs a DOS program in the emulated PC and renders its speaker to a WAV file.

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pcsim/machine.h"
#include "pcsim/mz.h"
#include "pcsim/saturate.h"
#include "pcspk/audio_input.h"
#include "pcspk/audio_out.h"
#include "pcspk/audio_play.h"
#include "pcspk/commands.h"
#include "pcspk/completion.h"
#include "pcspk/embedded_player.h"
#include "pcspk/grouped.h"
#include "pcspk/image_report.h"
#include "pcspk/machines.h"
#include "pcspk/number_option.h"
#include "pcspk/number_text.h"
#include "pcspk/output_file.h"
#include "pcspk/output_set.h"
#include "pcspk/player_report.h"
#include "pcspk/program_file.h"
#include "pcspk/render_target.h"
#include "pcspk/run_picture.h"
#include "pcspk/run_png.h"
#include "pcspk/run_report.h"
#include "pcspk/run_trace.h"
#include "pcspk/sound_image.h"
#include "pcspk/status_line.h"

namespace pcspk {
namespace {

// The sound device, the render, the WAV header and the picture all take this rate. They share one
// buffer of samples, so a different rate in one of them would shift its pitch and times.
constexpr unsigned kWavRate = 44'100;
constexpr uint8_t kSpaceScan = 0x39;
constexpr double kKeyHold = 0.1;  // seconds between the press and the release of a scripted key
// Measured on the host's clock: a run that is over within a second shows no progress line.
constexpr auto kProgressAfter = std::chrono::seconds(1);
// The WAV of a program that ran to its end goes on this long past the exit, so that the last
// speaker step and its decay are in it.
constexpr double kTailSeconds = 0.1;

struct RunOptions {
  std::string program;
  std::string output;
  std::optional<std::string> ips;  // given, even empty
  std::string machine = kDefaultMachine;
  std::optional<std::string> clock;  // MHz, given even empty
  std::optional<std::string> cpu;
  bool reference_clock = false;
  double max_host_seconds = pcsim::Config{}.max_host_seconds;
  std::vector<std::string> keys;
  std::string model_byte;
  std::string port61;
  std::string pic_mask;
  double max_seconds = pcsim::Config{}.max_seconds;
  bool max_seconds_given = false;
  std::string trace;
  bool play = false;
  std::string speaker = "flat";
  std::string png;
  std::string compare;
  bool json = false;
};

// "FC", "0xFC" or "FCh".
std::optional<uint8_t> parse_byte(std::string text) {
  // Prefix and suffix are stripped independently, so 0xFCh passes too. Neither step can eat a
  // digit, since x and h are not hex digits.
  if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"))) text = text.substr(2);
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
  // With one or two digits left the value is at most 255, so the cast at the end loses nothing.
  // 0FCh is refused here for its third digit.
  if (text.empty() || text.size() > 2) return std::nullopt;
  unsigned v = 0;
  for (char c : text) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                                                  : -1;
    if (d < 0) return std::nullopt;
    // FC: 15 after the first digit, then 15 * 16 + 12 = 252.
    v = v * 16 + unsigned(d);
  }
  return uint8_t(v);
}

// TIME presses the space bar at TIME seconds and releases it kKeyHold later; TIME:release sends
// only the release.
void add_key(const std::string& given, std::vector<pcsim::KeyEvent>& keys) {
  std::string time = given;
  bool release_only = false;
  if (auto colon = given.find(':'); colon != std::string::npos) {
    if (given.substr(colon + 1) != "release")
      throw UsageError(fmt::format("--key {}: write TIME or TIME:release, e.g. --key 1.5 or --key 1.5:release", given));
    time = given.substr(0, colon);
    release_only = true;
  }
  const std::optional<double> seconds = decimal_number(time);
  if (!seconds || !(*seconds >= 0))
    throw UsageError(fmt::format("--key {}: the time must be a decimal number of seconds from 0 on, e.g. 1.5", given));
  const double t = *seconds;
  if (!release_only) keys.push_back({t, kSpaceScan, false});
  keys.push_back({release_only ? t : t + kKeyHold, kSpaceScan, true});
}

// The player built into this pcspk, when the program is a sound image made with it. (`other` is set
// when it is a sound image all the same, with another player in front: one made by another
// version of pcspk, whose PlayerState this pcspk cannot read.)
const EmbeddedPlayer* sound_image_player(std::span<const uint8_t> file, bool& other) {
  // Cleared before anything can return, so the caller reads a definite answer on every path.
  other = false;
  const EmbeddedPlayer* player = nullptr;
  try {
    player = &embedded_player();
  } catch (const UserError&) {
    // Without a player to compare with, the program simply runs as any other DOS program, with no
    // player figures in the report.
    return nullptr;
  }
  pcsim::MzHeader h;
  try {
    h = pcsim::parse_mz(file);
  } catch (const pcsim::MzError&) {
    return nullptr;
  }
  // The player's sound_position counts from the start of the load module, not of the file, so the
  // header is cut off first.
  const auto module = file.subspan(h.header_bytes());
  // This must come before the header is decoded: a short module would otherwise be sliced past its
  // end. The sum is made in 64 bits so that it cannot wrap.
  if (module.size() < uint64_t(player->sound_position) + SoundHeader::kSize) return nullptr;
  // The magic is tested before the player itself, so that a program which is no sound image
  // returns with `other` still false.
  if (!decode_sound_header(module.subspan(player->sound_position)).magic_ok()) return nullptr;
  if (player->begins(module)) return player;
  other = true;
  return nullptr;
}

// The default limit for one of our sound images: its playing time at its speed setting, times a
// margin for the machines that play it slower than asked (a rate out of their reach), plus
// calibration and the waits around play.
constexpr double kSlowPlayMargin = 4;
constexpr double kAroundPlaySeconds = 10;

double image_time_limit(std::span<const uint8_t> file, const EmbeddedPlayer& player) {
  const ImageReport r = inspect_sound_image(file, player.sound_position);
  return r.playing_seconds.value_or(0) * kSlowPlayMargin + kAroundPlaySeconds;
}

// The machine the options describe. Throws UsageError for a value that cannot be used.
struct RunMachine {
  pcsim::Config config;
  std::string name;  // the profile's, or empty for --ips
  pcsim::SpeakerResponse response;
};

RunMachine machine_of(const RunOptions& o) {
  RunMachine r{};
  pcsim::Config& config = r.config;
  if (o.ips) {
    config.ips = parse_ips(*o.ips);
  } else {
    const MachineProfile& p = find_machine(o.machine);
    config = config_of(p);
    r.name = p.name;
  }
  const bool clocked = config.timing == pcsim::Timing::Clocks;
  if (o.clock) {
    if (!clocked)
      throw UsageError(fmt::format("--clock {}: {} is instruction-counted ({}); --clock is for the clock-counted "
                                   "machines {}: give --ips instead of --machine for another instruction rate",
                                   *o.clock, r.name, rate_text(config), clocked_machine_names()));
    config.ips = parse_clock(*o.clock);
  }
  if (o.cpu) {
    config.processor = find_cpu(*o.cpu);
    if (clocked && !pcsim::clock_counted(config.processor))
      throw UsageError(fmt::format("--cpu {}: {} is clock-counted, and its engine runs the 8086 and 286 instruction "
                                   "sets only: give --cpu 8086 or 286, or an instruction-counted machine for a 386",
                                   *o.cpu, r.name));
  }
  // The reference clock is the Unicorn engine's; the clocked engine has one clock only.
  if (o.reference_clock && clocked)
    throw UsageError(fmt::format("--reference-clock checks the instruction count of the instruction-counted "
                                 "machines; {} is clock-counted, on an engine with one clock only",
                                 r.name));
  config.reference_clock = o.reference_clock;
  if (!(o.max_host_seconds > 0) || !std::isfinite(o.max_host_seconds))
    throw UsageError("--max-host-seconds must be a positive number of seconds");
  config.max_host_seconds = o.max_host_seconds;
  if (!o.model_byte.empty()) {
    if (o.model_byte == "none") {
      config.model_byte = std::nullopt;
    } else if (auto b = parse_byte(o.model_byte)) {
      config.model_byte = *b;
    } else {
      throw UsageError(fmt::format("--model-byte {}: give a hex byte such as FC, or none", o.model_byte));
    }
  }
  if (!o.port61.empty()) {
    auto b = parse_byte(o.port61);
    if (!b) throw UsageError(fmt::format("--port61 {}: give a hex byte such as 30", o.port61));
    config.port61 = *b;
  }
  if (!o.pic_mask.empty()) {
    auto b = parse_byte(o.pic_mask);
    if (!b) throw UsageError(fmt::format("--pic-mask {}: give a hex byte such as B8", o.pic_mask));
    config.pic_mask = *b;
  }
  if (!(o.max_seconds > 0) || !std::isfinite(o.max_seconds))
    throw UsageError("--max-seconds must be a positive number of seconds");
  config.max_seconds = o.max_seconds;
  for (const auto& k : o.keys) add_key(k, config.keys);
  const auto response = pcsim::parse_speaker_response(o.speaker);
  if (!response) throw UsageError(fmt::format("--speaker {}: give flat or cone", o.speaker));
  r.response = *response;
  return r;
}

// What the run records as it goes: the trace, when asked for, and the port writes the player's
// figures are read from, for a sound image; nothing else is kept.
class RunRecords final : public pcsim::RecordSink {
 public:
  std::optional<TraceFile> trace;
  bool keep_player_writes = false;
  std::vector<pcsim::PortWrite> player_writes;

  void port_write(const pcsim::PortWrite& w) override {
    if (trace) trace->port_write(w);
    if (keep_player_writes && PlayerWatch::kept_port(w.port)) player_writes.push_back(w);
  }
  void interrupt(const pcsim::InterruptTaken& e) override {
    if (trace) trace->interrupt(e);
  }
};

void run_program(const RunOptions& o) {
  RunMachine m = machine_of(o);
  pcsim::Config& config = m.config;
  if (o.program.empty()) throw UsageError("an empty PROGRAM name: give a DOS program, or - for standard input");
  const bool from_stdin = is_standard_stream(o.program);
  // What the messages call the program.
  const std::string program = from_stdin ? std::string("standard input") : o.program;
  if (from_stdin && o.output.empty() && !o.play)
    throw UsageError("a program from standard input (-) has no name to give its render: give -o FILE.wav, or --play");
  // The audio to compare is read before the run, to refuse it early, and again for the picture.
  if (is_standard_stream(o.compare))
    throw UsageError(
        "--compare -: give the audio to compare as a file (it is read before the run, and again for the picture)");
  const RenderTarget target = render_target(o.program, o.output, o.play);
  const std::string& wav = target.path;
  // Standard output holds the JSON alone, so that a script reads it whole.
  if (o.json)
    for (auto [given, what] : {std::pair{&wav, "-o -"}, {&o.trace, "--trace -"}})
      if (is_standard_stream(*given))
        throw UsageError(fmt::format("--json prints the report on standard output: it cannot go with {}; write that "
                                     "output to a file",
                                     what));
  if (!o.trace.empty() && !wav.empty()) refuse_same_output(o.trace, wav, "the WAV file");
  if (!o.png.empty()) {
    if (!wav.empty()) refuse_same_output(o.png, wav, "the WAV file");
    if (!o.trace.empty()) refuse_same_output(o.png, o.trace, "the trace");
  }

  const std::vector<uint8_t> file =
      from_stdin ? read_program_stdin("cannot run") : read_program_file(o.program, "cannot run");
  bool other_player = false;
  const EmbeddedPlayer* image_player = sound_image_player(file, other_player);
  if (image_player && !o.max_seconds_given)
    config.max_seconds = std::max(config.max_seconds, image_time_limit(file, *image_player));
  // No output may be an input, by any path: the program (standard input too, when it is a file)
  // and the audio to compare.
  for (const std::string* out : {&wav, &o.trace, &o.png}) {
    if (out->empty()) continue;
    refuse_to_replace(*out, o.program, "the program");
    if (!o.compare.empty()) refuse_to_replace(*out, o.compare, "the audio to compare");
  }
  if (!o.compare.empty()) AudioInput{o.compare};  // refuse what cannot be read before the run
  // Find an unwritable target, a missing module or sound output, now rather than after the run.
  if (!wav.empty()) OutputFile probe(wav, target.chosen);
  if (!o.trace.empty()) {
    OutputFile probe(o.trace);
  }
  if (!o.png.empty()) {
    OutputFile probe(o.png);
    load_run_picture();
  }
  std::optional<AudioPlayer> player;
  if (o.play) player.emplace(kWavRate);
  // The report goes where no output does.
  std::FILE* report_to = is_standard_stream(wav) || is_standard_stream(o.trace) ? stderr : stdout;
  auto print_report = [&](const RunReport& report) {
    std::fputs((o.json ? run_report_json(report) : format_run_report(report)).c_str(), report_to);
  };

  pcsim::Machine machine(config);
  try {
    machine.load(file);
  } catch (const pcsim::LoadError& e) {
    throw UserError(fmt::format("cannot run {}: {}", program, e.what()));
  }
  RunRecords records;
  if (!o.trace.empty()) records.trace.emplace(machine, program);
  machine.stream_records(records, kWavRate);
  // Emulated seconds on the status line while a long run goes on.
  const auto started = std::chrono::steady_clock::now();
  machine.on_progress([&](double s) {
    if (std::chrono::steady_clock::now() - started >= kProgressAfter)
      StatusLine::get().show(fmt::format("running: {:.1f} s emulated", s));
  });

  RunReport report{.program = program, .machine = m.name, .emulator = &machine, .result = {}, .at_limit = false,
                   .wav = {}, .rate = kWavRate, .response = pcsim::speaker_response_name(m.response),
                   .played = false, .png = {}, .trace = {}, .player = std::nullopt};
  report.other_player = other_player;
  if (image_player) {
    PlayerWatch watch(machine, image_player->symbols);
    records.keep_player_writes = true;
    watch.read_port_writes_from(records.player_writes);
    report.result = watch.run();
    report.player = watch.figures();
  } else {
    report.result = machine.run();
  }
  StatusLine::get().clear();
  // The outputs are created only now, so that a run interrupted before leaves no temporary file.
  OutputSet outputs;
  if (records.trace) outputs.add(o.trace, records.trace->finished());
  // Every run leaves the sound up to its end: one that ended gets its tail, one that stopped (at
  // the time limit, a guard, an error of the program) the sound up to the stop, as it was played.
  const bool exited = report.result.reason == pcsim::StopReason::Exited;
  const bool at_limit =
      !exited && machine.instructions() >= pcsim::instructions_saturated(machine.clock(), config.max_seconds);
  report.at_limit = at_limit;
  const std::string trace_name = is_standard_stream(o.trace) ? std::string("standard output") : o.trace;
  const double end = machine.seconds() + (exited ? kTailSeconds : 0);
  const std::vector<float> audio = machine.speaker().render(end, kWavRate, m.response);
  if (!wav.empty()) outputs.add(wav, encode_wav(audio, kWavRate), target.chosen);
  if (!o.png.empty()) {
    const std::string title = fmt::format(
        "{} on {}{}, {} speaker: {} after {:.3f} s",
        from_stdin ? program : std::filesystem::path(o.program).filename().string(),
        m.name.empty() ? "" : m.name + ", ", rate_text(config), report.response,
        exited     ? fmt::format("exit code {}", machine.exit_code().value_or(0))
        : at_limit ? std::string("stopped at the limit")
                   : std::string("stopped"),
        machine.seconds());
    const RunPngInput in{.title = title, .machine = &machine, .player = report.player ? &*report.player : nullptr,
                         .audio = audio, .rate = kWavRate, .compare = o.compare};
    outputs.add(o.png, run_png(in));
  }
  outputs.commit();
  if (!wav.empty()) report.wav = is_standard_stream(wav) ? "standard output" : wav;
  report.trace = trace_name;
  report.png = o.png;
  // What was rendered plays, up to the stop of a run cut short as in its WAV.
  if (player) {
    StatusLine::get().show(fmt::format("playing: {:.1f} s of sound", end));
    player->play(audio);
    StatusLine::get().clear();
    report.played = true;
  }
  print_report(report);
  if (!exited) {
    std::string kept =
        wav.empty() ? std::string()
                    : fmt::format("{} holds the sound up to the stop at {:.3f} s", report.wav, machine.seconds());
    if (report.played) kept += fmt::format("{}the sound up to the stop was played", kept.empty() ? "" : "; ");
    if (kept.empty()) kept = "nothing was written";
    throw UserError(fmt::format("{} did not run to its end: {}; {}", program, report.result.message, kept));
  }
}

}  // namespace

void add_run_command(CLI::App& app) {
  auto o = std::make_shared<RunOptions>();
  CLI::App* cmd = app.add_subcommand(
      "run",
      "Run a DOS program (a sound image, TUNE.EXE, ...) in the emulated PC and render the speaker to a WAV file.\n"
      "The PC is an IBM XT or AT-class machine with a BIOS and DOS of our own. Time is the processor's clock\n"
      "count on the clock-counted machines (xt, at, at6) and the instruction count at the machine's rate on the\n"
      "others, so the same program and options always give the same result.");
  cmd->add_option("PROGRAM", o->program,
                  "The DOS executable to run (MZ format), or - to read it from standard input (then give -o or "
                  "--play: the render has no name to take)")->required()->type_name(kFileType);
  cmd->add_option("-o,--output", o->output,
                  "WAV file to write, or - for standard output. Default: the program's name with .wav in the "
                  "current folder, written only as a new file or over an earlier render of pcspk run, never over "
                  "another file of that name (such as the audio the image was made from); with --play, none")
      ->type_name(kFileType);
  auto* ips = cmd->add_option("--ips", o->ips,
                               fmt::format("Instructions per second of an instruction-counted processor, 1 to {} (a "
                                           "386 on an AT board with the model byte FCh unless --cpu and --model-byte "
                                           "say otherwise), instead of a named machine",
                                           grouped(pcsim::Config::kMaxIps)));
  auto* machine = cmd->add_option("--machine", o->machine, machine_help())->capture_default_str()->excludes(ips);
  std::string names;
  for (const MachineProfile& p : machines()) names += (names.empty() ? "" : " ") + std::string(p.name);
  complete_with_words(machine, names);
  cmd->add_option("--clock", o->clock,
                  fmt::format("Processor clock of a clock-counted machine ({}) in MHz, a decimal number from {} to {} "
                              "(8 or 10 for a turbo XT, 9.54); default the machine's own. For an instruction-counted "
                              "machine give --ips instead",
                              clocked_machine_names(), kMinClockMhz, kMaxClockMhz))
      ->type_name("MHZ")
      ->excludes(ips);
  auto* cpu = cmd->add_option("--cpu", o->cpu,
                  "Instruction set of the emulated processor, whatever the speed: 8086, 286 or 386 (default: the "
                  "machine's; 386 with --ips; a clock-counted machine runs 8086 or 286 only). The run stops with an "
                  "error at the first instruction the processor lacks");
  std::string cpu_names;
  for (const CpuChoice& c : cpus()) cpu_names += (cpu_names.empty() ? "" : " ") + std::string(c.name);
  complete_with_words(cpu, cpu_names);
  cmd->add_option("--key", o->keys,
                  "Press the space bar at TIME seconds (released 0.1 s later); TIME:release sends only a release. "
                  "May be given more than once");
  cmd->add_option("--model-byte", o->model_byte,
                  "Model byte that INT 15h C0h reports, in hex (FC: AT class, F8: PS/2 80, FE: XT), or none for a "
                  "BIOS without the function");
  cmd->add_option("--port61", o->port61, "Value of port 0x61 at power-on, in hex (default 30)");
  cmd->add_option("--pic-mask", o->pic_mask,
                  "Interrupt-mask register of the 8259 (port 0x21) as the BIOS leaves it, in hex (default B8: "
                  "timer, keyboard, cascade and diskette enabled). A set bit masks its interrupt: bit 0 masks the timer, so "
                  "a program that waits for a tick (the player's calibration) never gets one");
  auto* max_seconds = add_number_option(cmd, "--max-seconds", o->max_seconds, "a positive number of seconds",
                    "Stop with an error when the program runs longer than this (emulated seconds); for one of our "
                    "sound images the default is longer when its playing time needs it: four times that time, plus "
                    "10 s for calibration");
  add_number_option(cmd, "--max-host-seconds", o->max_host_seconds, "a positive number of seconds",
                    "Stop with an error when the run takes longer than this on the host (seconds)");
  cmd->add_option("--trace", o->trace,
                  "Write every port write and interrupt, with its time, to this text file (- for standard output)")
      ->type_name(kFileType);
  cmd->add_flag("--reference-clock", o->reference_clock,
                "Count instructions in a hook before every instruction instead of per translated block: 5 to 100 "
                "times slower (the faster the machine, the more), the same result, for checking the emulator (the "
                "instruction-counted machines only)");
  cmd->add_flag("--json", o->json,
                "Print the report as one JSON object on standard output instead of the text, for scripts: how the "
                "run ended, the machine and its time model, the counts, the outputs and the player's figures (not "
                "with -o - or --trace -)");
  cmd->add_flag("--play", o->play,
                "Play the render on this computer's sound output when the run is over, up to the stop when "
                "--max-seconds cuts it short (SDL2; SDL_AUDIODRIVER chooses the driver)");
  auto* speaker = cmd->add_option("--speaker", o->speaker,
                  "What the WAV renders: flat (the default), the speaker's level itself, band-limited to the WAV's "
                  "band: what the program sent, for measuring it and comparing it with its source, on headphones a "
                  "faint sizzle of the PWM's images 8-18 dB below the sound; or cone, that level through the "
                  "response of a PC speaker cone (a high-pass at 120 Hz and a third-order low-pass at 4.3 kHz), "
                  "which takes the sizzle down to 30-45 dB below: for listening as a PC would sound")
      ->capture_default_str();
  complete_with_words(speaker, "flat cone");
  auto* png = cmd->add_option("--png", o->png,
                              "Also draw the run as a PNG picture: the speaker output over time with the run's phases "
                              "(calibration, play start, timer masked, keys, end) and its spectrogram")
                  ->type_name(kFileType);
  cmd->add_option("--compare", o->compare,
                  "With --png: an audio file (e.g. the source of a sound image) whose spectrogram and waveform are "
                  "drawn beneath, lined up with the render")
      ->needs(png)
      ->type_name(kFileType);
  cmd->callback([o, max_seconds] {
    o->max_seconds_given = max_seconds->count() > 0;
    run_program(*o);
  });
}

}  // namespace pcspk

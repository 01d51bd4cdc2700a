// pcspk make: an audio file becomes a self-playing sound image (our player, a SoundHeader, samples).
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>

#include "pcspk/audio_input.h"
#include "pcspk/batch.h"
#include "pcspk/carrier.h"
#include "pcspk/commands.h"
#include "pcspk/completion.h"
#include "pcspk/dos_name.h"
#include "pcspk/embedded_player.h"
#include "pcspk/gain_cap.h"
#include "pcspk/fade.h"
#include "pcspk/grouped.h"
#include "pcspk/machine_outlook.h"
#include "pcspk/machines.h"
#include "pcspk/make_warnings.h"
#include "pcspk/normalize.h"
#include "pcspk/number_option.h"
#include "pcspk/output_file.h"
#include "pcspk/playing_time.h"
#include "pcspk/pwm_linearise.h"
#include "pcspk/rate_advice.h"
#include "pcspk/rate_limits.h"
#include "pcspk/sample_encoding.h"
#include "pcspk/sound_image.h"
#include "pcspk/stand_in_image.h"
#include "pcspk/status_line.h"
#include "pcspk/trim.h"

namespace pcspk {
namespace {

constexpr int64_t kDefaultRate = 11025;
constexpr int64_t kProgressFrames = 1 << 22;  // show progress for inputs longer than this
// Long enough that the speaker's move from its off level to the rest level at the start of play,
// and back at the end, stays well below full scale (the ramp's slope sets the thump).
constexpr double kDefaultFadeMs = 50;
constexpr double kMaxFadeMs = 10000;
constexpr double kMaxGainDb = 120;
constexpr unsigned kNibbleShift = 4;
constexpr unsigned kFullSpeed = 100;
// The machine whose pulse widths make warns about: the slowest, where they are fewest.
constexpr const char* kFewWidthsMachine = "xt";
constexpr const char* kExampleImage = "SOUND.EXE";  // suggested inside a folder given as -o

struct MakeOptions {
  std::string input;
  std::string output;
  int64_t rate = kDefaultRate;
  bool packed = false;
  bool unpacked = false;  // the default; accepted for scripts that still say so
  std::optional<double> gain_db;
  bool no_normalize = false;
  bool no_linearize = false;  // store the samples without the PWM linearisation
  double fade_ms = kDefaultFadeMs;
  int64_t speed = SoundHeader::kDefaultSpeed;
  int64_t volume = SoundHeader::kDefaultVolume;
  std::vector<std::string> inputs;    // as given; one of them is `input` at a time
  std::string dir;                    // -d: one image per input in this folder
  bool dos_name = false;              // write the image under a DOS name made from -o's
  std::optional<ChosenName> chosen;   // the output's name is pcspk's, not the user's
  bool in_batch = false;
  std::optional<Trim> trim;           // --trim: the part of the input to take
};

void check_range(const char* option, int64_t value, int64_t low, int64_t high, const std::string& why = {}) {
  if (value < low || value > high)
    throw UsageError(fmt::format("{} {} is out of range: give a value from {} to {}{}", option, value, low, high, why));
}

// Why no rate below kMinRate: the spin counts of the player's loops run out on some machines.
std::string too_slow_for_some() {
  return fmt::format(
      " (below {} Hz not every machine can play slowly enough: an 8 MHz AT plays anything under about {} Hz faster "
      "than asked)",
      kMinRate, kAtLongestPeriodRate);
}

// The rate as played, at the speed setting's percentage of the period, must be kMinRate or more too.
void check_played_rate(const MakeOptions& o) {
  const unsigned percent = speed_percent(uint16_t(o.speed)).value_or(kFullSpeed);
  const double played = double(o.rate) * kFullSpeed / percent;
  if (played >= kMinRate) return;
  const auto least = int64_t(std::ceil(double(kMinRate) * percent / kFullSpeed));
  throw UsageError(fmt::format(
      "--rate {} at --speed {} plays {:g} samples a second ({} % of the period), below {} Hz, the lowest rate every "
      "machine plays correctly: give --rate {} or more at this speed, or a faster --speed",
      o.rate, o.speed, played, percent, kMinRate, least));
}

// `seconds` of the input (all of it, or the part --trim takes) give `samples` at the rate.
std::string too_long(const MakeOptions& o, uint64_t samples, double seconds) {
  const bool packed = o.packed;
  const uint32_t most = max_samples(packed);
  const std::string fits = seconds_down(double(most) / double(o.rate));
  const std::string start = o.trim ? seconds_down(o.trim->start) : std::string("0");
  const std::string part = o.trim ? fmt::format("the {} s from {} s on", grouped_seconds(seconds), start)
                                  : fmt::format("its {} s", grouped_seconds(seconds));
  // A lower rate keeps all of it only where the player still plays that rate.
  const auto lower_rate = int64_t(std::floor(double(most) / seconds));
  const std::string or_rate =
      lower_rate >= kMinRate ? fmt::format(", or --rate {} or lower to keep all of it", lower_rate) : std::string();
  return fmt::format(
      "{} is too long for a sound image: {} give {} samples at {} Hz, but the player's six banks hold at most {} "
      "samples {}, {} s at that rate; give --trim {},{} to take {} s from {} s on{}",
      o.input, part, grouped(samples), grouped(uint64_t(o.rate)), grouped(most), packed ? "packed" : "unpacked",
      fits, start, fits, fits, start, or_rate);
}

// A percentage on the status line while a long input is read, cleared when the reading is over.
class Progress {
 public:
  explicit Progress(bool show) : show_(show) {}
  ~Progress() {
    if (shown_ >= 0) StatusLine::get().clear();
  }
  void operator()(double fraction) {
    if (!show_) return;
    const int percent = int(fraction * 100);
    if (percent == shown_) return;
    shown_ = percent;
    StatusLine::get().show(fmt::format("reading {:3d} %", percent));
  }

 private:
  bool show_;
  int shown_ = -1;
};

std::string gain_accepted() { return fmt::format("a number of dB from -{} to {}", kMaxGainDb, kMaxGainDb); }
std::string fade_accepted() { return fmt::format("a number of milliseconds from 0 (no fade) to {}", kMaxFadeMs); }

// The values pcspk checks itself, once for all inputs: a malformed one is a usage error.
void check_values(const MakeOptions& o) {
  check_range("--rate", o.rate, kMinRate, kMaxRate, o.rate < kMinRate ? too_slow_for_some() : std::string());
  check_range("--speed", o.speed, 0, kMaxSpeedSetting);
  check_played_rate(o);
  check_range("--volume", o.volume, 0, kMaxVolumeSetting);
  if (o.gain_db && !(std::abs(*o.gain_db) <= kMaxGainDb))
    throw UsageError(fmt::format("--gain {}: give {}", *o.gain_db, gain_accepted()));
  for (const std::string& input : o.inputs)
    if (input.empty()) throw UsageError("an empty AUDIO name: give an audio file, or - for standard input");
  if (!(o.fade_ms >= 0 && o.fade_ms <= kMaxFadeMs))
    throw UsageError(fmt::format("--fade {}: give {}", o.fade_ms, fade_accepted()));
}

void run_make(const MakeOptions& o) {
  const EmbeddedPlayer& player = embedded_player();
  const bool packed = o.packed;
  const uint32_t most = max_samples(packed);

  AudioInput audio(o.input);
  if (audio.format().frames == 0) throw UserError(fmt::format("{} holds no audio (zero frames)", o.input));
  const uint64_t whole = audio.expected_samples(unsigned(o.rate));
  const TrimSpan span = o.trim ? trim_span(*o.trim, unsigned(o.rate)) : TrimSpan{};
  if (span.first >= whole && o.trim)
    throw UserError(fmt::format("--trim starts at {:.2f} s, past the end of {} ({:.2f} s)", o.trim->start, o.input,
                                double(audio.format().frames) / audio.format().sample_rate));
  const uint64_t expected = std::min(whole - span.first, span.count.value_or(whole));
  const double input_seconds =
      o.trim ? double(expected) / double(o.rate) : double(audio.format().frames) / audio.format().sample_rate;
  if (expected > uint64_t(most) + 1)  // refuse before reading what cannot fit anyway
    throw UserError(too_long(o, expected, input_seconds));
  refuse_to_replace(o.output, o.input, "the audio file");
  { OutputFile probe(o.output, o.chosen, kExampleImage); }  // fails now, not after the work, when the target cannot be written

  std::vector<float> mono;
  {
    Progress progress(!o.in_batch && audio.format().frames > kProgressFrames);
    mono = audio.read_mono(unsigned(o.rate), span.first + std::min<uint64_t>(span.count.value_or(most), most),
                           [&](double f) { progress(f); });
  }
  apply_trim(mono, span);
  // Reading stops just past the limit, so the count from the input's length is the one to report.
  if (mono.size() > most) throw UserError(too_long(o, std::max<uint64_t>(expected, mono.size()), input_seconds));
  if (mono.empty())
    throw UserError(fmt::format("{} is too short: at {} Hz it gives no sample at all", o.input, o.rate));

  // Level: the peak fits the player's range at this volume unless a gain is given or normalising is
  // turned off.
  const bool normalize = !o.gain_db && !o.no_normalize;
  const double share = normalizing_share(uint16_t(o.volume), packed);
  // Digital silence has no peak to normalise: it is stored as it is.
  const bool silent = std::none_of(mono.begin(), mono.end(), [](float v) { return v != 0; });
  const bool fit = normalize && !silent;
  const NormalizingGain normalizing = capped_normalizing_gain(normalizing_gain(mono) * share);
  const double asked_gain = fit ? normalizing.gain : db_to_gain(o.gain_db.value_or(0));
  // Then the PWM linearisation, unless turned off; a full-scale peak is fitted again after it (not
  // where near silence held the normalising gain).
  const double gain = level_for_pwm(mono, asked_gain, fit && share == 1 && !normalizing.wanted_db,
                                    cycles_per_sample(uint16_t(o.rate)),
                                    o.no_linearize ? 0 : linearisation_strength(uint16_t(o.volume)));
  const uint64_t clipped = uint64_t(std::count_if(mono.begin(), mono.end(), [](float v) {
    return v < kLowestValue - kHalfStep || v > kHighestValue + kHalfStep;
  }));
  // The samples as the player plays them: 4-bit ones as the 8-bit values they expand to.
  std::vector<uint8_t> samples = quantise(mono);
  if (packed)
    for (uint8_t& s : samples) s = uint8_t(to_nibble(s) << kNibbleShift);
  const std::vector<uint8_t> unfaded = samples;
  const auto asked_fade = std::size_t(std::llround(o.fade_ms / 1000.0 * double(o.rate)));
  const std::size_t fade = fade_from_and_to_off(samples, asked_fade, uint16_t(o.volume), packed);
  // What completes the last bank or byte repeats the last sample, which a fade leaves at the off level.
  const std::vector<uint8_t> stored = encode_samples(samples, packed, samples.back());
  const SoundHeader header =
      make_sound_header(uint32_t(stored.size()), uint16_t(o.rate), packed, uint16_t(o.speed), uint16_t(o.volume));
  if (banks_played(header).count() > BankTable::kMaxBanks)
    throw std::logic_error("the encoded sound needs more banks than the player has");
  const std::vector<uint8_t> image = assemble_sound_image(player.image, player.symbols, header, stored);
  // What each machine makes of it, from the player itself in the emulated PC.
  const PlayedSound played = played_sound(header, stored);
  const std::vector<MachineOutlook> machines = machine_outlooks(played);
  std::optional<FewWidths> few_widths;
  for (const MachineOutlook& m : machines)
    if (m.machine == kFewWidthsMachine && m.measured() && m.widths < kFewWidths) {
      const MachineProfile& profile = find_machine(m.machine);
      few_widths = FewWidths{.machine = fmt::format("the XT ({}, {} MHz)", profile.about, mhz_text(profile.rate)),
                             .widths = m.widths,
                             .advice = rates_with_widths(profile, played, kFewWidths)};
    }
  // The temporary file exists only while it is written: a make interrupted before leaves nothing.
  OutputFile out(o.output, o.chosen, kExampleImage);
  out.commit(image);

  StatusLine::get().clear();
  // With the image on standard output, what was made is told on stderr.
  const bool to_stdout = is_standard_stream(o.output);
  // In a batch the line names the input the image was made from.
  const std::string made_name = to_stdout  ? std::string("standard output")
                                : o.in_batch ? fmt::format("{} -> {}", o.input, o.output)
                                             : o.output;
  std::fprintf(to_stdout ? stderr : stdout, "%s: %zu sample%s at %lld Hz, %.2f s, %s, %zu bytes\n",
               made_name.c_str(), samples.size(), samples.size() == 1 ? "" : "s",
               static_cast<long long>(o.rate), double(samples.size()) / double(o.rate),
               packed ? "packed (4-bit)" : "unpacked (8-bit)", image.size());
  const std::string level =
      normalize && silent ? std::string("silent: nothing to normalise")
      : !normalize        ? fmt::format("gain {:+.1f} dB", gain_to_db(gain))
      : normalizing.wanted_db ? fmt::format("near silence: normalising held at gain {:+.1f} dB", gain_to_db(gain))
      : share == 1  ? fmt::format("normalised, gain {:+.1f} dB", gain_to_db(gain))
                    : fmt::format("normalised to a peak {:.1f} dB below full scale for volume {}, gain {:+.1f} dB",
                                  -gain_to_db(share), o.volume, gain_to_db(gain));
  // Each fade takes at most half the sound: a shorter one than asked is told as it is.
  const std::string faded =
      fade == 0            ? std::string("no fade")
      : fade == asked_fade ? fmt::format("fade {:g} ms in and out", o.fade_ms)
                           : fmt::format("fade {:.0f} ms in and out (half the sound; --fade {:g} asked for more)",
                                         1000.0 * double(fade) / double(o.rate), o.fade_ms);
  std::fprintf(to_stdout ? stderr : stdout, "  level: %s; %s; carrier %.0f Hz (%g output cycle%s per sample)\n",
               level.c_str(), faded.c_str(),
               carrier_hz(uint16_t(o.rate), speed_percent(uint16_t(o.speed)).value_or(100)),
               cycles_per_sample(uint16_t(o.rate)), cycles_per_sample(uint16_t(o.rate)) == 1 ? "" : "s");
  std::fprintf(to_stdout ? stderr : stdout, "  machines (the player run in pcsim into play, past its drift correction):\n%s",
               outlook_text(machines, "    ").c_str());
  const SoundFacts facts{.rate = uint16_t(o.rate),
                         .speed_percent = speed_percent(uint16_t(o.speed)).value_or(100),
                         .packed = packed,
                         .unfaded = unfaded,
                         .clipped = clipped,
                         .few_widths = few_widths,
                         .capped_gain_db = normalize && !silent ? normalizing.wanted_db : std::nullopt,
                         .volume = uint16_t(o.volume)};
  // In a batch the warnings say which input they are about.
  for (const std::string& w : make_warnings(facts)) warn(o.in_batch ? fmt::format("{}: {}", o.input, w) : w);
  if (!out.is_stream()) warn_about_dos_name(o.output);
}

// --dos-name writes a file under another name: for a device, a FIFO or a folder given as -o that
// would make a new regular file beside it (/dev/null gives /dev/NULL.EXE) instead of writing there.
void refuse_dos_name_for_non_file(const std::string& output) {
  std::error_code ec;
  const auto type = std::filesystem::status(output, ec).type();  // links followed
  if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular ||
      type == std::filesystem::file_type::none)
    return;
  const char* kind = type == std::filesystem::file_type::directory   ? "a folder"
                     : type == std::filesystem::file_type::character ? "a character device"
                     : type == std::filesystem::file_type::fifo      ? "a FIFO"
                     : type == std::filesystem::file_type::block     ? "a block device"
                                                                     : "not a regular file";
  const bool stream = type == std::filesystem::file_type::character || type == std::filesystem::file_type::fifo;
  throw UsageError(fmt::format("--dos-name renames a file, and {} is {}: give -o a file name{}", output, kind,
                               stream ? ", or leave out --dos-name to write into it" : ""));
}

// One image, or one per input with -d.
void make_command(MakeOptions& o) {
  check_values(o);
  if (!o.dir.empty()) {
    if (!o.output.empty()) throw CLI::ValidationError("-o and -d: give -o for one image or -d for one per input");
    const auto items = plan_batch(o.inputs, o.dir);
    run_batch(items, o.dir, [&](const BatchItem& item) {
      MakeOptions one = o;
      one.input = item.input;
      one.output = item.output;
      one.chosen = item.chosen;
      one.in_batch = true;
      run_make(one);
    });
    return;
  }
  if (o.inputs.size() != 1)
    throw CLI::ValidationError(fmt::format("{} audio files: give -d DIR to make one image of each", o.inputs.size()));
  if (o.output.empty())
    throw CLI::ValidationError("-o is required: give -o IMAGE.EXE, or -d DIR for one image per audio file");
  o.input = o.inputs.front();
  if (o.dos_name) {
    if (is_standard_stream(o.output)) throw CLI::ValidationError("--dos-name names a file: it cannot go with -o -");
    refuse_dos_name_for_non_file(o.output);
    std::tie(o.output, o.chosen) = dos_named_output(o.output);
  }
  run_make(o);
}

}  // namespace

void add_make_command(CLI::App& app) {
  auto o = std::make_shared<MakeOptions>();
  CLI::App* cmd = app.add_subcommand(
      "make",
      std::string("Make a self-playing DOS sound image from an audio file.\n"
      "The audio is mixed to mono, resampled, scaled so that its peak fits the player's range at the volume\n"
      "setting (full scale up to 100, the default; above, where the level table steepens the levels around\n"
      "the mean, the peak times that steepness: -10.4 dB at 200) unless --gain or --no-normalize,\n"
      "linearised for the player's pulses unless --no-linearize, faded in from and out to the speaker's off\n"
      "level, quantised to unsigned 8 bits (silence = 0x80) and stored one sample per byte, or two 4-bit\n"
      "samples per byte with --packed.\n") +
      fmt::format(
          "The image is our player followed by the sound: run it under DOS and it plays through the PC speaker\n"
          "until the end or a key press. A table says what each of the machines\n"
          "{} makes of it: the rate it plays and its error against the\n"
          "rate asked, the pulse widths the player plays with there, and whether the rate is out of the\n"
          "machine's reach; the player itself works that out, run in the emulated PC on each. Warnings on\n"
          "stderr say when the result will not sound as it should (the XT with fewer than {} pulse widths\n"
          "among them, with the nearest rates that give it more).",
          outlook_machine_names(), kFewWidths));
  cmd->add_option("AUDIO", o->inputs,
                  "Audio file to convert: anything libsndfile reads (WAV, FLAC, OGG, AIFF, ...), or - for standard "
                  "input. Several with -d")
      ->required()
      ->type_name(kFileType);
  cmd->add_option("-o,--output", o->output,
                  "Sound image to write, e.g. SOUND.EXE (DOS runs only .EXE names, of at most 8 characters, a dot "
                  "and 3 more), or - for standard output")
      ->type_name(kFileType);
  cmd->add_option("-d,--dir", o->dir,
                  "Make one image per AUDIO file in this folder (made if missing), named from the audio file as DOS "
                  "names go (speech-demo.wav gives SPEECH-D.EXE); an existing file of that name is replaced only "
                  "when it is a sound image")
      ->type_name(kFolderType);
  cmd->add_flag("--dos-name", o->dos_name,
                "Write the image under a DOS name made from -o's when that is none (out/speech-demo.exe gives "
                "out/SPEECH-D.EXE)");
  add_whole_option(cmd, "--rate", o->rate, kMinRate, kMaxRate,
                  fmt::format("Sample rate of the sound in Hz, {}-{} (and {} or more as played at the --speed "
                              "setting: some machines cannot play lower rates slowly enough). Higher rates sound "
                              "clearer but hold less time: the image plays at most 393,210 samples (35.7 s at 11025 "
                              "Hz; one fewer with --packed), and slower machines play them with fewer pulse widths "
                              "(the table of machines shows how many)",
                              kMinRate, kMaxRate, kMinRate));
  auto* packed = cmd->add_flag("--packed", o->packed,
                               "Store two 4-bit samples per byte: half the file, 16 levels instead of 256 (the "
                               "longest sound is the same either way)");
  cmd->add_flag("--unpacked", o->unpacked, "Store one 8-bit sample per byte (the default)")->excludes(packed);
  auto* gain = add_number_option(cmd, "--gain", o->gain_db, gain_accepted(),
                               "Scale the audio by this many dB instead of normalising it (e.g. -6, 3.5); values "
                               "beyond the player's range clip");
  cmd->add_flag("--no-normalize", o->no_normalize,
                "Keep the audio's own level instead of scaling its peak to fit the player's range")
      ->excludes(gain);
  cmd->add_flag("--no-linearize", o->no_linearize,
                "Store the levelled samples as they are. By default make predistorts them for the player's "
                "pulses, which sit later in their output cycle the wider they are and so add a second harmonic "
                "(a 1 kHz tone on a 486: THD+N -23 dB without, -41 dB with), and lifts the highs that holding "
                "each sample over its output cycles rolls off; the peak is fitted again so that nothing clips");
  add_number_option(cmd, "--fade", o->fade_ms, fade_accepted(),
                    "Fade in from and out to the speaker's off level over this many milliseconds at each end, so "
                    "that play starts and ends without a thump; 0 for none");
  add_whole_option(cmd, "--speed", o->speed, 0, kMaxSpeedSetting,
                   "Speed setting 0-209, read in steps of 10: each sample lasts a share of the calibrated period, "
                   "200 % at 0-9 (half speed), 10 % less each step up to 100 % at 100-109 (the recorded speed), "
                   "then 5 % less each step from 95 % at 110-119 to 50 % at 200-209 (double speed); 150 gives 75 %, "
                   "1.333 times as fast. The default 106 lies inside the 100-109 step: the recorded speed");
  add_whole_option(cmd, "--volume", o->volume, 0, kMaxVolumeSetting,
                   "Volume setting 0-200. 100 (the default) plays the levels as stored, the sound normalised to "
                   "full scale over all 128 pulse widths: the cleanest sound. Lower values flatten the levels "
                   "towards the middle: quieter, with fewer widths and more noise (0: silence). Higher values "
                   "steepen them around the sound's mean and flatten them towards the ends, and the peak is "
                   "normalised below full scale to stay on the steep part (-10.4 dB at 200): no louder than 100 "
                   "but fewer widths, so noisier (speech on a 486: 7 dB at 200)");
  cmd->add_option_function<std::string>(
         "--trim",
         [o](const std::string& text) {
           o->trim = parse_trim(text);
           if (!o->trim)
             throw UsageError(fmt::format("--trim {}: give START or START,LENGTH in seconds (12.5, 1:30 or 1:02:03.5), "
                                          "a LENGTH above 0: --trim 10,30 takes 30 s from 10 s on",
                                          text.empty() ? "\"\"" : text));
         },
         "Take only part of the audio: from START seconds on, LENGTH seconds of it (to the end without LENGTH), "
         "as sox's trim; times in seconds or as [H:]M:SS, e.g. --trim 1:30,20")
      ->type_name("START[,LENGTH]");
  cmd->callback([o] { make_command(*o); });
}

}  // namespace pcspk

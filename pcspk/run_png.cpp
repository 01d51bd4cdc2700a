#include "pcspk/run_png.h"

#include <fmt/format.h>

#include <filesystem>

#include "pcspk/alignment.h"
#include "pcspk/audio_input.h"
#include "pcspk/commands.h"
#include "pcspk/compare_check.h"
#include "pcspk/run_picture.h"
#include "pcspk/status_line.h"

namespace pcspk {
namespace {

constexpr double kMostSourceSeconds = 600;

std::vector<PhaseMark> phase_marks(const RunPngInput& in) {
  std::vector<PhaseMark> marks;
  if (const PlayerFigures* f = in.player) {
    if (f->calibrated) marks.push_back({f->calibration_start, "calibration"});
    if (f->played) marks.push_back({f->first_output > 0 ? f->first_output : f->play_start, "play start"});
    if (f->timer_masked_at > 0) marks.push_back({f->timer_masked_at, "timer masked"});
  }
  for (const pcsim::KeyEvent& k : in.machine->config().keys)
    if (k.time <= in.machine->seconds()) marks.push_back({k.time, k.release ? "key release" : "key"});
  if (in.player && in.player->played && !in.player->play_cut) marks.push_back({in.player->play_end, "play end"});
  marks.push_back({in.machine->seconds(), in.machine->exit_code() ? "exit" : "stop"});
  std::stable_sort(marks.begin(), marks.end(), [](const PhaseMark& a, const PhaseMark& b) { return a.seconds < b.seconds; });
  return marks;
}

}  // namespace

std::vector<uint8_t> run_png(const RunPngInput& in) {
  RunPicture p{.title = in.title, .audio = in.audio, .rate = in.rate, .marks = phase_marks(in), .calibration = {},
               .source = std::nullopt};
  if (in.player && in.player->calibrated)
    p.calibration = {in.player->calibration_start, in.player->played ? in.player->first_output : in.machine->seconds()};

  std::vector<float> source;
  if (!in.compare.empty()) {
    AudioInput audio(in.compare);
    source = audio.read_mono(in.rate, uint64_t(kMostSourceSeconds * in.rate));
    if (auto mismatch = compare_mismatch(std::filesystem::path(in.compare).filename().string(),
                                         double(audio.format().frames) / audio.format().sample_rate, in.player))
      warn(*mismatch);
    PictureSource s{.name = std::filesystem::path(in.compare).filename().string(), .audio = source, .rate = in.rate};
    if (in.player && in.player->played && in.player->achieved_rate > 0) {
      // Sample 0 of the sound is the first output cycle of play; the player's own rate stretches it.
      s.offset = in.player->first_output;
      s.stretch = double(in.player->sample_rate) / in.player->achieved_rate;
      if (!in.player->play_cut && !in.player->key_in_play)
        if (auto mismatch = compare_content_mismatch(s.name, in.audio, source, in.rate, s.offset, s.stretch))
          warn(*mismatch);
    } else {
      s.offset = double(best_lag(in.audio, source, 0, long(in.audio.size()))) / in.rate;
    }
    p.source = s;
  }
  return draw_run_picture(p);
}

}  // namespace pcspk

/*
 * Picks where the render goes, in order: the name given, no file for playing alone, then a name
 * made from the program's, the only one that carries a condition on what it may replace.
 */
#include "pcspk/render_target.h"

#include <fmt/format.h>

#include <filesystem>

#include "pcspk/audio_out.h"

namespace pcspk {

RenderTarget render_target(const std::string& program, const std::string& output, bool play) {
  if (!output.empty()) return {output, std::nullopt};
  if (play) return {};
  // games/TUNE.EXE gives TUNE.wav, without the folder.
  const std::string name = std::filesystem::path(program).stem().string() + ".wav";
  return {name, ChosenName{is_pcspk_render,
                           fmt::format("{0} is in the way: without -o, pcspk run writes {0} only as a new file or "
                                       "over its own earlier render, and this is another file (perhaps the audio {1} "
                                       "was made from); give -o OTHER.wav, or -o {0} to replace it",
                                       name, program)}};
}

}  // namespace pcspk

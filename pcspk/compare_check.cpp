#include "pcspk/compare_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace pcspk {

std::optional<std::string> compare_mismatch(const std::string& name, double source_seconds,
                                            const PlayerFigures* player) {
  if (!player || !player->played || player->play_cut || player->key_in_play || player->sample_rate == 0)
    return std::nullopt;
  const double sound = player->samples_played / player->sample_rate;
  if (std::abs(source_seconds - sound) <= std::max(kCompareSlackSeconds, kCompareShare * sound)) return std::nullopt;
  return fmt::format("--compare {}: it lasts {:.2f} s, but the sound the run played lasts {:.2f} s: it is not the "
                     "image's source, or only part of it went into the image; the picture lines up their starts",
                     name, source_seconds, sound);
}

}  // namespace pcspk

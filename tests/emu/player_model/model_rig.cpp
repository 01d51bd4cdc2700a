#include "tests/emu/player_model/model_rig.h"

#include <cstddef>
#include <cstring>
#include <fmt/format.h>

#include "pcspk/sound_image.h"

namespace model_test {

std::vector<uint8_t> image_of(const SoundSpec& s) {
  pcspk::SoundHeader h = pcspk::make_sound_header(s.claimed ? s.claimed : uint32_t(s.stored.size()), s.rate,
                                                  false, s.speed, s.volume);
  h.packed_flag = s.packed_flag;
  return pcspk::assemble_sound_image(play_rig::player_image(), play_rig::symbols(), h, s.stored);
}

std::vector<uint8_t> pattern_bytes(uint32_t n) {
  std::vector<uint8_t> out(n);
  for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t(i * 37 + (i >> 9) + (i >> 16) * 101);
  return out;
}

player::model::Memory memory_of(const pcsim::Machine& m) {
  player::model::Memory memory(m.load_segment(), m.block_end());
  const std::size_t size = memory.contents().size();
  memory.load(0, m.read(uint32_t(m.load_segment()) * 16, size));
  return memory;
}

namespace {

struct Field {
  const char* name;
  std::size_t offset, size;
};

#define F(name) Field{#name, offsetof(player::PlayerState, name), sizeof(player::PlayerState::name)}
constexpr Field kFields[] = {
    F(target_per_tick),   F(last_tick_offset), F(playback_target),  F(fast_mode),
    F(notice_text),       F(slow_machine),     F(window_full),      F(window_sum),
    F(ring),              F(write_position),   F(saved_loop_bytes), F(loop_patch),
    F(current_bank),      F(packed_flag),      F(step_pattern),
    F(speaker_port_kept), F(kept_speaker_port), F(volume_setting),  F(speed_setting),
    F(level_table),       F(smoothing_work),   F(stop_request),     F(saved_pic_mask),
    F(saved_pic_mask_stored), F(rate_class),   F(remaining_count),  F(saved_keyboard_vector),
    F(bank_lengths),      F(bank_count),       F(sample_rate),      F(pulse_period),
    F(last_bank_length),  F(output_port),      F(on_value),         F(off_value),
    F(bank_bases),        F(tick_countdown),   F(tick_handler_installed), F(saved_tick_vector_seg),
    F(saved_tick_vector_off), F(original_pic_mask), F(original_pic_mask_kept), F(key_stopped),
    F(releases_stop),     F(timer_hooked),     F(keyboard_hooked),  F(tick_wait_count),
    F(tick_wait_wraps),   F(loop_speed),       F(sound_position),
    F(calibrated_period), F(calibrated_count), F(fixed_cost),       F(pulse_page),
    F(page_periods),      F(page_counts),      F(page_bounds),      F(pulse_tables),
    F(align_window_sum),  F(align_step_pattern), F(align_page_periods), F(align_rate_class), F(align_saved_tick_vector),
};
#undef F

}  // namespace

std::string differences(const player::PlayerState& real, const player::PlayerState& model) {
  const auto* a = reinterpret_cast<const uint8_t*>(&real);
  const auto* b = reinterpret_cast<const uint8_t*>(&model);
  std::string out;
  std::size_t covered = 0;
  for (const Field& f : kFields) {
    covered += f.size;
    if (std::memcmp(a + f.offset, b + f.offset, f.size) == 0) continue;
    std::string detail;
    if (f.size <= 4) {
      uint32_t x = 0, y = 0;
      std::memcpy(&x, a + f.offset, f.size);
      std::memcpy(&y, b + f.offset, f.size);
      detail = fmt::format(" (real {}, model {})", x, y);
    } else {
      std::size_t i = 0;
      while (a[f.offset + i] == b[f.offset + i]) ++i;
      detail = fmt::format(" (from byte {}: real {}, model {})", i, a[f.offset + i], b[f.offset + i]);
    }
    out += std::string(out.empty() ? "" : "; ") + f.name + detail;
  }
  if (covered != sizeof(player::PlayerState)) out += "; (the field list misses some of PlayerState)";
  return out;
}

}  // namespace model_test

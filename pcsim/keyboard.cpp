#include "pcsim/keyboard.h"

#include "pcsim/saturate.h"

#include <algorithm>

namespace pcsim {

namespace {

// Status register: output buffer full, system flag (self-test passed), keyboard not inhibited.
constexpr uint8_t kStatusOutputFull = 0x01;
constexpr uint8_t kStatusSystem = 0x04;
constexpr uint8_t kStatusNotInhibited = 0x10;

}  // namespace

Keyboard::Keyboard(std::vector<KeyEvent> events, const Clock& clock)
    : byte_time_(std::max<uint64_t>(1, clock.instructions_at(kByteSeconds))) {
  std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.time < b.time; });
  for (const KeyEvent& e : events) {
    script_.push_back({instructions_saturated(clock, e.time), uint8_t(e.release ? e.scancode | kBreak : e.scancode & ~kBreak)});
  }
}

std::optional<uint64_t> Keyboard::next_event() const {
  std::optional<uint64_t> t;
  if (next_ < script_.size()) t = script_[next_].time;
  if (!output_full_ && !held_.empty()) t = t ? std::min(*t, free_at_) : free_at_;
  return t;
}

bool Keyboard::update(uint64_t now) {
  while (next_ < script_.size() && script_[next_].time <= now) {
    if (held_.size() < kKeyboardBuffer) held_.push_back(script_[next_].byte);  // else lost, as on a real overrun
    ++next_;
  }
  if (output_full_ || held_.empty() || now < free_at_) return false;
  output_ = held_.front();
  held_.pop_front();
  output_full_ = true;
  return true;
}

uint8_t Keyboard::read(uint16_t port, uint64_t now) {
  if (port == kStatus) return uint8_t(kStatusSystem | kStatusNotInhibited | (output_full_ ? kStatusOutputFull : 0));
  if (output_full_) {
    // The byte stays readable; the next one follows a transfer time later.
    output_full_ = false;
    free_at_ = now + byte_time_;
  }
  return output_;
}

}  // namespace pcsim

/*
 * Redraws a progress line on stderr; one shared object remembers its length so that later output
 * can blank it.
 */
#include "pcspk/status_line.h"

#include <unistd.h>

#include <cstdio>

namespace pcspk {

StatusLine& StatusLine::get() {
  static StatusLine line;
  return line;
}

StatusLine::StatusLine() : terminal_(::isatty(STDERR_FILENO)) {}

void StatusLine::show(const std::string& text) {
  if (!terminal_) return;
  // From 10 characters to 7, 3 spaces cover the old tail; a longer text needs none.
  const std::size_t wipe = shown_ > text.size() ? shown_ - text.size() : 0;
  // The second copy leaves the cursor right after the text, not the padding.
  std::fprintf(stderr, "\r%s%*s\r%s", text.c_str(), int(wipe), "", text.c_str());
  shown_ = text.size();
}

void StatusLine::clear() {
  if (!terminal_ || shown_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", int(shown_), "");
  // Further clear() calls print nothing until show() draws text again.
  shown_ = 0;
}

void warn(const std::string& message) {
  StatusLine::get().clear();
  std::fprintf(stderr, "pcspk: warning: %s\n", message.c_str());
}

void note(const std::string& message) {
  StatusLine::get().clear();
  std::fprintf(stderr, "pcspk: note: %s\n", message.c_str());
}

}  // namespace pcspk

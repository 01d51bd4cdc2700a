// The one line of progress pcspk keeps on a terminal's stderr (redrawn in place), and notes and
// warnings that clear it first so that they never run into it.
#pragma once

#include <string>

namespace pcspk {

class StatusLine {
 public:
  static StatusLine& get();
  // Draws `text` in place of the line shown before; nothing when stderr is not a terminal.
  void show(const std::string& text);
  void clear();

 private:
  StatusLine();
  bool terminal_;
  std::size_t shown_ = 0;  // characters on the line now
};

// "pcspk: warning: MESSAGE" on stderr.
void warn(const std::string& message);
// "pcspk: note: MESSAGE" on stderr.
void note(const std::string& message);

}  // namespace pcspk

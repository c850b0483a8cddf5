// A progress bar on standard error, for a terminal: one line, redrawn in place, cleared before
// anything else is printed and at the end. A bar that is not enabled draws nothing.
#pragma once

#include <cstddef>
#include <string>

namespace gtia9 {

class ProgressBar {
 public:
  ProgressBar(bool enabled, size_t total) : enabled_(enabled), total_(total) {}
  ~ProgressBar() { Clear(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Draw(size_t finished);
  void Clear();

  // The text of the bar: "[#######.............]  3/10 pictures".
  static std::string Text(size_t finished, size_t total);

 private:
  bool enabled_;
  size_t total_;
  bool shown_ = false;
};

}  // namespace gtia9

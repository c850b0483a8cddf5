#include "gtia9/progress.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "common/files.h"

namespace gtia9 {

namespace {

constexpr size_t BarWidth = 30;

// A bar that cannot be drawn is not worth an error.
void WriteToStandardError(std::string_view text) { (void)gtia::WriteAll(STDERR_FILENO, text); }

}  // namespace

std::string ProgressBar::Text(size_t finished, size_t total) {
  const size_t filled = total == 0 ? BarWidth : std::min(BarWidth, BarWidth * finished / total);
  const std::string count = std::to_string(total);
  std::string done = std::to_string(std::min(finished, total));
  done.insert(0, count.size() - done.size(), ' ');
  std::string text = "[";
  text.append(filled, '#').append(BarWidth - filled, '.').append("] ").append(done).append("/").append(count);
  text.append(total == 1 ? " picture" : " pictures");
  return text;
}

void ProgressBar::Draw(size_t finished) {
  if (!enabled_) return;
  // Carriage return and erase to the end of the line: the bar replaces itself.
  WriteToStandardError("\r\x1b[K" + Text(finished, total_));
  shown_ = true;
}

void ProgressBar::Clear() {
  if (!shown_) return;
  WriteToStandardError("\r\x1b[K");
  shown_ = false;
}

}  // namespace gtia9

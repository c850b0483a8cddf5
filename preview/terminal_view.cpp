#include "preview/terminal_view.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "common/files.h"
#include "preview/screen_colours.h"

namespace gtia {
namespace {

constexpr int ViewColumns = ScreenWidth / 4;
constexpr int ViewLines = ScreenHeight / 2;
constexpr std::string_view UpperHalfBlock = "\xE2\x96\x80";

void PutColour(std::string& out, char layer, const Rgb& colour) {
  // layer '3' for the foreground, '4' for the background
  out += "\x1b[";
  out += layer;
  out += "8;2;";
  out += std::to_string(colour.red);
  out += ';';
  out += std::to_string(colour.green);
  out += ';';
  out += std::to_string(colour.blue);
  out += 'm';
}

int TerminalColumns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return ViewColumns;
  return std::min<int>(size.ws_col, ViewColumns);
}

class TerminalFace : public PreviewFace {
 public:
  void LineDrawn(const Screen&, int row) override { lowestRow_ = std::max(lowestRow_, row); }

  bool WaitForKey(Program& program, const Screen& screen) override {
    // The console writes straight to standard output; anything held in the standard streams
    // must still come before the view.
    std::cout.flush();
    std::fflush(stdout);
    std::string view;
    if (program.Out().Column() != 0) view += "\r\n";
    // Rows 0..lowestRow_ take lowestRow_ / 2 + 1 lines of two rows each.
    view += TerminalView(screen, TerminalColumns(STDOUT_FILENO), (lowestRow_ + 2) / 2);
    (void)WriteAll(STDOUT_FILENO, view);
    return PreviewFace::WaitForKey(program, screen);
  }

 private:
  int lowestRow_ = -1;  // no line drawn
};

}  // namespace

std::string TerminalView(const Screen& screen, int columns, int lines) {
  columns = std::clamp(columns, 1, ViewColumns);
  lines = std::clamp(lines, 0, ViewLines);
  std::string out = "\x1b[?25l";
  for (int line = 0; line < lines; ++line) {
    Rgb foreground, background;
    for (int cell = 0; cell < columns; ++cell) {
      const Rgb upper = ShownColour(screen, 4 * cell, 2 * line);
      const Rgb lower = ShownColour(screen, 4 * cell, 2 * line + 1);
      if (cell == 0 || foreground != upper) PutColour(out, '3', upper);
      if (cell == 0 || background != lower) PutColour(out, '4', lower);
      foreground = upper;
      background = lower;
      out += UpperHalfBlock;
    }
    out += "\x1b[0m\r\n";
  }
  out += "\x1b[?25h";
  return out;
}

std::unique_ptr<PreviewFace> MakeTerminalFace() { return std::make_unique<TerminalFace>(); }

}  // namespace gtia

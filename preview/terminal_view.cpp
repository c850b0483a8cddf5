/*
 * Turns the top of the screen into half-block text and prints it when the program waits for a key.
 * While lines are drawn, TerminalFace only remembers how far down they reach; its WaitForKey then
 * builds the view with TerminalView, writes it, and leaves the waiting itself to the base class.
 */
#include "preview/terminal_view.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <span>

#include "common/files.h"
#include "preview/half_blocks.h"
#include "preview/screen_colours.h"

namespace gtia {
namespace {

constexpr int ViewColumns = ScreenWidth / 4;
constexpr int ViewLines = ScreenHeight / 2;

int TerminalColumns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return ViewColumns;
  return std::min<int>(size.ws_col, ViewColumns);
}

class TerminalFace : public PreviewFace {
 public:
  // Keeping the maximum makes the order in which rows are drawn irrelevant.
  void LineDrawn(const Screen&, int row) override { lowestRow_ = std::max(lowestRow_, row); }

  bool WaitForKey(Program& program, const Screen& screen) override {
    // The console writes straight to standard output; anything held in the standard streams
    // must still come before the view.
    std::cout.flush();
    std::fflush(stdout);
    std::string view;
    // The view has to begin at the left edge, or its first line would be shifted against the
    // others.
    if (program.Out().Column() != 0) view += "\r\n";
    // Rows 0..lowestRow_ take lowestRow_ / 2 + 1 lines of two rows each.
    view += TerminalView(screen, TerminalColumns(STDOUT_FILENO), (lowestRow_ + 2) / 2);
    (void)WriteAll(STDOUT_FILENO, view);
    return PreviewFace::WaitForKey(program, screen);
  }

 private:
  // From -1 the line count is (-1 + 2) / 2 = 0, so no picture line is printed.
  int lowestRow_ = -1;  // no line drawn
};

}  // namespace

std::string TerminalView(const Screen& screen, int columns, int lines) {
  columns = std::clamp(columns, 1, ViewColumns);
  lines = std::clamp(lines, 0, ViewLines);
  std::string out = "\x1b[?25l";
  std::array<Rgb, ViewColumns> upper, lower;
  for (int line = 0; line < lines; ++line) {
    for (int cell = 0; cell < columns; ++cell) {
      upper[static_cast<size_t>(cell)] = ShownColour(screen, 4 * cell, 2 * line);
      lower[static_cast<size_t>(cell)] = ShownColour(screen, 4 * cell, 2 * line + 1);
    }
    const auto cells = static_cast<size_t>(columns);
    // The arrays have room for the widest view; only the cells filled for this width are passed
    // on.
    AppendHalfBlockLine(out, std::span(upper).first(cells), std::span(lower).first(cells));
    out += "\r\n";
  }
  out += "\x1b[?25h";
  return out;
}

std::unique_ptr<PreviewFace> MakeTerminalFace() { return std::make_unique<TerminalFace>(); }

}  // namespace gtia

/*
 * Samples an RGB picture by nearest pixel and writes it as lines of half blocks, each line taking
 * two sampled rows. The column count comes from the caller, who can ask TerminalWidth for it;
 * neither public function calls the other.
 */
#include "preview/terminal_picture.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "preview/half_blocks.h"

namespace gtia {
namespace {

constexpr int DefaultTerminalWidth = 80;

// The index of the source pixel nearest the middle of area `i` of `count` areas over `size`
// pixels.
int NearestSource(int i, int count, int size) {
  // The middle lies at (2i + 1) / (2 count) of the size: area 0 of 80 over 320 pixels gives 320 /
  // 160 = 2, area 79 gives 318. The result stays below size while i is below count; 64 bits keep
  // the product from overflowing.
  return static_cast<int>((2 * int64_t{i} + 1) * size / (2 * int64_t{count}));
}

Rgb PixelColour(const RgbPicture& picture, int x, int y) {
  const uint8_t* p = picture.Pixel(x, y);
  return Rgb{p[0], p[1], p[2]};
}

}  // namespace

std::string TerminalPicture(const RgbPicture& picture, int columns) {
  if (picture.width <= 0 || picture.height <= 0) return {};
  // Dividing the buffer's size, instead of multiplying the dimensions, cannot overflow. A buffer
  // too short for them gives no text.
  if (picture.rgb.size() / 3 / static_cast<size_t>(picture.width) < static_cast<size_t>(picture.height)) return {};
  const int cells = std::clamp(columns, 1, picture.width);
  const double shapeRows = static_cast<double>(picture.height) * cells / picture.width;
  // 320 x 200 at 80 columns makes 50 rows, so 25 lines.
  const int lines = std::max(1, static_cast<int>(std::lround(shapeRows / 2)));
  const int rows = 2 * lines;

  std::vector<int> sourceColumn(static_cast<size_t>(cells));
  for (int cell = 0; cell < cells; ++cell) {
    sourceColumn[static_cast<size_t>(cell)] = NearestSource(cell, cells, picture.width);
  }
  std::vector<Rgb> upper(static_cast<size_t>(cells)), lower(static_cast<size_t>(cells));
  std::string out;
  for (int line = 0; line < lines; ++line) {
    const int upperRow = NearestSource(2 * line, rows, picture.height);
    const int lowerRow = NearestSource(2 * line + 1, rows, picture.height);
    for (size_t cell = 0; cell < upper.size(); ++cell) {
      upper[cell] = PixelColour(picture, sourceColumn[cell], upperRow);
      lower[cell] = PixelColour(picture, sourceColumn[cell], lowerRow);
    }
    AppendHalfBlockLine(out, upper, lower);
    out += '\n';
  }
  return out;
}

int TerminalWidth(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* variable = std::getenv("COLUMNS");
  if (variable == nullptr) return DefaultTerminalWidth;
  int width = 0;
  const char* end = variable + std::strlen(variable);
  const auto [stop, problem] = std::from_chars(variable, end, width);
  // The whole value must be a number: "80x" falls back to the default.
  if (problem != std::errc{} || stop != end || width <= 0) return DefaultTerminalWidth;
  return width;
}

}  // namespace gtia

// Pictures in a terminal in 24-bit colour: each character cell is an upper half block (U+2580)
// that shows two pixels, one above the other, its foreground the upper pixel and its background
// the lower. Morrit's terminal view and gtia9 show --terminal both print their lines this way.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace gtia {

// A colour as a terminal or a window shows it.
struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// One line of cells onto `out`: cell i shows upper[i] over lower[i] (both spans are as long as
// the line). The colours are set with "ESC[38;2;R;G;Bm" (foreground) and "ESC[48;2;R;G;Bm"
// (background) at the first cell and then only where they change; the line ends with "ESC[0m",
// which leaves the terminal with plain attributes, and without a line break: the caller ends it.
void AppendHalfBlockLine(std::string& out, std::span<const Rgb> upper, std::span<const Rgb> lower);

}  // namespace gtia

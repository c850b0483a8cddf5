/*
 * Turns two rows of pixels into one line of terminal text. Each row's colour is compared with the
 * cell before it on its own, so a change in one row does not send the other's colour again.
 */
#include "preview/half_blocks.h"

#include <algorithm>
#include <string_view>

namespace gtia {
namespace {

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

}  // namespace

void AppendHalfBlockLine(std::string& out, std::span<const Rgb> upper, std::span<const Rgb> lower) {
  // The shorter span sets the length, so neither is read past its end; if either is empty, only
  // the reset is written.
  const size_t cells = std::min(upper.size(), lower.size());
  for (size_t cell = 0; cell < cells; ++cell) {
    if (cell == 0 || upper[cell] != upper[cell - 1]) PutColour(out, '3', upper[cell]);
    if (cell == 0 || lower[cell] != lower[cell - 1]) PutColour(out, '4', lower[cell]);
    out += UpperHalfBlock;
  }
  out += "\x1b[0m";
}

}  // namespace gtia

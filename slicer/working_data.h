// The slicer's working data: its two constants and the arrays that its steps share.
//
// Everything here is allocated once, zero-filled, at start-up and lives until the program ends.
// Counts, indices and register numbers are 16-bit; squared distances are 32-bit.
#pragma once

#include <array>
#include <cstdint>

#include "colour/palette.h"
#include "formats/display_files.h"

namespace gtia {

// Colour registers usable on one line, and how many of them may change from one line to the next.
inline constexpr int16_t MaxLineColours = 9;
inline constexpr int16_t MaxChangesPerLine = 2;
// No later line carries more than this many colours over from the line above.
inline constexpr int16_t CarryLimit = MaxLineColours - MaxChangesPerLine;

// The most pixels on a line and lines in a picture that the slicer holds: the display's limits.
inline constexpr int MaxLineWidth = MaxDisplayWidth;
inline constexpr int MaxPictureHeight = MaxDisplayHeight;

// 16 register slots; only 0..8 ever receive a colour, the rest are searched and stay free.
inline constexpr int RegisterCount = 16;
inline constexpr int16_t FreeRegister = -1;

using RegisterColours = std::array<int16_t, RegisterCount>;  // palette index, or FreeRegister
using LinePixels = std::array<int16_t, MaxLineWidth>;        // palette index per pixel
using OutputPixels = std::array<int16_t, MaxLineWidth>;      // register number per pixel
using LineCensus = std::array<int16_t, PaletteSize>;         // pixel count per palette index

// The squared distance between every two palette entries: (a, b) at a * 128 + b.
struct DistanceTable {
  std::array<int32_t, PaletteSize * PaletteSize> entries{};

  int32_t At(int a, int b) const { return entries[static_cast<size_t>(a * PaletteSize + b)]; }
  void Set(int a, int b, int32_t distance) {
    entries[static_cast<size_t>(a * PaletteSize + b)] = distance;
  }
};

// The ranked colour list and the candidate list: colours (palette indices) with their pixel
// counts; entries from `length` on are left over from earlier lines and mean nothing.
struct ColourList {
  std::array<int16_t, PaletteSize> colours{};
  std::array<int16_t, PaletteSize> counts{};
  int16_t length = 0;
};

struct SlicerData {
  int16_t width = 0;
  int16_t height = 0;
  LinePixels linePixels{};
  OutputPixels outputPixels{};
  Palette palette;
  LineCensus lineCensus{};
  ColourList rankedColours;
  ColourList candidates;
  RegisterColours registerColours{};
  RegisterColours previousRegisterColours{};
  DistanceTable distances;
  // Border::Fixed: register 8 (BorderRegister) holds borderColour (a palette index, set before
  // the line loop) on every line and no change record names it; the other eight registers are
  // allocated around it.
  Border border = Border::Changing;
  int16_t borderColour = FreeRegister;
};

}  // namespace gtia

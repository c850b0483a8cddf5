// The 128-colour palette of the colour registers, and the distance between two colours.
//
// Palette index i (0..127) is the colour byte i * 2 that a colour register holds: hue in bits
// 4..7, luminance in bits 1..3 (bit 0 is ignored by the registers). Where the entries come from,
// the palette chart, is in chart.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace gtia {

inline constexpr int PaletteSize = 128;

// Blue, green, red, each 0..255.
struct Colour {
  int16_t blue = 0, green = 0, red = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct Palette {
  std::array<Colour, PaletteSize> entries{};
};

int32_t SquaredDistance(const Colour& a, const Colour& b);

// The entry at the smallest squared distance; ties go to the lower index.
int NearestPaletteEntry(const Palette& palette, const Colour& colour);

}  // namespace gtia

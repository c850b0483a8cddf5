// Whether a fitted picture is artwork, which dithering would only roughen: the default dither
// (Dither::Auto) takes none for it, and the slicer's own default for a photograph.
//
// A picture is taken for artwork when it has at most one distinct colour for every 8 pixels
// and one of:
//   - at most MaxArtworkColours distinct colours (pixel art made for the display);
//   - half of its pixels or more the same colour as each of their neighbours (left, right,
//     above, below: those there are);
//   - 90% of its pixels or more within 3 levels of each neighbour in every component (a flat
//     gradient, or flat areas through a lossy file's noise).
// At the display's default size (80 x 192) the tuning set's photographs have a distinct colour
// for every 1 to 2.5 pixels, at most 2.4% of them flat and at most 44% within 3 levels of their
// neighbours (56% for one padded on black); its two artworks and flat logos a colour for every
// 10 to 40 pixels, 66..81% flat or 94% within 3 levels.
#pragma once

#include <cstddef>

#include "common/rgb_picture.h"

namespace gtia {

inline constexpr size_t MaxArtworkColours = 32;

// What the choice counts.
struct Flatness {
  size_t pixels = 0;
  size_t colours = 0;     // distinct colours
  size_t flat = 0;        // pixels the same colour as each of their neighbours
  size_t nearlyFlat = 0;  // pixels within 3 levels of each neighbour in every component
};

// The counts of a picture; all zero when it holds fewer bytes than its size says.
Flatness FlatnessOf(const RgbPicture& fitted);

// Whether the counts, or the picture, are those of artwork.
bool LooksFlat(const Flatness& flatness);
bool LooksFlat(const RgbPicture& fitted);

}  // namespace gtia

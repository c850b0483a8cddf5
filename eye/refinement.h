// Refining the pixels for the eye: each pixel in turn takes whichever of its line's colours
// lowers what a person sees as wrong, the sum of
//   the blurred error   the difference in linear light, blurred as the screen and the eye blur
//                       it, squared and summed: by default the quality figure's Gaussian (0.5
//                       pixel across, 1.5 lines down; about round on the screen) with 6/16 of a
//                       rounder one (1.2 pixel across, 1 line down) beside it, which counts
//                       same-coloured pixels side by side on a line as the dashes they are;
//   the own difference  each pixel's CIEDE2000 difference from its own colour, so that no pixel
//                       strays to a hue far from it (no specks in dark areas).
// The two are weighed relative to each other's size in the picture at the start of each pass, so
// one weight suits dark and bright, flat and busy pictures alike.
//
// The change of the blurred error is known without blurring again: with B the blurred error and
// G the blur, raising one pixel's light by d changes the sum of B^2 by
//   -2 d . (G * B)(pixel) + |d|^2 |G|^2,
// so the picture keeps C = G * B and mends it around each pixel that changes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "colour/palette.h"
#include "common/rgb_picture.h"

namespace gtia::eye {

struct RefinementRule {
  // Passes over the whole picture at most. From pass `pairMovesFrom` on, or after a pass that
  // changes nothing, each pixel and the one below it may also take new colours together (lines
  // of at most 16 choices); a pass with those that changes nothing ends the refinement.
  int passes = 4;
  int pairMovesFrom = 2;
  // The own difference's weight against the blurred error, in 1/16, both taken relative to
  // their sums over the picture.
  int32_t ownWeight = 64;
  // The eye's blur in hundredths of a pixel across and of a line down, up to 100 and 166, and
  // the rounder blur with its share in 1/16.
  int32_t sigmaAcross = 50, sigmaDown = 150;
  int32_t roundAcross = 120, roundDown = 100, roundShare = 6;
};

// Line L may take the colours choices[L * lineStride .. L * lineStride + choicesPerLine - 1]
// (palette indices; lineStride 0 gives every line the same); `chosen` holds, per pixel, the
// position of its colour among its line's choices, and is changed in place.
void RefineForTheEye(const RgbPicture& fitted, const Palette& palette, std::span<const uint8_t> choices,
                     int choicesPerLine, size_t lineStride, std::vector<uint8_t>& chosen, const RefinementRule& rule);

}  // namespace gtia::eye

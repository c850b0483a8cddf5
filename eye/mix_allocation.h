// Choosing the registers for a dithered picture: every pixel will be shown as a mix of two of
// its line's colours (or one alone), so a set of colours is as good as the mixes it offers the
// line's pixels. Each pixel colour's cost with a pair of colours is that of the best mix of the
// two: the squared error of the mix's light (what the eye sees from a little way off) plus how
// far each pixel of the mix strays from the pixel's colour (its CIE94 difference: what the eye
// sees up close). A colour is valued for the mixes it makes with the others, not only for the
// pixels it comes nearest to: the extremes that a line's mixes need are kept, and a line's
// colours are not spent on colours that two others mix well.
#pragma once

#include <cstdint>

#include "colour/palette.h"
#include "common/rgb_picture.h"
#include "eye/allocation.h"

namespace gtia::eye {

struct MixRule {
  // The weight of the pixels' own CIE94 difference against the mix's squared error in linear
  // light (white 1), in 1/65536.
  int32_t ownWeight = 128;
};

// Chooses the registers of every line for `picture` (fitted to the display): line 0's nine by
// greedy addition and then swaps while one lowers the cost; each later line the cheapest of no
// change, the best single change and the best second change after each of the best few first.
// With Border::Fixed, register 8 holds one colour on every line and registers 0..7 are chosen
// around it: of the BorderCandidates colours that alone show the most pixels best, the one whose
// allocation costs least.
Allocation AllocateForMixes(const RgbPicture& picture, const Palette& palette, const MixRule& rule,
                            Border border = Border::Changing);

}  // namespace gtia::eye

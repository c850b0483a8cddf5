/*
 * Slices a fitted picture in three stages: refuse unusable input, choose the register colours of
 * every line, then give each pixel one of its line's nine. The dither setting picks the method in
 * both later stages, and the two must agree, because colours chosen for mixing serve a pattern or
 * diffusion while colours chosen for plain error serve the nearest match. The allocation's line
 * colours link the stages: the pixel step looks colours up there, while the result carries the
 * same colours as initial registers and changes.
 */
#include "eye/eye_slicer.h"

#include <string>

#include "eye/allocation.h"
#include "eye/census.h"
#include "eye/diffusion.h"
#include "eye/mix_allocation.h"
#include "eye/ordered.h"
#include "eye/refinement.h"

namespace gtia::eye {

namespace {

// Each pixel the nearest (squared sRGB distance) of its line's colours, ties to the lower register.
std::vector<uint8_t> NearestWithinLines(const RgbPicture& fitted, const Palette& palette,
                                        std::span<const uint8_t> lineColours) {
  std::vector<uint8_t> registers(static_cast<size_t>(fitted.width) * static_cast<size_t>(fitted.height));
  for (int y = 0; y < fitted.height; ++y) {
    for (int x = 0; x < fitted.width; ++x) {
      const uint8_t* pixel = fitted.Pixel(x, y);
      // Colour starts with blue and the picture's pixels with red, hence the reversed order.
      const Colour colour{pixel[2], pixel[1], pixel[0]};
      int32_t bestDistance = INT32_MAX;
      uint8_t best = 0;
      for (uint8_t r = 0; r < 9; ++r) {
        const int32_t distance = SquaredDistance(colour, palette.entries[lineColours[static_cast<size_t>(y) * 9 + r]]);
        // Strictly less, so when two registers hold the same or equally near colours the lower
        // number stays.
        if (distance < bestDistance) bestDistance = distance, best = r;
      }
      registers[static_cast<size_t>(y) * static_cast<size_t>(fitted.width) + static_cast<size_t>(x)] = best;
    }
  }
  return registers;
}

}  // namespace

Result<SlicedPicture> SliceForTheEye(const RgbPicture& fitted, const Palette& palette, const EyeSettings& settings,
                                     const EyeTuning& tuning) {
  if (const Status size = CheckDisplaySize(fitted.width, fitted.height); !size) {
    return Fail("a picture of " + std::to_string(fitted.width) + " x " + std::to_string(fitted.height) +
                " cannot be sliced: " + size.error().reason);
  }
  // The later steps read pixels by position without looking at the buffer's length, so a short
  // buffer has to be refused here.
  if (fitted.rgb.size() != 3 * static_cast<size_t>(fitted.width) * static_cast<size_t>(fitted.height)) {
    return Fail("a picture of " + std::to_string(fitted.width) + " x " + std::to_string(fitted.height) +
                " cannot be sliced: it holds " + std::to_string(fitted.rgb.size()) +
                " bytes of colour, not 3 for each pixel");
  }
  // Both ends of a range are allowed: for 2..128, 2 and 128 pass while 1 and 129 do not.
  const auto outside = [](int64_t value, int64_t low, int64_t high) { return value < low || value > high; };
  bool lookaheadOutside = false;
  for (const int32_t weight : tuning.lookaheadWeights) lookaheadOutside = lookaheadOutside || outside(weight, 0, 256);
  // The whole tuning is checked whatever the dither, so a bad blur value refuses even a picture
  // that will not be refined. The ranges are repeated in the message below and must be changed
  // together with it.
  if (outside(tuning.pairCandidates, 2, PaletteSize) || lookaheadOutside ||
      outside(tuning.allocationOwnWeight, 0, 1 << 20) || outside(tuning.ownWeight, 0, 4096) ||
      outside(tuning.refinementPasses, 0, 100) || outside(tuning.blurAcross, 10, 100) ||
      outside(tuning.blurDown, 10, 166) || outside(tuning.roundAcross, 10, 120) ||
      outside(tuning.roundDown, 10, 166) || outside(tuning.roundShare, 0, 16))
    return Fail("the eye slicer's settings are outside their ranges (pair candidates 2..128, look-ahead weights "
                "0..256, allocation own weight 0..1048576, own weight 0..4096, passes 0..100, blur 10..100 "
                "across and 10..166 down, rounder blur 10..120 across and 10..166 down, its share 0..16)");
  // Components are wider than a byte, and diffusion casts them to one: 256 would turn into 0 there
  // and give a wrong light without any error.
  for (const Colour& colour : palette.entries) {
    if (colour.red < 0 || colour.red > 255 || colour.green < 0 || colour.green > 255 || colour.blue < 0 ||
        colour.blue > 255)
      return Fail("the palette has a colour component outside 0..255");
  }

  // Without dithering the registers are chosen for the picture's own colours and the plain
  // error; with it, for the mixes of two colours that will show each pixel colour (Ordered's
  // fixed pattern is coarser than diffusion's, so its pixels' own differences count twice).
  Allocation allocation;
  if (settings.dither == Dither::None) {
    AllocationRule allocationRule;
    allocationRule.pairCandidates = tuning.pairCandidates;
    allocationRule.lookaheadWeights = tuning.lookaheadWeights;
    allocation = AllocateRegisters(CensusOfColours(fitted, palette), allocationRule, settings.border);
  } else {
    MixRule mixRule;
    // The default of 128 becomes 256 for Ordered; the largest allowed weight, 1048576, doubles to
    // 2097152, well within 32 bits.
    mixRule.ownWeight = settings.dither == Dither::Ordered ? 2 * tuning.allocationOwnWeight
                                                              : tuning.allocationOwnWeight;
    allocation = AllocateForMixes(fitted, palette, mixRule, settings.border);
  }

  SlicedPicture sliced;
  sliced.width = fitted.width;
  sliced.height = fitted.height;
  sliced.initialColours = allocation.initialColours;
  // The changes are moved out, but lineColours stays in the allocation because each pixel step
  // below still needs it.
  sliced.changes = std::move(allocation.changes);
  switch (settings.dither) {
    case Dither::None:
      // Uses the same squared sRGB distance as the census costs, so the pixels are matched by the
      // measure the registers were chosen for.
      sliced.registers = NearestWithinLines(fitted, palette, allocation.lineColours);
      break;
    case Dither::Ordered:
      sliced.registers = OrderedWithinLines(fitted, palette, allocation.lineColours);
      break;
    case Dither::Default:
    case Dither::Diffuse: {
      // Diffusion within each line's colours is the start; the refinement then settles every
      // pixel for the eye.
      DiffusionRule rule;
      rule.kernel = {4, 2, 8, 2};
      // Half of the rule's default of 16: of each error 4/16 goes along the line and 6/16 to the
      // next line, and the other 6/16 is dropped.
      rule.nextLineShare = 8;
      // The first 9 is the choices per line and the second the stride, so line L reads its colours
      // from 9 L. A position within those nine is the register number itself, so the result needs
      // no translation.
      sliced.registers = DiffuseWithinChoices(fitted, palette, allocation.lineColours, 9, 9, rule);
      RefinementRule refinement;
      refinement.passes = tuning.refinementPasses;
      refinement.ownWeight = tuning.ownWeight;
      refinement.sigmaAcross = tuning.blurAcross;
      refinement.sigmaDown = tuning.blurDown;
      refinement.roundAcross = tuning.roundAcross;
      refinement.roundDown = tuning.roundDown;
      refinement.roundShare = tuning.roundShare;
      // Has to follow the diffusion, whose registers it takes as its start, and must be given the
      // same line colours, or the register numbers would mean other colours.
      RefineForTheEye(fitted, palette, allocation.lineColours, 9, 9, sliced.registers, refinement);
      break;
    }
  }
  return sliced;
}

}  // namespace gtia::eye

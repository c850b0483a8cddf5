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
      const Colour colour{pixel[2], pixel[1], pixel[0]};
      int32_t bestDistance = INT32_MAX;
      uint8_t best = 0;
      for (uint8_t r = 0; r < 9; ++r) {
        const int32_t distance = SquaredDistance(colour, palette.entries[lineColours[static_cast<size_t>(y) * 9 + r]]);
        if (distance < bestDistance) bestDistance = distance, best = r;
      }
      registers[static_cast<size_t>(y) * static_cast<size_t>(fitted.width) + static_cast<size_t>(x)] = best;
    }
  }
  return registers;
}

}  // namespace

Result<SlicedPicture> SliceForTheEye(const RgbPicture& fitted, const Palette& palette, const EyeSettings& settings) {
  if (fitted.width < 2 || fitted.width > MaxDisplayWidth || fitted.width % 2 != 0 || fitted.height < 1 ||
      fitted.height > MaxDisplayHeight ||
      fitted.rgb.size() != 3 * static_cast<size_t>(fitted.width) * static_cast<size_t>(fitted.height)) {
    return Fail("a picture of " + std::to_string(fitted.width) + " x " + std::to_string(fitted.height) +
                " cannot be sliced: the display shows an even width of 2.." + std::to_string(MaxDisplayWidth) +
                " pixels and 1.." + std::to_string(MaxDisplayHeight) + " lines");
  }
  const auto outside = [](int64_t value, int64_t low, int64_t high) { return value < low || value > high; };
  bool lookaheadOutside = false;
  for (const int32_t weight : settings.lookaheadWeights) lookaheadOutside = lookaheadOutside || outside(weight, 0, 256);
  if (outside(settings.pairCandidates, 2, PaletteSize) || lookaheadOutside ||
      outside(settings.allocationOwnWeight, 0, 1 << 20) || outside(settings.ownWeight, 0, 4096) ||
      outside(settings.refinementPasses, 0, 100) || outside(settings.blurAcross, 10, 100) ||
      outside(settings.blurDown, 10, 166) || outside(settings.roundAcross, 10, 120) ||
      outside(settings.roundDown, 10, 166) || outside(settings.roundShare, 0, 16))
    return Fail("the eye slicer's settings are outside their ranges (pair candidates 2..128, look-ahead weights "
                "0..256, allocation own weight 0..1048576, own weight 0..4096, passes 0..100, blur 10..100 "
                "across and 10..166 down, rounder blur 10..120 across and 10..166 down, its share 0..16)");
  for (const Colour& colour : palette.entries) {
    if (colour.red < 0 || colour.red > 255 || colour.green < 0 || colour.green > 255 || colour.blue < 0 ||
        colour.blue > 255)
      return Fail("the palette has a colour component outside 0..255");
  }

  // Without dithering the registers are chosen for the picture's own colours and the plain
  // error; with it, for the mixes of two colours that will show each pixel colour (Ordered's
  // fixed pattern is coarser than diffusion's, so its pixels' own differences count twice).
  Allocation allocation;
  if (settings.dither == EyeDither::None) {
    AllocationRule allocationRule;
    allocationRule.pairCandidates = settings.pairCandidates;
    allocationRule.lookaheadWeights = settings.lookaheadWeights;
    allocation = AllocateRegisters(CensusOfColours(fitted, palette), allocationRule);
  } else {
    MixRule mixRule;
    mixRule.ownWeight = settings.dither == EyeDither::Ordered ? 2 * settings.allocationOwnWeight
                                                              : settings.allocationOwnWeight;
    allocation = AllocateForMixes(fitted, palette, mixRule);
  }

  SlicedPicture sliced;
  sliced.width = fitted.width;
  sliced.height = fitted.height;
  sliced.initialColours = allocation.initialColours;
  sliced.changes = std::move(allocation.changes);
  switch (settings.dither) {
    case EyeDither::None:
      sliced.registers = NearestWithinLines(fitted, palette, allocation.lineColours);
      break;
    case EyeDither::Ordered:
      sliced.registers = OrderedWithinLines(fitted, palette, allocation.lineColours);
      break;
    case EyeDither::Diffuse: {
      // Diffusion within each line's colours is the start; the refinement then settles every
      // pixel for the eye.
      DiffusionRule rule;
      rule.kernel = {4, 2, 8, 2};
      rule.nextLineShare = 8;
      sliced.registers = DiffuseWithinChoices(fitted, palette, allocation.lineColours, 9, 9, rule);
      RefinementRule refinement;
      refinement.passes = settings.refinementPasses;
      refinement.ownWeight = settings.ownWeight;
      refinement.sigmaAcross = settings.blurAcross;
      refinement.sigmaDown = settings.blurDown;
      refinement.roundAcross = settings.roundAcross;
      refinement.roundDown = settings.roundDown;
      refinement.roundShare = settings.roundShare;
      RefineForTheEye(fitted, palette, allocation.lineColours, 9, 9, sliced.registers, refinement);
      break;
    }
  }
  return sliced;
}

}  // namespace gtia::eye

// Picture adjustments: the fitted picture's tones and colours moved before it is sliced, so that a
// dark photograph shows more than the palette's darkest colour.
//
// Every component value v below is an sRGB byte over 255 (0..1), and a pixel's luma is
// Y = 0.299 R + 0.587 G + 0.114 B of its sRGB values. The tone steps work in the sRGB encoding
// (as a picture editor's levels and curves do), in this order:
//   1. levels auto, on each pixel: Y' = PL + (Y - L) k with k = (PH - PL) / (H - L), and each
//      component C <- Y' + (C - Y) min(k, 1), clamped to 0..1 and rounded to a byte. L and H are
//      the luma of the picture's pixel at the darkest 0.5% and at the brightest 0.5% (the pixels
//      ranked by luma, ranks floor(N / 200) and N - 1 - floor(N / 200) of N, counted from 0);
//      PL and PH the luma of the palette's darkest and brightest colour.
//      So the luma range is spread onto the palette's, while the colours' differences from the
//      luma are kept (and shrink with a range that shrinks): a picture of little contrast does
//      not come out garish, and saturation (step 5) is there to strengthen them. Skipped when
//      H <= L (a picture of one luma);
//   the steps 2..4 then on each of red, green and blue alike:
//   2. brightness b (-100..100, 0 neutral), with t = b / 100: v <- v + (1 - v) t when t >= 0,
//      v (1 + t) when t < 0: 100 makes every pixel white, -100 black, nothing is clipped;
//   3. contrast c (-100..100, 0 neutral): v <- 0.5 + (v - 0.5) (100 + c) / (100 - c), clamped to
//      0..1: 50 makes the slope 3, -50 a third, -100 every pixel mid-grey; 100 is a threshold at
//      0.5 (below it 0, above it 1, 0.5 stays);
//   4. gamma g (0.1..10, 1 neutral): v <- v^(1 / g): above 1 lifts the mid-tones, below 1 darkens
//      them; black and white stay;
//   and the result is the byte floor(255 v + 0.5). Then, in linear light (colour/linear_light.h),
//   5. saturation s (0..200 percent, 100 neutral, taken to the nearest whole percent): each
//      component C <- Y + (C - Y) s / 100 (rounded towards zero), where
//      Y = 0.2126 R + 0.7152 G + 0.0722 B is the pixel's luminance (in integers: 13933, 46871 and
//      4732 of 65536, rounded down), clamped to 0..LinearWhite and taken back to the sRGB byte
//      whose linear light is nearest (the lower on a tie): 0 is grey of the same luminance.
//
// Steps 2..4 make one table of 256 bytes, so a pixel costs a look-up. The power of step 4 is
// PortableExp(PortableLog(v) / g) (colour/colour_difference.h) and everything else is + - * / on
// doubles or integers, so the same picture and settings give the same bytes on every build and
// compiler (contraction is off for this library). Neutral settings leave the picture as it is
// and cost nothing.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "colour/palette.h"
#include "common/result.h"
#include "common/rgb_picture.h"

namespace gtia {

// The palette's own adjustments (colour/palette_model.h) are gtia::Adjustments; these are the
// picture's.
struct PictureAdjustments {
  bool levelsAuto = false;  // the picture's luma range onto the palette's (step 1)
  double brightness = 0;    // -100..100
  double contrast = 0;      // -100..100
  double gamma = 1;         // 0.1..10
  double saturation = 100;  // 0..200 percent
};

// Each numeric adjustment's name, range and neutral value, for command lines and their help.
struct PictureAdjustmentRange {
  const char* name;  // "brightness", as an option would be named
  double PictureAdjustments::*field;
  double minimum, maximum, neutral;
  const char* meaning;  // one line of help
};
std::span<const PictureAdjustmentRange> PictureAdjustmentRanges();

// Refuses a value outside its range or not a number, naming the adjustment and its range.
Status CheckPictureAdjustments(const PictureAdjustments& adjustments);

// Whether the adjustments leave every picture as it is.
bool IsNeutral(const PictureAdjustments& adjustments);

// Applies the steps above to `picture` in place. A value outside its range is taken as the
// nearest end of the range, and one that is not a number as neutral, so the call never fails;
// check the values first to refuse them. `palette` gives the luma range of levels auto.
void AdjustPicture(RgbPicture& picture, const PictureAdjustments& adjustments, const Palette& palette);

// What to tell the user of a picture whose tones the palette cannot show: when more than half
// of its pixels have a luma below that of the palette's darkest colour (or above its
// brightest), unless half of those pixels or more have one luma (rounded to a whole byte): a
// black border or background is no shadow to lift.
// "most of the picture (87%) is darker than the palette's darkest colour; --levels auto lifts it"
std::optional<std::string> ExposureWarning(const RgbPicture& picture, const Palette& palette);

}  // namespace gtia

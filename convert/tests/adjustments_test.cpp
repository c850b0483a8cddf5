/*
 * Tests the picture adjustments against formulas written out independently, against pinned bytes
 * and at the edges of their ranges, and tests the warning for pictures mostly outside the
 * palette's brightness. The pictures are computed from coordinates or a fixed seed, so each run
 * sees the same input. The helpers supply the palette, its luma range, the sample pictures and a
 * hash; the levels and warning tests derive their expected values from the palette's range instead
 * of fixed numbers.
 */
#include "convert/adjustments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "colour/linear_light.h"
#include "colour/palette_file.h"
#include "colour/palette_model.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

using testing::MakePicture;

// Built on the first call and shared by the tests after that.
const Palette& NtscPalette() {
  static const Palette palette = PaletteOfFile(MeasuredNtscPalette());
  return palette;
}

// The weights add up to 1, so a grey's luma is its own value, and adding the same amount to all
// three components moves the luma by that amount.
double Luma(double red, double green, double blue) { return 0.299 * red + 0.587 * green + 0.114 * blue; }

// The palette's darkest and brightest luma, 0..255.
std::pair<double, double> PaletteLumaRange(const Palette& palette) {
  // Each bound starts at the opposite end, so the first entry replaces both.
  double low = 255, high = 0;
  for (const Colour& c : palette.entries) {
    low = std::min(low, Luma(c.red, c.green, c.blue));
    high = std::max(high, Luma(c.red, c.green, c.blue));
  }
  return {low, high};
}

// The generator's sequence is fixed by the C++ standard, and the values in a braced list are
// evaluated left to right, so a seed gives the same bytes on every platform. The pinned hash below
// depends on that.
RgbPicture RandomPicture(int width, int height, uint32_t seed) {
  std::mt19937 random(seed);
  return MakePicture(width, height, [&](int, int) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                  static_cast<uint8_t>(random())};
  });
}

// Every grey 0..255 and a few colours, one a pixel.
RgbPicture GreysAndColours() {
  // 320 pixels: the first 256 are the greys, the other 64 the colours. The pixel with k = 7, for
  // instance, is 3, 125, 164.
  return MakePicture(16, 20, [](int x, int y) {
    const int i = y * 16 + x;
    if (i < 256) return std::array<uint8_t, 3>{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
    const int k = i - 256;
    return std::array<uint8_t, 3>{static_cast<uint8_t>(k * 37 % 256), static_cast<uint8_t>(k * 91 % 256),
                                  static_cast<uint8_t>(255 - k * 13 % 256)};
  });
}

// The 64-bit product wraps by design. Each byte is mixed into the hash so far, so the order of the
// bytes matters as well as their values.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 14695981039346656037u;
  for (const uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211u;
  return hash;
}

TEST(PictureAdjustments, NeutralSettingsLeaveThePictureAsItIs) {
  const RgbPicture original = RandomPicture(64, 48, 3);
  PictureAdjustments spelt;
  // Negative zero equals zero but has different bits, so a neutral test that compared bits would
  // fail here.
  spelt.brightness = -0.0;
  spelt.gamma = 1.0;
  for (const PictureAdjustments& neutral : {PictureAdjustments{}, spelt}) {
    EXPECT_TRUE(IsNeutral(neutral));
    RgbPicture picture = original;
    AdjustPicture(picture, neutral, NtscPalette());
    EXPECT_EQ(picture.rgb, original.rgb);
  }
  PictureAdjustments levels;
  levels.levelsAuto = true;
  EXPECT_FALSE(IsNeutral(levels));

  // Nothing to adjust, or a part of a pixel after the last: no fault, the part left alone.
  PictureAdjustments every;
  every.levelsAuto = true;
  every.gamma = 2;
  every.saturation = 50;
  RgbPicture empty;
  AdjustPicture(empty, every, NtscPalette());
  EXPECT_TRUE(empty.rgb.empty());
  // Two whole pixels and a seventh byte that belongs to neither.
  RgbPicture ragged{2, 1, {10, 20, 30, 40, 50, 60, 77}};
  AdjustPicture(ragged, every, NtscPalette());
  EXPECT_EQ(ragged.rgb.size(), 7u);
  EXPECT_EQ(ragged.rgb[6], 77);
}

// Steps 2..4 against the header's formulas written with the mathematics library: every grey and
// a few colours, each component within one level (the portable power may round the other way).
TEST(PictureAdjustments, ToneStepsFollowTheirFormulas) {
  struct Case {
    const char* name;
    double brightness, contrast, gamma;
  };
  const Case cases[] = {
      {"brighter", 40, 0, 1},   {"darker", -60, 0, 1},         {"more contrast", 0, 50, 1},
      {"less contrast", 0, -50, 1}, {"threshold", 0, 100, 1},  {"all grey", 0, -100, 1},
      {"gamma up", 0, 0, 2.2},  {"gamma down", 0, 0, 0.45},    {"all three", 20, 30, 1.8},
      {"white", 100, 0, 1},     {"black", -100, 0, 0.1},
  };
  for (const Case& test : cases) {
    // The steps run in the order brightness, contrast, gamma, and a different order would give
    // other values. With contrast 50 alone, byte 102 is 0.4; the slope is 150 / 50 = 3, so it
    // becomes 0.5 - 0.1 * 3 = 0.2, which is byte 51.
    const auto expected = [&](uint8_t byte) {
      double v = byte / 255.0;
      // Positive brightness moves a value towards white, negative scales it towards black: 0.5
      // becomes 0.7 at 40 and 0.2 at -60. Neither leaves 0..1.
      const double t = test.brightness / 100;
      v = t >= 0 ? v + (1 - v) * t : v * (1 + t);
      // At 100 the slope's divisor would be zero, so the limit is written out as a threshold at
      // the middle. At -100 the slope is 0 and every value becomes 0.5, byte 128. The clamp also
      // keeps a negative base away from the power below.
      v = test.contrast >= 100 ? (v < 0.5 ? 0 : v > 0.5 ? 1 : 0.5)
                               : std::clamp(0.5 + (v - 0.5) * (100 + test.contrast) / (100 - test.contrast), 0.0, 1.0);
      v = std::pow(v, 1 / test.gamma);
      return static_cast<int>(std::floor(255 * v + 0.5));
    };
    const RgbPicture original = GreysAndColours();
    RgbPicture picture = original;
    PictureAdjustments adjustments;
    adjustments.brightness = test.brightness;
    adjustments.contrast = test.contrast;
    adjustments.gamma = test.gamma;
    AdjustPicture(picture, adjustments, NtscPalette());
    for (size_t i = 0; i < picture.rgb.size(); ++i) {
      ASSERT_NEAR(picture.rgb[i], expected(original.rgb[i]), 1) << test.name << ", value " << int{original.rgb[i]};
    }
  }
}

TEST(PictureAdjustments, SaturationScalesEachColourFromItsLuminanceInLinearLight) {
  const RgbPicture original = GreysAndColours();
  const auto luminance = [](const uint8_t* p) {
    return 0.2126 * LinearOfSrgb(p[0]) + 0.7152 * LinearOfSrgb(p[1]) + 0.0722 * LinearOfSrgb(p[2]);
  };
  // 0 leaves only grey, 40 shrinks the distance from the luminance, and 200 doubles it, which can
  // push a component out of range; hence the clamp on the expected value.
  for (const double saturation : {0.0, 40.0, 200.0}) {
    RgbPicture picture = original;
    PictureAdjustments adjustments;
    adjustments.saturation = saturation;
    AdjustPicture(picture, adjustments, NtscPalette());
    for (size_t i = 0; i < picture.rgb.size(); i += 3) {
      const uint8_t* before = &original.rgb[i];
      const uint8_t* after = &picture.rgb[i];
      const double y = luminance(before);
      for (size_t k = 0; k < 3; ++k) {
        const double wanted = std::clamp(y + (LinearOfSrgb(before[k]) - y) * saturation / 100, 0.0, 65535.0);
        // Within a byte's step of light either side.
        const uint8_t lower = after[k] == 0 ? 0 : static_cast<uint8_t>(after[k] - 1);
        // Without the checks for 0 and 255 the neighbouring byte would wrap round. At those ends
        // the byte itself serves as the bound, which still works because the expected light is
        // clamped to the full range.
        const uint8_t upper = after[k] == 255 ? 255 : static_cast<uint8_t>(after[k] + 1);
        ASSERT_GE(wanted, LinearOfSrgb(lower) - 2) << saturation << " at " << i;
        ASSERT_LE(wanted, LinearOfSrgb(upper) + 2) << saturation << " at " << i;
      }
      // Checked exactly, since the bounds above would let the three components of a grey differ by
      // a step.
      if (saturation == 0) {
        EXPECT_EQ(after[0], after[1]);
        EXPECT_EQ(after[1], after[2]);
      }
    }
  }
}

// A dark picture, 0.3% of it black and 0.3% white: the ramp between, not the outliers, is
// spread over the palette's lumas.
TEST(PictureAdjustments, LevelsAutoMapsTheDarkestAndBrightestHalfPercentOntoThePalette) {
  const int width = 100, height = 100, pixels = width * height;
  // The values never fall as i grows, so a pixel's index is also its rank. The ramp runs from 10
  // at pixel 30 to 60 at pixel 9969.
  const auto grey = [&](int i) { return i < 30 ? 0 : i >= pixels - 30 ? 255 : 10 + 50 * (i - 30) / (pixels - 61); };
  RgbPicture picture = MakePicture(width, height, [&](int x, int y) {
    const auto v = static_cast<uint8_t>(grey(y * width + x));
    return std::array<uint8_t, 3>{v, v, v};
  });
  PictureAdjustments adjustments;
  adjustments.levelsAuto = true;
  AdjustPicture(picture, adjustments, NtscPalette());
  const auto [paletteLow, paletteHigh] = PaletteLumaRange(NtscPalette());
  // Ranks 50 and N - 51 are the ramp's ends; every grey of the ramp lies on the line between.
  const double low = grey(50), high = grey(pixels - 51);
  for (int i = 30; i < pixels - 30; ++i) {
    const double expected = paletteLow + (grey(i) - low) * (paletteHigh - paletteLow) / (high - low);
    // Half a level is what rounding to the nearest byte can cost, so no other error is allowed.
    ASSERT_NEAR(picture.rgb[3 * static_cast<size_t>(i)], std::clamp(expected, 0.0, 255.0), 0.5) << i;
  }
  // The outliers stay beyond the palette's range, in order.
  EXPECT_LT(picture.rgb[0], picture.rgb[3 * 30]);
  EXPECT_GT(picture.rgb[3 * (pixels - 1)], picture.rgb[3 * (pixels - 31)]);

  // A coloured picture of little contrast: its lumas spread, its colours' differences from the
  // luma kept, not blown out with the contrast.
  const RgbPicture dull = MakePicture(60, 10, [](int x, int) {
    // Red climbs from 100 to 119 while blue falls from 104 to 97, so the luma runs only from about
    // 98 to 103. Each column holds 10 of the 600 pixels, more than the 3 that make half a percent,
    // so columns 0 and 59 set the two ends.
    return std::array<uint8_t, 3>{static_cast<uint8_t>(100 + x / 3), 96, static_cast<uint8_t>(104 - x / 8)};
  });
  RgbPicture spread = dull;
  AdjustPicture(spread, adjustments, NtscPalette());
  const auto lumaOf = [](const uint8_t* p) { return Luma(p[0], p[1], p[2]); };
  EXPECT_NEAR(lumaOf(spread.Pixel(0, 0)), paletteLow, 1.5);
  EXPECT_NEAR(lumaOf(spread.Pixel(59, 0)), paletteHigh, 1.5);
  for (int x = 0; x < 60; ++x) {
    const uint8_t* p = spread.Pixel(x, 0);
    // A clipped component also shifts the pixel's luma, which would spoil the differences of the
    // other two, so the whole pixel is skipped.
    if (std::max({p[0], p[1], p[2]}) == 255 || std::min({p[0], p[1], p[2]}) == 0) continue;  // clipped
    for (size_t k = 0; k < 3; ++k) {
      // Moving all three components by the same amount keeps each one's distance from the luma.
      // Scaling them by the contrast would multiply that distance and fail here.
      const double before = dull.Pixel(x, 0)[k] - lumaOf(dull.Pixel(x, 0));
      const double after = spread.Pixel(x, 0)[k] - lumaOf(spread.Pixel(x, 0));
      ASSERT_NEAR(after, before, 1.5) << x << ", " << k;
    }
  }

  // A picture of one luma has no range to spread.
  RgbPicture flat = MakePicture(8, 8, [](int, int) { return std::array<uint8_t, 3>{20, 30, 40}; });
  // Its darkest and brightest lumas are equal, so the stretch would have to divide by zero; the
  // picture must come back unchanged.
  const RgbPicture flatBefore = flat;
  AdjustPicture(flat, adjustments, NtscPalette());
  EXPECT_EQ(flat.rgb, flatBefore.rgb);
}

TEST(PictureAdjustments, ValuesOutsideTheirRangesAreRefusedByNameAndClampedWhenApplied) {
  struct Case {
    // A pointer to the member lets one loop set a different field in each case.
    double PictureAdjustments::*field;
    double value, clamped;
    const char* message;
  };
  const Case cases[] = {
      {&PictureAdjustments::brightness, 150, 100, "brightness 150 is outside -100..100"},
      {&PictureAdjustments::contrast, -101, -100, "contrast -101 is outside -100..100"},
      {&PictureAdjustments::gamma, 0.05, 0.1, "gamma 0.05 is outside 0.1..10"},
      {&PictureAdjustments::saturation, 250, 200, "saturation 250 is outside 0..200"},
      {&PictureAdjustments::gamma, std::nan(""), 1, "gamma nan is outside 0.1..10"},
  };
  // Each value outside its range must act like the nearest end of it. NaN has no nearest end and
  // is expected to act as gamma 1, which changes nothing.
  for (const Case& test : cases) {
    PictureAdjustments outside, inside;
    outside.*test.field = test.value;
    inside.*test.field = test.clamped;
    const Status checked = CheckPictureAdjustments(outside);
    ASSERT_FALSE(checked) << test.message;
    EXPECT_EQ(checked.error().reason, test.message);
    // The clamped values include the ends themselves, so this also shows that the ranges include
    // their ends.
    EXPECT_TRUE(CheckPictureAdjustments(inside));
    RgbPicture a = GreysAndColours(), b = GreysAndColours();
    AdjustPicture(a, outside, NtscPalette());
    AdjustPicture(b, inside, NtscPalette());
    EXPECT_EQ(a.rgb, b.rgb) << test.message;
  }
  EXPECT_EQ(PictureAdjustmentRanges().size(), 4u);
}

// The bytes every build must give (a native one and the browser page's alike): a change here
// is a change of what users get.
TEST(PictureAdjustments, EveryStepTogetherGivesPinnedBytes) {
  RgbPicture picture = RandomPicture(40, 30, 11);
  PictureAdjustments adjustments;
  adjustments.levelsAuto = true;
  adjustments.brightness = 12.5;
  adjustments.contrast = -20;
  adjustments.gamma = 1.7;
  adjustments.saturation = 130;
  AdjustPicture(picture, adjustments, NtscPalette());
  // The hash shows only that some byte changed, not which step changed it; the formula tests above
  // help to narrow that down.
  EXPECT_EQ(Fnv1a(picture.rgb), 8129319154563018590u);
}

TEST(ExposureWarning, NamesLevelsAutoForAPictureMostlyBeyondThePalette) {
  // Dark: 90% of the pixels in the shadows below the palette's darkest luma, in many tones.
  const auto [paletteLow, paletteHigh] = PaletteLumaRange(NtscPalette());
  // The remainder below is less than darkTop, so each dark grey stays under the palette's darkest
  // luma. Nine of the ten rows are dark, which is the 90% in the message.
  const int darkTop = static_cast<int>(paletteLow) - 1;
  const RgbPicture dark = MakePicture(20, 10, [&](int x, int y) {
    const auto v = static_cast<uint8_t>(y < 9 ? (x * 7 + y * 3) % darkTop : 200);
    return std::array<uint8_t, 3>{v, v, v};
  });
  EXPECT_EQ(ExposureWarning(dark, NtscPalette()),
            "most of the picture (90%) is darker than the palette's darkest colour; --levels auto lifts it");

  // Rounding up and adding 1 puts even the lowest of these greys above the palette's brightest
  // luma, and the remainder keeps the highest at 254. Six of the ten rows give the 60%.
  const int brightBottom = static_cast<int>(std::ceil(paletteHigh)) + 1;
  // Below 250 at least six different bright greys remain.
  ASSERT_LT(brightBottom, 250) << "the palette's brightest is near white: no bright test";
  const RgbPicture bright = MakePicture(20, 10, [&](int x, int y) {
    const auto v = static_cast<uint8_t>(y < 6 ? brightBottom + (x + y) % (255 - brightBottom) : 100);
    return std::array<uint8_t, 3>{v, v, v};
  });
  EXPECT_EQ(ExposureWarning(bright, NtscPalette()),
            "most of the picture (60%) is brighter than the palette's brightest colour; --levels auto brings it down");

  // A black background, or a picture of the palette's tones, is nothing to warn of.
  const RgbPicture logo = MakePicture(20, 10, [](int x, int y) {
    // The coloured patch is 6 x 3, so 182 of the 200 pixels, 91%, are black. That is a larger dark
    // share than in the picture that does warn, so the share alone must not decide.
    return x > 5 && x < 12 && y > 2 && y < 6 ? std::array<uint8_t, 3>{220, 30, 30} : std::array<uint8_t, 3>{0, 0, 0};
  });
  EXPECT_EQ(ExposureWarning(logo, NtscPalette()), std::nullopt);
  EXPECT_EQ(ExposureWarning(GreysAndColours(), NtscPalette()), std::nullopt);
  EXPECT_EQ(ExposureWarning(RgbPicture{}, NtscPalette()), std::nullopt);

  // Lifted by levels auto, the dark picture warns no more.
  RgbPicture lifted = dark;
  PictureAdjustments levels;
  levels.levelsAuto = true;
  // Follows the advice the warning gives, on the same picture that triggered it.
  AdjustPicture(lifted, levels, NtscPalette());
  EXPECT_EQ(ExposureWarning(lifted, NtscPalette()), std::nullopt);
}

}  // namespace
}  // namespace gtia

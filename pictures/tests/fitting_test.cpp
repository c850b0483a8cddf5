#include "pictures/fitting.h"

#include <gtest/gtest.h>
#include <stb_image_resize.h>

#include <functional>
#include <string>

namespace gtia {
namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255}, White{255, 255, 255}, Black{0, 0, 0};

RgbPicture MakePicture(int width, int height, const std::function<Rgb(int x, int y)>& pixel) {
  RgbPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixel(x, y);
      picture.rgb.insert(picture.rgb.end(), c.begin(), c.end());
    }
  }
  return picture;
}

// Three bands across (or down): red, green, blue.
RgbPicture Bands(int width, int height, bool across) {
  return MakePicture(width, height, [=](int x, int y) {
    const int band = across ? 3 * x / width : 3 * y / height;
    return band == 0 ? Red : band == 1 ? Green : Blue;
  });
}

bool Near(const uint8_t* p, Rgb c) {
  for (size_t i = 0; i < 3; ++i) {
    if (std::abs(p[i] - c[i]) > 2) return false;
  }
  return true;
}

struct Probe {
  int x, y;
  Rgb colour;
};

struct FitCase {
  const char* name;
  RgbPicture source;
  Fit fit;
  std::vector<Probe> probes;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FitsTheDisplay : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitsTheDisplay, ProbesShowTheExpectedPart) {
  const FitCase& c = GetParam();
  const RgbPicture fitted = FitPicture(c.source, FitRequest{80, 192, c.fit, NtscPixelAspect});
  ASSERT_EQ(fitted.width, 80);
  ASSERT_EQ(fitted.height, 192);
  for (const Probe& probe : c.probes) {
    const uint8_t* p = fitted.Pixel(probe.x, probe.y);
    EXPECT_TRUE(Near(p, probe.colour)) << "at " << probe.x << ", " << probe.y << ": " << int{p[0]} << " "
                                       << int{p[1]} << " " << int{p[2]};
  }
}

// The display of 80 x 192 pixels 3.43 times as wide as tall has the shape 1.43 : 1.
INSTANTIATE_TEST_SUITE_P(
    Fits, FitsTheDisplay,
    ::testing::Values(
        // 6 : 1 keeps the middle 0.24 of the width: the green band alone, on every line.
        FitCase{"CropWideKeepsTheMiddle", Bands(1200, 200, true), Fit::Crop,
                {{0, 0, Green}, {79, 0, Green}, {0, 191, Green}, {79, 191, Green}, {40, 96, Green}}},
        // 0.1 : 1 keeps the middle 0.07 of the height.
        FitCase{"CropTallKeepsTheMiddle", Bands(100, 1000, false), Fit::Crop,
                {{0, 0, Green}, {79, 0, Green}, {0, 191, Green}, {79, 191, Green}}},
        // 6 : 1 fills 192 x 1.43 / 6 = 46 lines, 73..118, between black.
        FitCase{"PadWideLeavesBlackAboveAndBelow", MakePicture(1200, 200, [](int, int) { return White; }), Fit::Pad,
                {{40, 72, Black}, {40, 73, White}, {0, 96, White}, {79, 118, White}, {40, 119, Black}, {40, 0, Black}}},
        // 0.5 : 1 fills 80 x 0.5 / 1.43 = 28 columns, 26..53.
        FitCase{"PadTallLeavesBlackAtTheSides", MakePicture(100, 200, [](int, int) { return White; }), Fit::Pad,
                {{25, 96, Black}, {26, 96, White}, {53, 0, White}, {54, 96, Black}}},
        FitCase{"StretchKeepsEverything", Bands(300, 300, true), Fit::Stretch,
                {{2, 0, Red}, {40, 96, Green}, {77, 191, Blue}}}),
    [](const ::testing::TestParamInfo<FitCase>& param) { return std::string(param.param.name); });

TEST(FitPicture, APictureOfTheDisplaySizeIsTakenAsItIs) {
  const RgbPicture source = MakePicture(80, 192, [](int x, int y) {
    return Rgb{static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y)};
  });
  for (const Fit fit : {Fit::Crop, Fit::Pad, Fit::Stretch}) {
    EXPECT_EQ(FitPicture(source, FitRequest{80, 192, fit, NtscPixelAspect}).rgb, source.rgb);
  }
}

// The fit against stb_image_resize, an independent resampler with the same filters in linear
// light over the same regions: they may round differently, by a step or two, and no more.
TEST(FitPicture, AgreesWithAnIndependentResampler) {
  const RgbPicture source = MakePicture(1000, 700, [](int x, int y) {
    const unsigned h = static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u;
    return Rgb{static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
  });
  const RgbPicture small = MakePicture(30, 20, [](int x, int y) {
    return Rgb{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 12), static_cast<uint8_t>((x ^ y) * 8)};
  });
  const struct {
    const char* name;
    const RgbPicture& picture;
    FitRequest request;
  } cases[] = {
      {"ShrinkBoth", source, {160, 257, Fit::Stretch, PalPixelAspect}},
      {"ShrinkCroppedAcross", source, {80, 192, Fit::Crop, 8.0}},
      {"ShrinkCroppedDown", source, {80, 192, Fit::Crop, 1.0}},
      {"GrowBoth", small, {160, 257, Fit::Stretch, PalPixelAspect}},
      {"GrowOneShrinkOther", source, {80, 900, Fit::Stretch, PalPixelAspect}},
  };
  for (const auto& c : cases) {
    const FitRequest& request = c.request;
    const RgbPicture fitted = FitPicture(c.picture, request);
    // The crop's region, centred, as stb's region: a difference is then the resampler's alone.
    const gtia::FitUse use = FitUseOfSize(c.picture.width, c.picture.height, request);
    const auto s0 = static_cast<float>((1 - use.regionWidth / c.picture.width) / 2);
    const auto t0 = static_cast<float>((1 - use.regionHeight / c.picture.height) / 2);
    std::vector<uint8_t> expected(fitted.rgb.size());
    ASSERT_NE(0, stbir_resize_region(c.picture.rgb.data(), c.picture.width, c.picture.height, 3 * c.picture.width,
                                     expected.data(), request.width, request.height, 3 * request.width,
                                     STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                     STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT,
                                     STBIR_COLORSPACE_SRGB, nullptr, s0, t0, 1 - s0, 1 - t0));
    int largest = 0;
    for (size_t i = 0; i < expected.size(); ++i) largest = std::max(largest, std::abs(expected[i] - fitted.rgb[i]));
    EXPECT_LE(largest, 2) << c.name;
  }
}

// Shapes far from the display's: every fit gives a picture; stretched, it is the source's mean.
TEST(FitPicture, ExtremeShapesFit) {
  const RgbPicture tall = MakePicture(1, 2000000, [](int, int y) { return y % 2 == 0 ? White : Green; });
  const RgbPicture wide = MakePicture(300000, 3, [](int x, int) { return x % 2 == 0 ? White : Green; });
  for (const RgbPicture* source : {&tall, &wide}) {
    for (const Fit fit : {Fit::Crop, Fit::Pad, Fit::Stretch}) {
      const RgbPicture fitted = FitPicture(*source, FitRequest{80, 192, fit, NtscPixelAspect});
      ASSERT_EQ(fitted.rgb.size(), 80u * 192 * 3);
      // White and green half and half, in linear light: about 188, 255, 188.
      if (fit == Fit::Stretch) {
        EXPECT_TRUE(Near(fitted.Pixel(40, 96), Rgb{188, 255, 188})) << int{fitted.Pixel(40, 96)[0]};
      }
    }
  }
}

// What the fit uses of a picture, for a decoder that shrinks: the crop's region, the pad's target.
TEST(FitUseOf, IsTheRegionAndItsTarget) {
  const gtia::FitUse crop = FitUseOfSize(4000, 3000, FitRequest{80, 192, Fit::Crop, NtscPixelAspect});
  // 4 : 3 is narrower than the display's 1.43 : 1: the whole width, 2799 of the 3000 lines.
  EXPECT_EQ(crop.regionWidth, 4000);
  EXPECT_NEAR(crop.regionHeight, 3000 * (4000.0 / 3000) / (80 * 3.43 / 192), 0.01);
  EXPECT_EQ(crop.targetWidth, 80);
  const gtia::FitUse pad = FitUseOfSize(1200, 200, FitRequest{80, 192, Fit::Pad, NtscPixelAspect});
  EXPECT_EQ(pad.regionWidth, 1200);
  EXPECT_EQ(pad.targetHeight, 46);
}

}  // namespace
}  // namespace gtia

#include "gtia9/fitting.h"

#include <gtest/gtest.h>
#include <stb_image_resize.h>

#include <functional>
#include <string>

namespace gtia9 {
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
  const RgbPicture fitted = FitPicture(c.source, FitRequest{80, 192, c.fit, NtscPixelAspect, 1});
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
    EXPECT_EQ(FitPicture(source, FitRequest{80, 192, fit, NtscPixelAspect, 1}).rgb, source.rgb);
  }
}

// However many threads share the work, the result is the same, and the bands meet without a seam.
TEST(FitPicture, ThreadsChangeNothing) {
  const RgbPicture source = MakePicture(1000, 700, [](int x, int y) {
    const unsigned h = static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u;
    return Rgb{static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
  });
  for (const Fit fit : {Fit::Crop, Fit::Pad}) {
    const RgbPicture one = FitPicture(source, FitRequest{160, 257, fit, PalPixelAspect, 1});
    const RgbPicture seven = FitPicture(source, FitRequest{160, 257, fit, PalPixelAspect, 7});
    EXPECT_EQ(one.rgb, seven.rgb);
  }
  // Against one resampling of the whole region: the bands' edges are rounded to float, so a
  // component may differ by one, but a seam would differ by far more.
  const RgbPicture banded = FitPicture(source, FitRequest{160, 257, Fit::Stretch, PalPixelAspect, 7});
  std::vector<uint8_t> whole(banded.rgb.size());
  ASSERT_NE(0, stbir_resize_region(source.rgb.data(), 1000, 700, 3000, whole.data(), 160, 257, 480, STBIR_TYPE_UINT8,
                                   3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                                   STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr, 0, 0, 1,
                                   1));
  int largest = 0;
  for (size_t i = 0; i < whole.size(); ++i) largest = std::max(largest, std::abs(whole[i] - banded.rgb[i]));
  EXPECT_LE(largest, 1);
}

}  // namespace
}  // namespace gtia9

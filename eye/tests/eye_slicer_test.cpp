#include "eye/eye_slicer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <functional>
#include <random>
#include <string>

#include "colour/chart.h"
#include "colour/colour_difference.h"
#include "colour/linear_light.h"
#include "formats/display_files.h"
#include "tests/support/test_support.h"

namespace {

using gtia::Palette;
using gtia::RgbPicture;
using gtia::Dither;
using gtia::eye::EyeSettings;
using gtia::eye::SlicedPicture;

const Palette& BundledPalette() {
  static const Palette palette =
      gtia::PaletteFromChart(gtia::testing::ReadFile(gtia::testing::DataFolder() / gtia::PaletteChartName));
  return palette;
}

using gtia::testing::MakePicture;

std::array<uint8_t, 3> PaletteRgb(int index) {
  const gtia::Colour& colour = BundledPalette().entries[static_cast<size_t>(index)];
  return {static_cast<uint8_t>(colour.red), static_cast<uint8_t>(colour.green), static_cast<uint8_t>(colour.blue)};
}

RgbPicture RandomPicture(int width, int height, uint32_t seed) {
  std::mt19937 random(seed);
  return MakePicture(width, height, [&](int, int) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                  static_cast<uint8_t>(random())};
  });
}

// A photograph-like picture: smooth hues with a little noise, in integers only, so that it is
// the same picture on every build.
RgbPicture SmoothPicture(int width, int height) {
  std::mt19937 random(7);
  return MakePicture(width, height, [&](int x, int y) {
    const auto wave = [&](int phase) {
      const int t = (x * 9 + y * 3 + phase) % 512;  // a triangle wave 0..255..0
      const int v = (t < 256 ? t : 511 - t) + static_cast<int>(random() % 9) - 4;
      return static_cast<uint8_t>(std::clamp(v, 0, 255));
    };
    return std::array<uint8_t, 3>{wave(0), wave(170), wave(340)};
  });
}

const Dither AllDithers[] = {Dither::Diffuse, Dither::None, Dither::Ordered};

std::string NameOf(Dither dither) {
  return dither == Dither::Diffuse ? "diffuse" : dither == Dither::None ? "none" : "ordered";
}

const gtia::Border AllBorders[] = {gtia::Border::Changing, gtia::Border::Fixed};

std::string NameOf(gtia::Border border) { return border == gtia::Border::Fixed ? "fixed border" : "changing border"; }

// Slices `picture`, checks the display files and that the display shows exactly what the slicer
// meant: each pixel the colour its register holds on its line after that line's change records.
// A fixed border must hold sliced.pal's colour in register 8 on every line, no record naming it.
SlicedPicture SliceAndCheck(const RgbPicture& picture, Dither dither, gtia::Border border = gtia::Border::Changing) {
  EyeSettings settings;
  settings.dither = dither;
  settings.border = border;
  const auto sliced = gtia::eye::SliceForTheEye(picture, BundledPalette(), settings);
  EXPECT_TRUE(sliced.ok()) << sliced.error().Message();
  if (!sliced) return {};
  const auto files = gtia::eye::EncodeDisplayFiles(*sliced);
  EXPECT_TRUE(files.ok()) << files.error().Message();
  if (!files) return *sliced;
  EXPECT_TRUE(gtia::CheckDisplayFiles(*files).ok());
  EXPECT_EQ(files->width, picture.width);
  EXPECT_EQ(files->height, picture.height);
  const gtia::DecodedPicture decoded = gtia::DecodeDisplayFiles(*files);
  const std::vector<uint8_t> lineColours = gtia::eye::LineColours(*sliced);
  EXPECT_EQ(lineColours.size(), 9 * static_cast<size_t>(picture.height));
  size_t wrong = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x);
      const uint8_t meant = lineColours[static_cast<size_t>(y) * 9 + sliced->registers[at]];
      if (decoded.colourBytes[at] != meant * 2) ++wrong;
    }
  EXPECT_EQ(wrong, 0u) << "pixels the display shows otherwise than meant";
  if (border == gtia::Border::Fixed) {
    EXPECT_TRUE(gtia::BorderStaysFixed(*files));
    size_t moved = 0;
    for (int y = 0; y < picture.height; ++y)
      if (lineColours[static_cast<size_t>(y) * 9 + 8] != sliced->initialColours[8]) ++moved;
    EXPECT_EQ(moved, 0u) << "lines whose register 8 is not line 0's";
  }
  return *sliced;
}

TEST(EyeSlicer, EveryResultIsWhatTheDisplayShows) {
  struct Case {
    const char* name;
    RgbPicture picture;
  };
  const Case cases[] = {
      {"2 x 1", MakePicture(2, 1, [](int x, int) { return PaletteRgb(x == 0 ? 15 : 70); })},
      {"2 x 2 random", RandomPicture(2, 2, 1)},
      {"192 x 257 random", RandomPicture(192, 257, 2)},
      {"80 x 192 smooth", SmoothPicture(80, 192)},
      {"black", MakePicture(40, 30, [](int, int) { return std::array<uint8_t, 3>{0, 0, 0}; })},
      {"white", MakePicture(40, 30, [](int, int) { return std::array<uint8_t, 3>{255, 255, 255}; })},
      {"saturated primaries",
       MakePicture(60, 40, [](int x, int y) {
         const uint8_t on = 255;
         return std::array<uint8_t, 3>{static_cast<uint8_t>((x + y) % 3 == 0 ? on : 0),
                                       static_cast<uint8_t>((x + y) % 3 == 1 ? on : 0),
                                       static_cast<uint8_t>((x / 3) % 2 == 0 ? on : 0)};
       })},
      {"every pixel a new colour", MakePicture(192, 64, [](int x, int y) { return PaletteRgb((x * 5 + y * 11) % 128); })},
  };
  for (const Case& test : cases)
    for (const gtia::Border border : AllBorders)
      for (const Dither dither : AllDithers) {
        SCOPED_TRACE(std::string(test.name) + ", " + NameOf(dither) + ", " + NameOf(border));
        SliceAndCheck(test.picture, dither, border);
      }
}

TEST(EyeSlicer, SameBytesEveryTime) {
  const RgbPicture picture = SmoothPicture(80, 96);
  for (const Dither dither : AllDithers) {
    SCOPED_TRACE(NameOf(dither));
    EyeSettings settings;
    settings.dither = dither;
    const auto first = gtia::eye::EncodeDisplayFiles(*gtia::eye::SliceForTheEye(picture, BundledPalette(), settings));
    const auto second = gtia::eye::EncodeDisplayFiles(*gtia::eye::SliceForTheEye(picture, BundledPalette(), settings));
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->packed, second->packed);
    EXPECT_EQ(first->initial, second->initial);
    EXPECT_EQ(first->changes, second->changes);
  }
}

// The bytes of one picture, fixed: a build that computes any choice differently (another
// processor, compiler or mathematics library) shows here. When the method is changed on
// purpose, the new value is taken from the failure message.
TEST(EyeSlicer, SameBytesOnEveryBuild) {
  const RgbPicture picture = SmoothPicture(80, 64);
  struct Case {
    Dither dither;
    gtia::Border border;
    uint64_t expected;  // FNV-1a over the three files
  };
  const Case cases[] = {
      {Dither::Diffuse, gtia::Border::Changing, 15557518475243689144ull},
      {Dither::None, gtia::Border::Changing, 139273323601417411ull},
      {Dither::Ordered, gtia::Border::Changing, 617893546949370740ull},
      // A fixed border starts every register on one colour: the allocation's held colours repeat.
      {Dither::Diffuse, gtia::Border::Fixed, 18097041645929464366ull},
      {Dither::None, gtia::Border::Fixed, 13517884777307900148ull},
      {Dither::Ordered, gtia::Border::Fixed, 10602506056652714615ull},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(NameOf(test.dither) + ", " + NameOf(test.border));
    EyeSettings settings;
    settings.dither = test.dither;
    settings.border = test.border;
    const auto files = gtia::eye::EncodeDisplayFiles(*gtia::eye::SliceForTheEye(picture, BundledPalette(), settings));
    ASSERT_TRUE(files.ok());
    uint64_t hash = 14695981039346656037ull;
    for (const auto* bytes : {&files->packed, &files->changes})
      for (const uint8_t byte : *bytes) hash = (hash ^ byte) * 1099511628211ull;
    for (const uint8_t byte : files->initial) hash = (hash ^ byte) * 1099511628211ull;
    EXPECT_EQ(hash, test.expected);
  }
}

// Pictures the registers can show exactly: no more than nine colours on line 0 and no more than
// two new ones on each later line; with a fixed border, one of line 0's nine is the most used
// colour and stays, so the eight others hold the rest. Every mode must show them exactly.
TEST(EyeSlicer, PicturesWithinTheLimitsComeOutExact) {
  struct Case {
    const char* name;
    RgbPicture picture;
  };
  const Case cases[] = {
      {"flat", MakePicture(80, 50, [](int, int) { return PaletteRgb(53); })},
      {"nine colours in columns", MakePicture(90, 40, [](int x, int) { return PaletteRgb(3 + 13 * (x / 10)); })},
      // Every line brings two colours no earlier line had, replacing two of the last nine.
      {"two new colours every line", MakePicture(64, 60, [](int x, int y) {
         const int band = x / 8;  // 8 bands: six stay, two are new on every line
         return PaletteRgb(band < 6 ? 8 * band + 1 : (40 + 2 * y + (band - 6)) % 128);
       })},
  };
  for (const Case& test : cases)
    for (const gtia::Border border : AllBorders)
      for (const Dither dither : AllDithers) {
        SCOPED_TRACE(std::string(test.name) + ", " + NameOf(dither) + ", " + NameOf(border));
        const SlicedPicture sliced = SliceAndCheck(test.picture, dither, border);
        const std::vector<uint8_t> lineColours = gtia::eye::LineColours(sliced);
        size_t wrong = 0;
        for (int y = 0; y < test.picture.height; ++y)
          for (int x = 0; x < test.picture.width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(test.picture.width) + static_cast<size_t>(x);
            const std::array<uint8_t, 3> shown = PaletteRgb(lineColours[static_cast<size_t>(y) * 9 + sliced.registers[at]]);
            if (!std::equal(shown.begin(), shown.end(), test.picture.Pixel(x, y))) ++wrong;
          }
        EXPECT_EQ(wrong, 0u);
      }
}

// A fixed border holds the colour that the most pixels are nearest to: here the background
// around a smooth band, which every line shows.
TEST(EyeSlicer, FixedBorderHoldsTheMostUsedColour) {
  const RgbPicture band = SmoothPicture(24, 60);
  const RgbPicture picture = MakePicture(80, 60, [&](int x, int y) {
    if (x < 28 || x >= 52) return PaletteRgb(100);
    const uint8_t* pixel = band.Pixel(x - 28, y);
    return std::array<uint8_t, 3>{pixel[0], pixel[1], pixel[2]};
  });
  for (const Dither dither : AllDithers) {
    SCOPED_TRACE(NameOf(dither));
    EXPECT_EQ(SliceAndCheck(picture, dither, gtia::Border::Fixed).initialColours[8], 100);
  }
}

// More than nine colours on a line: none of them may be shown far off when a near one is held.
TEST(EyeSlicer, WithoutDitherEachPixelTakesTheNearestOfItsLine) {
  const RgbPicture picture = SmoothPicture(120, 40);
  EyeSettings settings;
  settings.dither = Dither::None;
  const auto sliced = gtia::eye::SliceForTheEye(picture, BundledPalette(), settings);
  ASSERT_TRUE(sliced.ok());
  const std::vector<uint8_t> lineColours = gtia::eye::LineColours(*sliced);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* pixel = picture.Pixel(x, y);
      const gtia::Colour colour{pixel[2], pixel[1], pixel[0]};
      int32_t nearest = INT32_MAX;
      for (size_t r = 0; r < 9; ++r)
        nearest = std::min(nearest, gtia::SquaredDistance(colour, BundledPalette().entries[lineColours[9 * static_cast<size_t>(y) + r]]));
      const uint8_t shown = lineColours[9 * static_cast<size_t>(y) + sliced->registers[static_cast<size_t>(y * picture.width + x)]];
      ASSERT_EQ(gtia::SquaredDistance(colour, BundledPalette().entries[shown]), nearest) << x << ", " << y;
    }
}

// A flat colour the palette lacks, midway in light between two palette colours, beside columns
// of six other colours: Diffuse must hold colours that mix to it and show it, on average over
// the area, as its own light. (Ordered may show such a colour unmixed: its pattern of two far
// colours is coarser than the error of the nearer one.)
TEST(EyeSlicer, DitheringShowsAColourThePaletteLacksByItsLight) {
  const auto lightOf = [](int index) {
    const std::array<uint8_t, 3> rgb = PaletteRgb(index);
    return std::array<int32_t, 3>{gtia::LinearOfSrgb(rgb[0]), gtia::LinearOfSrgb(rgb[1]), gtia::LinearOfSrgb(rgb[2])};
  };
  const auto srgbOf = [](int32_t linear) {
    int best = 0;
    for (int v = 1; v < 256; ++v)
      if (std::abs(gtia::LinearOfSrgb(static_cast<uint8_t>(v)) - linear) <
          std::abs(gtia::LinearOfSrgb(static_cast<uint8_t>(best)) - linear))
        best = v;
    return static_cast<uint8_t>(best);
  };
  struct Case {
    const char* name;
    int first, second;  // the palette colours the flat colour lies midway between
  };
  const Case cases[] = {{"orange between salmon and ochre", 20, 12}, {"sky between blue and teal", 65, 74},
                        {"tinted grey between grey and lavender", 4, 61}};
  for (const Case& test : cases) {
    const std::array<int32_t, 3> a = lightOf(test.first), b = lightOf(test.second);
    const std::array<uint8_t, 3> flat = {srgbOf((a[0] + b[0]) / 2), srgbOf((a[1] + b[1]) / 2), srgbOf((a[2] + b[2]) / 2)};
    const RgbPicture picture = MakePicture(80, 48, [&](int x, int) {
      return x < 40 ? flat : PaletteRgb(std::array<int, 6>{1, 34, 50, 83, 99, 117}[static_cast<size_t>((x - 40) / 7 % 6)]);
    });
    SCOPED_TRACE(test.name);
    const SlicedPicture sliced = SliceAndCheck(picture, Dither::Diffuse);
    const std::vector<uint8_t> lineColours = gtia::eye::LineColours(sliced);
    std::array<double, 3> shown{}, wanted{};
    for (int y = 4; y < 44; ++y)
      for (int x = 4; x < 36; ++x) {
        const std::array<int32_t, 3> light =
            lightOf(lineColours[static_cast<size_t>(y) * 9 + sliced.registers[static_cast<size_t>(y * 80 + x)]]);
        for (size_t k = 0; k < 3; ++k) {
          shown[k] += light[k];
          wanted[k] += gtia::LinearOfSrgb(flat[k]);
        }
      }
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(shown[k] / (40 * 32), wanted[k] / (40 * 32), 0.02 * gtia::LinearWhite) << "component " << k;
  }
}

TEST(EyeSlicer, RefusesPicturesTheDisplayCannotShow) {
  const RgbPicture black = MakePicture(80, 10, [](int, int) { return std::array<uint8_t, 3>{}; });
  struct Case {
    const char* name;
    RgbPicture picture;
  };
  RgbPicture short_ = black;
  short_.rgb.pop_back();
  const Case cases[] = {
      {"odd width", MakePicture(79, 10, [](int, int) { return std::array<uint8_t, 3>{}; })},
      {"no lines", RgbPicture{80, 0, {}}},
      {"258 lines", MakePicture(8, 258, [](int, int) { return std::array<uint8_t, 3>{}; })},
      {"194 wide", MakePicture(194, 2, [](int, int) { return std::array<uint8_t, 3>{}; })},
      {"fewer bytes than pixels", short_},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto sliced = gtia::eye::SliceForTheEye(test.picture, BundledPalette(), EyeSettings{});
    ASSERT_FALSE(sliced.ok());
    EXPECT_NE(sliced.error().Message().find("cannot be sliced"), std::string::npos);
  }
}

TEST(EyeSlicer, RefusesTuningOutsideItsRanges) {
  const RgbPicture picture = SmoothPicture(8, 4);
  const std::function<void(gtia::eye::EyeTuning&)> spoils[] = {
      [](gtia::eye::EyeTuning& s) { s.pairCandidates = 1; },  [](gtia::eye::EyeTuning& s) { s.pairCandidates = 129; },
      [](gtia::eye::EyeTuning& s) { s.lookaheadWeights[2] = -1; }, [](gtia::eye::EyeTuning& s) { s.ownWeight = -1; },
      [](gtia::eye::EyeTuning& s) { s.blurAcross = 0; },       [](gtia::eye::EyeTuning& s) { s.blurDown = 167; },
      [](gtia::eye::EyeTuning& s) { s.refinementPasses = -1; }, [](gtia::eye::EyeTuning& s) { s.allocationOwnWeight = -5; },
      [](gtia::eye::EyeTuning& s) { s.roundAcross = 121; },    [](gtia::eye::EyeTuning& s) { s.roundShare = 17; },
  };
  for (const auto& spoil : spoils) {
    gtia::eye::EyeTuning tuning;
    spoil(tuning);
    EXPECT_FALSE(gtia::eye::SliceForTheEye(picture, BundledPalette(), EyeSettings{}, tuning).ok());
  }
}

TEST(EyeSlicer, EncodingRefusesWhatBreaksTheDisplaysRules) {
  SlicedPicture good;
  good.width = 4;
  good.height = 2;
  good.changes = {{{0, 0}, {0, 0}}};
  good.registers.assign(8, 0);
  ASSERT_TRUE(gtia::eye::EncodeDisplayFiles(good).ok());
  struct Case {
    const char* name;
    std::function<void(SlicedPicture&)> spoil;
    const char* file;
  };
  const Case cases[] = {
      {"register 9 in a pixel", [](SlicedPicture& p) { p.registers[5] = 9; }, "sliced.bin"},
      {"register 9 in a record", [](SlicedPicture& p) { p.changes[0].registerNumber[1] = 9; }, "sliced.dli"},
      {"palette index 128 in a record", [](SlicedPicture& p) { p.changes[0].paletteIndex[0] = 128; }, "sliced.dli"},
      {"palette index 128 on line 0", [](SlicedPicture& p) { p.initialColours[8] = 128; }, "sliced.pal"},
      {"a record pair missing", [](SlicedPicture& p) { p.changes.clear(); }, "sliced.dli"},
      {"a pixel missing", [](SlicedPicture& p) { p.registers.pop_back(); }, "sliced.bin"},
      {"odd width", [](SlicedPicture& p) { p.width = 3; }, "sliced.bin"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SlicedPicture picture = good;
    test.spoil(picture);
    const auto files = gtia::eye::EncodeDisplayFiles(picture);
    ASSERT_FALSE(files.ok());
    EXPECT_EQ(files.error().file, test.file);
  }
}

// The records as the display applies them: slot 0, then slot 1, so a fill record after a change
// of register 0 must carry register 0's new colour.
TEST(EyeSlicer, FillRecordsKeepWhatSlotZeroChanged) {
  SlicedPicture picture;
  picture.width = 2;
  picture.height = 2;
  picture.initialColours = {10, 11, 12, 13, 14, 15, 16, 17, 18};
  picture.changes = {{{0, 0}, {40, 40}}};  // register 0 becomes 40, then the fill record
  picture.registers = {0, 1, 0, 1};
  const auto files = gtia::eye::EncodeDisplayFiles(picture);
  ASSERT_TRUE(files.ok());
  const gtia::DecodedPicture decoded = gtia::DecodeDisplayFiles(*files);
  EXPECT_EQ(decoded.colourBytes, (std::vector<uint8_t>{20, 22, 80, 22}));
  const std::vector<uint8_t> lines = gtia::eye::LineColours(picture);
  EXPECT_EQ(lines[9], 40);
}

}  // namespace

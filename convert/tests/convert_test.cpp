// The conversion library on pictures made in memory: no file is read or written here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "colour/palette_model.h"
#include "convert/convert.h"
#include "quantizer/mapping.h"
#include "slicer/slice_picture.h"
#include "tests/support/test_support.h"

namespace {

using gtia::Conversion;
using gtia::ConvertSettings;
using gtia::Dither;
using gtia::RgbPicture;
using gtia::SlicerName;

// Built at the first call and kept for the whole run, so the tests share one palette object and
// the returned reference stays valid.
const gtia::Palette& NtscPalette() {
  static const gtia::Palette palette = gtia::PaletteOfFile(gtia::MeasuredNtscPalette());
  return palette;
}

// A smooth photograph-like picture with an edge, of any size.
RgbPicture Scene(int width, int height) {
  return gtia::testing::MakePicture(width, height, [&](int x, int y) {
    // Adds 90 to blue in the right third: at width 150 the test 3x > 300 first holds at x = 101.
    const int edge = x * 3 > width * 2 ? 90 : 0;
    // Each component fits a byte without wrapping: red stays below 220, green below 200, and blue
    // reaches at most 60 + 90 + 80 = 230. The (x + y) % 3 term moves blue by 40 or 80 between
    // neighbours away from the edge, so the picture is far from flat.
    return std::array<uint8_t, 3>{static_cast<uint8_t>(40 + 180 * x / width), static_cast<uint8_t>(200 * y / height),
                                  static_cast<uint8_t>(60 + edge + 40 * ((x + y) % 3))};
  });
}

// Keeps the order of the outputs, so comparing with a list checks their order as well as their
// names. Tests that index into outputs rely on that order.
std::vector<std::string> NamesOf(const Conversion& conversion) {
  std::vector<std::string> names;
  for (const gtia::OutputFile& output : conversion.outputs) names.push_back(output.name);
  return names;
}

struct Road {
  SlicerName slicer;
  Dither dither;
};

TEST(Conversion, EveryRoadMakesDisplayFilesThatShowWhatItReports) {
  const Road roads[] = {{SlicerName::Eye, Dither::Default},    {SlicerName::Eye, Dither::None},
                        {SlicerName::Eye, Dither::Ordered},    {SlicerName::Morrit, Dither::Default},
                        {SlicerName::Morrit, Dither::Diffuse}, {SlicerName::Morrit, Dither::Ordered}};
  const RgbPicture picture = Scene(150, 100);
  for (const Road& road : roads) {
    // Names the failing pair by its enum values, since every road runs the same checks.
    SCOPED_TRACE(std::to_string(static_cast<int>(road.slicer)) + "/" + std::to_string(static_cast<int>(road.dither)));
    ConvertSettings settings;
    settings.slicer = road.slicer;
    settings.dither = road.dither;
    settings.fit = {40, 60, gtia::Fit::Crop, gtia::PalPixelAspect};
    const auto conversion = gtia::ConvertPicture(picture, NtscPalette(), settings);
    // Stops the test here on failure, as the lines below read the result.
    ASSERT_TRUE(conversion.ok()) << conversion.error().Message();
    EXPECT_EQ(NamesOf(*conversion), (std::vector<std::string>{"sliced.bin", "sliced.pal", "sliced.dli", "preview.png"}));
    EXPECT_TRUE(gtia::CheckDisplayFiles(conversion->files).ok());
    EXPECT_EQ(conversion->outputs[0].bytes, conversion->files.packed);
    EXPECT_EQ(conversion->fitted.width, 40);
    EXPECT_EQ(conversion->fitted.height, 60);
    // Reaches the picture by a second way: the registers are replayed line by line from the files
    // alone, so the reported picture must be what those files really display.
    const RgbPicture decoded = gtia::ColoursOfDecoded(gtia::DecodeDisplayFiles(conversion->files), NtscPalette());
    EXPECT_EQ(decoded.rgb, conversion->shown.rgb);
    const auto figures = gtia::MeasureQuality(conversion->fitted, conversion->shown);
    ASSERT_TRUE(figures.ok());
    EXPECT_DOUBLE_EQ(figures->meanSquaredError, conversion->figures.sliced.meanSquaredError);
    // Line figures were not asked for, and at this size no output is turned down, so both lists
    // stay empty.
    EXPECT_TRUE(conversion->lines.empty());
    EXPECT_TRUE(conversion->refused.empty());

    // The same picture and settings give the same bytes.
    const auto again = gtia::ConvertPicture(picture, NtscPalette(), settings);
    ASSERT_TRUE(again.ok());
    for (size_t i = 0; i < conversion->outputs.size(); ++i) {
      EXPECT_EQ(again->outputs[i].bytes, conversion->outputs[i].bytes) << conversion->outputs[i].name;
    }
  }
}

TEST(Conversion, MorritsRoadIsTheQuantizersMappingSlicedByMorrit) {
  const RgbPicture picture = Scene(80, 192);  // the display's size: taken pixel for pixel
  ConvertSettings settings;
  settings.slicer = SlicerName::Morrit;
  // Only the second switch is on. The names expected below show that it brings the two bc128
  // files, while the sliced files come without a switch and the preview stays out.
  settings.outputs = {false, true, false, false};
  const auto conversion = gtia::ConvertPicture(picture, NtscPalette(), settings);
  ASSERT_TRUE(conversion.ok());
  EXPECT_EQ(conversion->fitted.rgb, picture.rgb);
  gtia::NearestColourCache nearest(NtscPalette());
  // The settings above leave the dither untouched and this mapping uses None, so the comparison
  // also holds morrit's road to not dithering unless told to.
  gtia::IndexedPicture mapped{80, 192, gtia::MapToPalette(picture, NtscPalette(), nearest, Dither::None)};
  const auto files = gtia::SlicePicture(mapped, NtscPalette());
  ASSERT_TRUE(files.ok());
  EXPECT_EQ(conversion->files.packed, files->packed);
  EXPECT_EQ(conversion->files.initial, files->initial);
  EXPECT_EQ(conversion->files.changes, files->changes);
  EXPECT_EQ(NamesOf(*conversion),
            (std::vector<std::string>{"sliced.bin", "sliced.pal", "sliced.dli", "bc128.bin", "bc128.bmp"}));
  // Index 3 is bc128.bin, straight after the three sliced files.
  EXPECT_EQ(conversion->outputs[3].bytes, gtia::EncodeIndexedPicture(mapped));
}

// The draft is morrit's road with the same adjustments and border: ordered where the full
// conversion dithers, none where it does not.
TEST(Conversion, ADraftIsMorritsRoadDitheredAsTheFullConversionWouldBe) {
  gtia::NearestColourCache nearest(NtscPalette());
  const RgbPicture photo = Scene(80, 192);
  const RgbPicture flat = gtia::testing::MakePicture(80, 192, [](int x, int) {
    return x < 40 ? std::array<uint8_t, 3>{224, 32, 32} : std::array<uint8_t, 3>{20, 20, 120};
  });
  // The rows hold references, so photo and flat must outlive the table. The last column is the
  // dither the draft should choose: Default becomes Ordered for the photo but None for the two
  // flat halves, while an explicit choice is kept.
  const struct {
    const RgbPicture& picture;
    SlicerName slicer;
    Dither dither, drafted;
  } cases[] = {{photo, SlicerName::Eye, Dither::Default, Dither::Ordered},
               {photo, SlicerName::Eye, Dither::None, Dither::None},
               {flat, SlicerName::Eye, Dither::Default, Dither::None},
               {photo, SlicerName::Morrit, Dither::Diffuse, Dither::Diffuse}};
  for (const auto& c : cases) {
    ConvertSettings settings;
    settings.slicer = c.slicer;
    settings.dither = c.dither;
    // Border and gamma go to both the draft and the full conversion, so the comparison of pictures
    // covers them too.
    settings.border = gtia::Border::Fixed;
    settings.adjustments.gamma = 1.4;
    // Starts at a value no row expects, so a draft that never reports its choice fails the check.
    Dither drafted = Dither::Default;
    const auto draft = gtia::DraftOfFitted(c.picture, NtscPalette(), nearest, settings, &drafted);
    ASSERT_TRUE(draft.ok()) << draft.error().Message();
    EXPECT_EQ(drafted, c.drafted);
    // Only the slicer and the dither differ from the draft's settings. In the last row neither
    // does, so there the draft must equal the conversion itself.
    ConvertSettings road = settings;
    road.slicer = SlicerName::Morrit;
    road.dither = c.drafted;
    const auto full = gtia::ConvertFitted(c.picture, NtscPalette(), nearest, road);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(draft->rgb, full->shown.rgb);
  }
}

TEST(Conversion, LineFiguresAddUpToThoseOfTheWholePicture) {
  ConvertSettings settings;
  settings.fit = {20, 30, gtia::Fit::Pad, gtia::NtscPixelAspect};
  settings.lineFigures = true;
  settings.outputs.preview = false;
  const auto conversion = gtia::ConvertPicture(Scene(64, 64), NtscPalette(), settings);
  ASSERT_TRUE(conversion.ok());
  // Stops before the mean is taken if there is not one figure for each of the 30 lines.
  ASSERT_EQ(conversion->lines.size(), 30u);
  double sum = 0;
  for (const gtia::Figures& line : conversion->lines) sum += line.sliced.meanSquaredError;
  // Every line has 20 pixels, so the plain mean of the line errors is the error of the picture.
  // The tolerance allows for rounding in sums taken in a different order.
  EXPECT_NEAR(sum / 30, conversion->figures.sliced.meanSquaredError, 1e-9);
}

TEST(Conversion, AnOutputTheViewerRefusesLeavesTheRestMade) {
  ConvertSettings settings;
  settings.fit = {192, 40, gtia::Fit::Crop, gtia::NtscPixelAspect};
  // Asks for the preview and both viewer files. At 192 pixels wide the viewer files are refused,
  // yet the conversion succeeds and each refusal is listed with its reason.
  settings.outputs = {true, false, true, true};
  const auto conversion = gtia::ConvertPicture(Scene(300, 60), NtscPalette(), settings);
  ASSERT_TRUE(conversion.ok()) << conversion.error().Message();
  EXPECT_EQ(NamesOf(*conversion), (std::vector<std::string>{"sliced.bin", "sliced.pal", "sliced.dli", "preview.png"}));
  ASSERT_EQ(conversion->refused.size(), 2u);
  EXPECT_EQ(conversion->refused[0].file, "picture.xex");
  EXPECT_EQ(conversion->refused[1].file, "picture.car");
  EXPECT_NE(conversion->refused[0].reason.find("192 pixels wide"), std::string::npos) << conversion->refused[0].reason;
}

TEST(Conversion, RefusesWhatItCannotConvert) {
  struct Case {
    const char* name;
    RgbPicture picture;
    gtia::FitRequest fit;
  };
  RgbPicture short_ = Scene(10, 10);
  // Leaves 299 bytes where 10 x 10 pixels need 300.
  short_.rgb.pop_back();
  // Every ordered comparison with NaN is false, so a range check that only looks for values too
  // small or too large would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"empty picture", RgbPicture{}, {}},
      {"fewer bytes than pixels", short_, {}},
      {"odd width", Scene(10, 10), {81, 192, gtia::Fit::Crop, gtia::NtscPixelAspect}},
      {"no lines", Scene(10, 10), {80, 0, gtia::Fit::Crop, gtia::NtscPixelAspect}},
      {"too many lines", Scene(10, 10), {80, 258, gtia::Fit::Crop, gtia::NtscPixelAspect}},
      {"pixel aspect too small", Scene(10, 10), {80, 192, gtia::Fit::Crop, 0.1}},
      {"pixel aspect not a number", Scene(10, 10), {80, 192, gtia::Fit::Crop, nan}},
  };
  for (const Case& test : cases) {
    ConvertSettings settings;
    settings.fit = test.fit;
    const auto conversion = gtia::ConvertPicture(test.picture, NtscPalette(), settings);
    EXPECT_FALSE(conversion.ok()) << test.name;
    if (!conversion.ok()) {
      // The picture came from memory, so the error has no file to name. The guard keeps error()
      // from being read on a success.
      EXPECT_TRUE(conversion.error().file.empty()) << test.name;
    }
  }
}

TEST(Preview, LineScaleKeepsThePreviewReasonable) {
  // The rows fit one rule: the least scale that gives 400 lines, lowered while the width would
  // pass 2000, but at least 1. For 192 lines, 2 gives 384 and 3 gives 576. For 192 x 1, 3 gives
  // 1975 columns and 4 would give 2634.
  const struct {
    int width, height;
    double aspect;
    int scale;
  } cases[] = {{80, 192, gtia::NtscPixelAspect, 3},    // 823 x 576
               {192, 257, gtia::NtscPixelAspect, 2},   // 1317 x 514
               {2, 1, 1.0, 400},                 // 800 x 400
               {192, 1, gtia::NtscPixelAspect, 3},     // 400 lines would make 263 424 columns
               {192, 1, 16.0, 1}};               // 3072 x 1: wider than 2000 already
  for (const auto& c : cases) {
    EXPECT_EQ(gtia::LineScale(c.width, c.height, c.aspect), c.scale) << c.width << " x " << c.height;
  }
}

}  // namespace

// The decoder against the slicer's own preview screen: the slicer draws picture pixel x of line y
// as screen pixels 4x..4x+3 of row y in the palette index that its register holds, so the decoded
// colour byte / 2 must equal the screen wherever the picture reaches the 320 x 200 screen.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "formats/display_files.h"
#include "morrit/driver.h"
#include "preview/preview_display.h"
#include "tests/support/capturing_options.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

using testing::Bytes;

Bytes IndexedPicture(int width, int height, const std::function<int(int x, int y)>& index) {
  Bytes bytes = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
                 static_cast<uint8_t>(height >> 8)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bytes.push_back(static_cast<uint8_t>(index(x, y) & 0x7F));
  }
  return bytes;
}

struct PictureCase {
  const char* name;
  int width, height;
  std::function<int(int, int)> index;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class DecoderVsSlicer : public ::testing::TestWithParam<PictureCase> {};

TEST_P(DecoderVsSlicer, DecodedPictureIsTheSlicersScreen) {
  const PictureCase& c = GetParam();
  testing::ScratchFolder folder;
  testing::WriteFile("colors3.bmp", testing::MakeChart(testing::SpreadPalette()));
  testing::WriteFile("bc128.bin", IndexedPicture(c.width, c.height, c.index));

  std::string console;
  const int noKeys = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(noKeys, 0);
  // The display must not outlive the program that it registers with.
  Program program(testing::CapturingOptions("MORRIT", 40, console, noKeys));
  PreviewDisplay display;
  const int status = RunSlicer(program, display);
  ::close(noKeys);
  ASSERT_EQ(status, 0) << console;

  const auto files = ReadDisplayFiles(folder.Path());
  ASSERT_TRUE(files) << files.error().Message();
  const DecodedPicture picture = DecodeDisplayFiles(*files);
  ASSERT_EQ(picture.width, c.width / 2 * 2);
  ASSERT_EQ(picture.height, c.height);

  const Screen& screen = display.GetScreen();
  int compared = 0, mismatches = 0;
  for (int y = 0; y < std::min(picture.height, ScreenHeight); ++y) {
    for (int x = 0; x < std::min(picture.width, ScreenWidth / 4); ++x) {
      const int decoded = picture.colourBytes[static_cast<size_t>(y * picture.width + x)] / 2;
      const int shown = screen.pixels[static_cast<size_t>(y * ScreenWidth + 4 * x)];
      ++compared;
      if (decoded != shown && ++mismatches <= 5) {
        ADD_FAILURE() << "line " << y << " pixel " << x << ": decoded " << decoded << ", screen " << shown;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << compared;
}

// Many colours per line, in bands and noise, so that lines merge and change registers often.
int Busy(int x, int y) {
  const unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
  return (x / 7 + y / 5) % 3 == 0 ? static_cast<int>(h % 128) : (x * 3 + y) / 4;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, DecoderVsSlicer,
    ::testing::Values(PictureCase{"Busy80x192", 80, 192, Busy},
                      // Wider and taller than the screen: compared where the screen reaches.
                      PictureCase{"Busy192x257", 192, 257, Busy},
                      PictureCase{"Gradient80x200", 80, 200, [](int x, int y) { return (x + 2 * y) / 3; }},
                      PictureCase{"OneLine", 6, 1, [](int x, int) { return 10 * x; }},
                      // An odd width: the last pixel of each line is not stored.
                      PictureCase{"OddWidth", 7, 3, [](int x, int y) { return x * 17 + y * 5; }}),
    [](const ::testing::TestParamInfo<PictureCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace gtia

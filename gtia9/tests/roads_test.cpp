// The two roads from a 24-bit BMP to the display files: gtia9 convert --slicer morrit at the
// picture's own size, and talvenor followed by morrit. They must give the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/test_support.h"

namespace gtia9 {
namespace {

using gtia::testing::Bytes;

struct RoadCase {
  const char* name;
  int width, height;
  std::function<gtia::Colour(int x, int y)> pixel;  // empty: the bundled sample picture
};

void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

class BothRoads : public ::testing::TestWithParam<RoadCase> {};

std::string Quiet(const std::string& program) {
  // No window, terminal view or screenshot: the slicer must stay headless wherever this runs.
  return "env -u DISPLAY -u WAYLAND_DISPLAY -u MORRIT_SCREENSHOT " +
         gtia::testing::BuiltProgram(program).string();
}

TEST_P(BothRoads, GiveTheSameDisplayFiles) {
  const RoadCase& c = GetParam();
  gtia::testing::ScratchFolder folder;
  std::filesystem::create_directory("classic");
  std::filesystem::copy_file(gtia::testing::DataFolder() / "colors3.bmp", "classic/colors3.bmp");
  if (c.pixel) {
    gtia::testing::WriteFile("picture.bmp", gtia::testing::MakeBmp24(c.width, c.height, c.pixel));
  } else {
    std::filesystem::copy_file(gtia::testing::DataFolder() / "astronaut_80x192.bmp", "picture.bmp");
  }
  std::filesystem::copy_file("picture.bmp", "classic/picture.bmp");
  ASSERT_EQ(gtia::testing::RunCommand("cd classic && " + Quiet("talvenor") + " picture.bmp </dev/null >/dev/null"), 0);
  ASSERT_EQ(gtia::testing::RunCommand("cd classic && " + Quiet("morrit") + " </dev/null >/dev/null"), 0);

  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  ASSERT_EQ(gtia::testing::RunCommand(gtia::testing::BuiltProgram("gtia9").string() + " convert --slicer morrit --size " + size +
                                      " --keep-indexed -o new picture.bmp >/dev/null"),
            0);
  for (const char* name : {"bc128.bin", "sliced.bin", "sliced.pal", "sliced.dli"}) {
    const Bytes classic = gtia::testing::ReadFile(std::filesystem::path("classic") / name);
    const Bytes converted = gtia::testing::ReadFile(std::filesystem::path("new/picture") / name);
    EXPECT_EQ(classic.size(), converted.size()) << name;
    EXPECT_TRUE(classic == converted) << name << " differs";
  }
}

// Colours off the palette everywhere, so that ties and merges are exercised.
gtia::Colour Noise(int x, int y) {
  const unsigned h = static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u;
  return {static_cast<int16_t>(h & 0xFF), static_cast<int16_t>((h >> 8) & 0xFF), static_cast<int16_t>((h >> 16) & 0xFF)};
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BothRoads,
    ::testing::Values(RoadCase{"BundledSample", 80, 192, {}},
                      RoadCase{"NoiseLargest", 192, 257, Noise},
                      // 3 x 38 + 3 is no multiple of 4: every scan line is padded.
                      RoadCase{"PaddedRows", 38, 20, Noise},
                      RoadCase{"Ramps", 160, 100,
                               [](int x, int y) {
                                 return gtia::Colour{static_cast<int16_t>(x * 255 / 159),
                                                     static_cast<int16_t>(y * 255 / 99),
                                                     static_cast<int16_t>((x + y) % 256)};
                               }},
                      RoadCase{"OneLine", 2, 1, Noise}),
    [](const ::testing::TestParamInfo<RoadCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace gtia9

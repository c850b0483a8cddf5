// gtia9 show's terminal picture: the exact bytes of small pictures, its size at the picture's
// shape, and the terminal width it is printed at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "preview/terminal_picture.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

const std::string Block = "\xE2\x96\x80";

TEST(TerminalPicture, TwoByTwoIsOneLineOfTwoCells) {
  // red green
  // blue blue
  const RgbPicture picture = testing::MakePicture(2, 2, [](int x, int y) -> std::array<uint8_t, 3> {
    if (y == 1) return {0, 0, 255};
    return x == 0 ? std::array<uint8_t, 3>{255, 0, 0} : std::array<uint8_t, 3>{0, 255, 0};
  });
  // The background stays blue, so the second cell sets the foreground alone.
  EXPECT_EQ(TerminalPicture(picture, 80),
            "\x1b[38;2;255;0;0m\x1b[48;2;0;0;255m" + Block + "\x1b[38;2;0;255;0m" + Block + "\x1b[0m\n");
}

// Shrunk to 4 cells of 2 rows, the 8 x 4 picture shows its columns 1, 3, 5, 7 and rows 1 and 3,
// the pixels nearest the middle of each cell's halves.
TEST(TerminalPicture, EachHalfShowsThePixelNearestItsMiddle) {
  const RgbPicture picture = testing::MakePicture(8, 4, [](int x, int y) -> std::array<uint8_t, 3> {
    return {static_cast<uint8_t>(30 * x), static_cast<uint8_t>(60 * y), 7};
  });
  std::string expected;
  for (const int x : {1, 3, 5, 7}) {
    const std::string red = std::to_string(30 * x);
    expected += "\x1b[38;2;" + red + ";60;7m\x1b[48;2;" + red + ";180;7m" + Block;
  }
  expected += "\x1b[0m\n";
  EXPECT_EQ(TerminalPicture(picture, 4), expected);
}

TEST(TerminalPicture, SizeKeepsTheShapeWithinTheWidth) {
  struct Case {
    int width, height, columns;
    int cells, lines;
  };
  const Case cases[] = {
      {2, 2, 80, 2, 1},       // never wider than the picture
      {100, 50, 40, 40, 10},  // 20 rows of square areas
      {823, 576, 60, 60, 21}, // preview.png of an 80 x 192 picture: 41.99 rows
      {10, 100, 10, 10, 50},  // tall
      {4, 1, 4, 4, 1},        // half a line rounds up to one
      {823, 576, 0, 1, 1},    // no width at all: one cell, one line at least
      {7, 3, 7, 7, 2},        // 3 rows round to the even 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in " + std::to_string(c.columns));
    const std::string text = TerminalPicture(testing::MakePicture(c.width, c.height, [](int x, int y) {
      return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0};
    }), c.columns);
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines);
    size_t start = 0;
    for (int line = 0; line < c.lines; ++line) {
      const size_t end = text.find('\n', start);
      const std::string row = text.substr(start, end - start);
      int cells = 0;
      for (size_t at = row.find(Block); at != std::string::npos; at = row.find(Block, at + 1)) ++cells;
      EXPECT_EQ(cells, c.cells) << "line " << line;
      EXPECT_TRUE(row.ends_with("\x1b[0m")) << "line " << line;
      start = end + 1;
    }
  }
}

TEST(TerminalPicture, AnEmptyPictureIsNoText) {
  EXPECT_EQ(TerminalPicture(RgbPicture{}, 80), "");
  RgbPicture short_{4, 4, std::vector<uint8_t>(10)};  // fewer bytes than its size says
  EXPECT_EQ(TerminalPicture(short_, 80), "");
}

// Not a terminal: COLUMNS when it holds a positive count, else 80.
TEST(TerminalPicture, WidthOfWhatIsNotATerminal) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const char* saved = std::getenv("COLUMNS");
  const std::optional<std::string> previous = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  ::unsetenv("COLUMNS");
  EXPECT_EQ(TerminalWidth(ends[1]), 80);
  const std::pair<const char*, int> cases[] = {{"132", 132}, {"1", 1}, {"0", 80}, {"-5", 80}, {"wide", 80}, {"40x", 80}, {"", 80}};
  for (const auto& [value, width] : cases) {
    ::setenv("COLUMNS", value, 1);
    EXPECT_EQ(TerminalWidth(ends[1]), width) << "COLUMNS=" << value;
  }
  if (previous) ::setenv("COLUMNS", previous->c_str(), 1);
  else ::unsetenv("COLUMNS");
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace gtia

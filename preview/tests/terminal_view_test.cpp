// The terminal view, read back by a small terminal of our own: a grid of half-block cells with
// the colours the escape sequences set. Run once on an in-memory screen and once as `morrit`
// prints it to a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/screen_colours.h"
#include "preview/terminal_view.h"
#include "preview/tests/face_fixtures.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

struct Cell {
  Rgb upper, lower;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct ReadView {
  std::vector<std::vector<Cell>> lines;
  bool attributesReset = true;  // after the last character: no colour left set
  bool cursorShown = true;
  bool atLineStart = true;     // the last cell was followed by CR LF
  std::string error;  // the first thing the reader did not expect
};

// Reads SGR 0, 38;2;r;g;b and 48;2;r;g;b, cursor hide and show, the upper half block and CR LF.
ReadView ReadTerminalView(const std::string& text) {
  ReadView view;
  // The colours set so far; unset after SGR 0.
  Rgb foreground, background;
  bool hasForeground = false, hasBackground = false;
  std::vector<Cell> line;
  size_t at = 0;
  const auto fail = [&](const std::string& what) {
    if (view.error.empty()) view.error = what + " at byte " + std::to_string(at);
  };
  while (at < text.size() && view.error.empty()) {
    if (text.compare(at, 2, "\x1b[") == 0) {
      const size_t end = text.find_first_of("mlh", at + 2);
      if (end == std::string::npos) return fail("unfinished sequence"), view;
      const std::string body = text.substr(at + 2, end - at - 2);
      if (body == "?25" && text[end] == 'l') view.cursorShown = false;
      else if (body == "?25" && text[end] == 'h') view.cursorShown = true;
      else if (text[end] == 'm' && body == "0") hasForeground = hasBackground = false;
      else if (text[end] == 'm' && (body.starts_with("38;2;") || body.starts_with("48;2;"))) {
        int r = -1, g = -1, b = -1;
        if (std::sscanf(body.c_str() + 5, "%d;%d;%d", &r, &g, &b) != 3) fail("bad colour " + body);
        const Rgb colour{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        (body[0] == '3' ? foreground : background) = colour;
        (body[0] == '3' ? hasForeground : hasBackground) = true;
      } else {
        fail("unexpected sequence " + body + text[end]);
      }
      at = end + 1;
    } else if (text.compare(at, 3, "\xE2\x96\x80") == 0) {
      if (!hasForeground || !hasBackground) fail("a cell without both colours");
      line.push_back(Cell{foreground, background});
      view.atLineStart = false;
      at += 3;
    } else if (text.compare(at, 2, "\r\n") == 0) {
      view.lines.push_back(std::move(line));
      line.clear();
      view.atLineStart = true;
      at += 2;
    } else {
      fail("unexpected character");
    }
  }
  if (!line.empty()) view.lines.push_back(std::move(line));
  view.attributesReset = !hasForeground && !hasBackground;
  return view;
}

// Cell (c, k) as the view should show it.
Cell ExpectedCell(const Screen& screen, int c, int k) {
  return Cell{ShownColour(screen, 4 * c, 2 * k), ShownColour(screen, 4 * c, 2 * k + 1)};
}

TEST(TerminalView, EveryCellShowsItsTwoRowsAndTheTerminalIsLeftClean) {
  Screen screen;
  screen.colourTable[0] = {0, 0, 0};
  screen.colourTable[1] = {63, 0, 0};
  screen.colourTable[2] = {0, 63, 32};
  screen.colourTable[3] = {10, 20, 30};
  // Rows 0 and 1 differ cell by cell; row 199 (the lower half of the last line) is coloured;
  // columns 4c+1..4c+3 hold another colour that the view must not take.
  for (int x = 0; x < ScreenWidth; ++x) {
    screen.pixels[static_cast<size_t>(x)] = static_cast<uint8_t>((x / 4) % 3);
    screen.pixels[static_cast<size_t>(ScreenWidth + x)] = static_cast<uint8_t>((x / 8) % 4);
    screen.pixels[static_cast<size_t>(199 * ScreenWidth + x)] = x % 4 == 0 ? 3 : 1;
  }
  const ReadView view = ReadTerminalView(TerminalView(screen, 80, 100));
  ASSERT_EQ(view.error, "");
  ASSERT_EQ(view.lines.size(), 100u);
  for (int k = 0; k < 100; ++k) {
    ASSERT_EQ(view.lines[static_cast<size_t>(k)].size(), 80u) << "line " << k;
    for (int c = 0; c < 80; ++c) {
      EXPECT_EQ(view.lines[static_cast<size_t>(k)][static_cast<size_t>(c)], ExpectedCell(screen, c, k))
          << "cell " << c << " of line " << k;
    }
  }
  EXPECT_TRUE(view.attributesReset);
  EXPECT_TRUE(view.cursorShown);
  EXPECT_TRUE(view.atLineStart);
}

TEST(TerminalView, ColoursAreSetOnlyWhereTheyChange) {
  const std::string flat = TerminalView(Screen{}, 80, 100);
  // A screen of one colour needs one foreground and one background per line.
  size_t sequences = 0;
  for (size_t at = flat.find("8;2;"); at != std::string::npos; at = flat.find("8;2;", at + 1)) ++sequences;
  EXPECT_EQ(sequences, 200u);
}

TEST(TerminalView, IsCutToTheColumnsAndLinesAsked) {
  Screen screen;
  screen.colourTable[1] = {63, 63, 63};
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) screen.pixels[static_cast<size_t>(y * ScreenWidth + x)] = (x / 4 + y) % 2 ? 1 : 0;
  }
  const struct {
    int columns, lines;
  } cases[] = {{1, 100}, {40, 1}, {79, 37}, {80, 0}};
  for (const auto& c : cases) {
    const ReadView view = ReadTerminalView(TerminalView(screen, c.columns, c.lines));
    ASSERT_EQ(view.error, "");
    ASSERT_EQ(view.lines.size(), static_cast<size_t>(c.lines)) << c.columns << " x " << c.lines;
    for (int k = 0; k < c.lines; ++k) {
      ASSERT_EQ(view.lines[static_cast<size_t>(k)].size(), static_cast<size_t>(c.columns));
      EXPECT_EQ(view.lines[static_cast<size_t>(k)].back(), ExpectedCell(screen, c.columns - 1, k));
    }
    EXPECT_TRUE(view.attributesReset && view.cursorShown && view.atLineStart) << c.columns << " x " << c.lines;
  }
}

TEST(TerminalView, MorritShowsTheSlicedPictureOnATerminalAndChangesNothingElse) {
  if (const std::string why = testing::WhyNoPseudoTerminal(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(std::filesystem::exists(testing::BuiltProgram("morrit"))) << testing::BuiltProgram("morrit");
  testing::ScratchFolder folder;
  // 5 lines: the view's last line holds line 4 and the cleared row below it.
  const testing::SlicerFixture fixture = testing::BlockFixture(8, 5, 2, 1);
  std::filesystem::create_directory("terminal");
  std::filesystem::create_directory("headless");
  testing::WriteSlicerInputs("terminal", fixture);
  testing::WriteSlicerInputs("headless", fixture);

  int status = -1;
  const std::string printed = testing::RunOnTerminal(
      folder.Path() / "terminal", "", 60, [](const std::string& shown) { return shown.find("\x1b[?25h") != std::string::npos; },
      status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(testing::RunHeadless(folder.Path() / "headless"), 0);
  EXPECT_EQ(testing::SlicedFiles("terminal"), testing::SlicedFiles("headless"));

  // The console text comes first, unchanged; the view follows it and nothing after it.
  const size_t viewStart = printed.find("\x1b[?25l");
  ASSERT_NE(viewStart, std::string::npos) << printed;
  const std::string console = printed.substr(0, viewStart);
  const std::vector<uint8_t> headlessConsole = testing::ReadFile("headless/console.txt");
  EXPECT_EQ(console, std::string(headlessConsole.begin(), headlessConsole.end()));
  const ReadView view = ReadTerminalView(printed.substr(viewStart));
  ASSERT_EQ(view.error, "");
  ASSERT_EQ(view.lines.size(), 3u) << "down to the last line drawn";
  EXPECT_TRUE(view.attributesReset && view.cursorShown && view.atLineStart);

  // Cell c of line k: picture pixel c of lines 2k and 2k+1; below and right of the picture,
  // the cleared screen shows colour table entry 0, which holds palette entry 0. The terminal
  // is 60 columns wide.
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(view.lines[static_cast<size_t>(k)].size(), 60u);
    for (int c = 0; c < 60; ++c) {
      const auto shown = [&](int y) {
        return c < fixture.width && y < fixture.height ? testing::ShownPaletteColour(fixture.At(c, y))
                                                       : testing::ShownPaletteColour(0);
      };
      const Cell expected{shown(2 * k), shown(2 * k + 1)};
      ASSERT_EQ(view.lines[static_cast<size_t>(k)][static_cast<size_t>(c)], expected) << "cell " << c << " of line " << k;
    }
  }
}

}  // namespace
}  // namespace gtia

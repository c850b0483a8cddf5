/*
 * Drives PreviewDisplay through its ports, its drawing functions and its key wait, and checks the
 * resulting screen or the calls that reach a face. RecordingFace turns each notification it
 * overrides into a string, so that a whole run can be compared as one ordered list.
 */
#include "preview/preview_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "tests/support/capturing_options.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

// Remembers what the face was told.
class RecordingFace : public PreviewFace {
 public:
  explicit RecordingFace(std::vector<std::string>& events) : events_(events) {}
  void Opened(const Screen&) override { events_.push_back("opened"); }
  void ColourChanged(const Screen&, int entry) override { events_.push_back("colour " + std::to_string(entry)); }
  void LineDrawn(const Screen&, int row) override { events_.push_back("row " + std::to_string(row)); }
  void Closed() noexcept override { events_.push_back("closed"); }

 private:
  // Belongs to the test and must outlive the face, whose last event may come as the display is
  // taken down.
  std::vector<std::string>& events_;
};

struct PreviewFixture : ::testing::Test {
  std::string console;
  // Declared after console because members are constructed in that order and the options are built
  // from it.
  Program program{testing::CapturingOptions("MORRIT", 40, console)};
};

TEST_F(PreviewFixture, PreviewColourIsEachComponentDividedByFourWrittenRedFirst) {
  PreviewDisplay display;
  EnterPreviewMode(program, display);
  LoadPreviewColour(display, 5, 255, 128, 3);
  // The arguments run blue, green, red: 3 / 4 = 0, 128 / 4 = 32 and 255 / 4 = 63 are stored with
  // red first.
  EXPECT_EQ(display.GetScreen().colourTable[5], (DisplayColour{0, 32, 63}));
  // The data port takes red, green, blue of the entry that the index port selected.
  display.WriteIndexPort(7);
  display.WriteDataPort(1);
  display.WriteDataPort(2);
  display.WriteDataPort(3);
  EXPECT_EQ(display.GetScreen().colourTable[7], (DisplayColour{1, 2, 3}));
  EXPECT_EQ(display.GetScreen().colourTable[200], DefaultColourTable()[200]);
}

TEST_F(PreviewFixture, LineDrawingPlotsFourColumnsPerPixelAndClipsAtTheEdges) {
  PreviewDisplay display;
  EnterPreviewMode(program, display);
  std::vector<int16_t> output(100);
  for (size_t x = 0; x < output.size(); ++x) output[x] = static_cast<int16_t>(x % 2);
  std::array<int16_t, 16> registers{};
  // The output holds only 0 and 1, so a look-up in another register would plot -1 and show up.
  registers.fill(-1);
  registers[0] = 120;
  registers[1] = 7;
  DrawPreviewLine(display, 3, 100, output, registers);
  DrawPreviewLine(display, 200, 100, output, registers);  // below the screen: nothing
  const Screen& screen = display.GetScreen();
  for (int x = 0; x < ScreenWidth; ++x) {
    ASSERT_EQ(screen.pixels[static_cast<size_t>(3 * ScreenWidth + x)], (x / 4) % 2 ? 7 : 120) << x;
  }
  // Both colours used are nonzero, so the count finds pixels plotted outside row 3. The 100 output
  // pixels would need 400 columns; just the 320 of the screen may be touched.
  size_t touched = 0;
  for (const uint8_t pixel : screen.pixels) touched += pixel != 0;
  EXPECT_EQ(touched, static_cast<size_t>(ScreenWidth));
}

TEST_F(PreviewFixture, FaceHearsOfEachRowOnceAndOfTheEnd) {
  std::vector<std::string> events;
  {
    PreviewDisplay display(std::make_unique<RecordingFace>(events));
    EnterPreviewMode(program, display);
    SetDisplayColourEntry(display, 9, 1, 2, 3);
    std::array<int16_t, 16> registers{};
    const std::vector<int16_t> output(3, 0);
    DrawPreviewLine(display, 0, 3, output, registers);
    DrawPreviewLine(display, 1, 3, output, registers);
    WaitForKey(program, display);
    program.RestoreAll();
  }
  // One colour set gives three events, one for each component. The list is compared after the
  // display is gone, so a second "closed" from its destruction would fail the test.
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "colour 9", "colour 9", "colour 9", "row 0",
                                              "row 1", "closed"}));
}

TEST_F(PreviewFixture, KeyWaitTakesOneCharacterOrTheEndOfInput) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "ab", 2), 2);
  // Without this close the third wait would block instead of finding the end of input.
  close(ends[1]);
  std::string text;
  Program piped(testing::CapturingOptions("MORRIT", 40, text, ends[0]));
  PreviewDisplay display;
  EXPECT_TRUE(display.WaitForKey(piped));
  EXPECT_TRUE(display.WaitForKey(piped));
  EXPECT_FALSE(display.WaitForKey(piped));
  close(ends[0]);
}

}  // namespace
}  // namespace gtia

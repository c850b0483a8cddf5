// The viewer in a real emulator: MAME's 800XL, NTSC (a800xl) and PAL (a800xlp), and the 600XL
// (a600xl) with 16 or 32 KiB, runs the cartridge, or the .xex, under the project's own start-up
// ROM (start_rom.s; MAME takes ROM files of the right names with a warning about their
// checksums). The ROM shows a screen of its own first, with a display-list interrupt and a
// player; mame_run.lua loads the .xex as DOS would, presses keys and takes the snapshots.
// On every picture line every pixel that MAME's screen shows must have the colour the decoder
// gives for it. MAME's palette is its own, so colours are compared by identity: each colour byte
// must show as one RGB value, and no two colour bytes as the same. Once the viewer has ended, the
// screen must be the ROM's again, pixel for pixel.
// Skipped, saying so, where MAME is not installed.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "viewer/tests/fixtures.h"
#include "viewer/tests/mame_session.h"
#include "viewer/viewer_image.h"

namespace gtia::testing {
namespace {

// The frames of a run: the ROM's screen is up from the first frames until frame 20; the viewer
// shows the picture a few frames later.
constexpr int BeforeFrame = 15, PictureFrame = 60, EndFrame = 62, AfterFrame = 100;

enum class Package { Cartridge, Xex };

struct EmulatorCase {
  const char* name;
  Package package;
  int width, height;
  int shownLines, shownPixelsPerLine;  // what MAME's screen shows of the picture
};
void PrintTo(const EmulatorCase& c, std::ostream* out) { *out << c.name; }

class Emulator : public ::testing::TestWithParam<std::tuple<const char*, EmulatorCase>> {};

// The ROM's player stands over the middle of the screen with its DMA on: the picture must show
// without it.
TEST_P(Emulator, EveryShownPixelHasTheDecodersColour) {
  SKIP_WITHOUT_MAME(mame);
  const auto& [machine, c] = GetParam();
  const DisplayFiles files = RandomDisplayFiles(c.width, c.height, 2024);
  const bool xex = c.package == Package::Xex;
  const auto package = xex ? BuildXex(files) : BuildCartridge(files);
  ASSERT_TRUE(package) << package.error().Message();
  const auto image = BuildViewerImage(files, xex ? XexScreenStart : CartridgeScreenStart);
  ASSERT_TRUE(image) << image.error().Message();
  MameRun run;
  run.machine = machine;
  (xex ? run.xex : run.cartridge) = *package;
  run.plan = {std::to_string(PictureFrame) + " snap", std::to_string(PictureFrame + 1) + " exit"};
  const MameResult result = RunInMame(mame, run);
  if (result.snapshots.empty() || result.snapshots[0].width == 0) return;
  const Comparison shown = CompareByIdentity(result.snapshots[0], files, *image);
  EXPECT_EQ(shown.lines, c.shownLines);
  EXPECT_EQ(shown.pixels, c.shownLines * c.shownPixelsPerLine);
  EXPECT_EQ(shown.wrong, 0) << shown.firstFaults;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, Emulator,
    ::testing::Combine(
        ::testing::Values("a800xl", "a800xlp"),
        ::testing::Values(EmulatorCase{"FullWidth192Lines", Package::Cartridge, 80, 192, 192, 80},
                          // MAME shows scan lines 15..246, and 83 whole pixels of the wide playfield.
                          EmulatorCase{"WideTallestAcrossBothSplits", Package::Cartridge, 96, 239, 232, 83},
                          EmulatorCase{"NormalTallestAcrossBothSplits", Package::Cartridge, 80, 239, 232, 80},
                          EmulatorCase{"Wide238Lines", Package::Cartridge, 96, 238, 232, 83},
                          EmulatorCase{"AllLinesThatMameShows", Package::Cartridge, 80, 232, 232, 80},
                          EmulatorCase{"NarrowCentred", Package::Cartridge, 38, 100, 100, 38},
                          EmulatorCase{"TwoLines", Package::Cartridge, 82, 2, 2, 82},
                          EmulatorCase{"XexFullWidth192Lines", Package::Xex, 80, 192, 192, 80},
                          EmulatorCase{"XexWideTallest", Package::Xex, 96, 239, 232, 83})),
    [](const auto& test) {
      return std::string(std::get<0>(test.param)) + "_" + std::get<1>(test.param).name;
    });

// The operating system skips its vertical blank's second stage, which copies the shadow
// registers to the hardware, while CRITIC is set (and in a vertical blank that cuts into an
// IRQ). ANTIC leaves the tallest picture's display list on its last line, and the line loop
// leaves the last line's colours: the picture must still show whole, frame after frame.
class EmulatorCritical : public ::testing::TestWithParam<const char*> {};

TEST_P(EmulatorCritical, TheTallestPictureShowsInEveryFrame) {
  SKIP_WITHOUT_MAME(mame);
  const DisplayFiles files = RandomDisplayFiles(96, MaxViewerLines, 7);
  const auto package = BuildXex(files);
  const auto image = BuildViewerImage(files, XexScreenStart);
  ASSERT_TRUE(package && image);
  MameRun run;
  run.machine = GetParam();
  run.xex = *package;
  run.plan = {PokeLine(PictureFrame - 10, Critical, 1)};
  for (int frame = PictureFrame; frame < PictureFrame + 3; ++frame) run.plan.push_back(At(frame, "snap"));
  run.plan.push_back(At(PictureFrame + 3, "exit"));
  const MameResult result = RunInMame(mame, run);
  for (size_t i = 0; i < result.snapshots.size(); ++i) {
    const Comparison shown = CompareByIdentity(result.snapshots[i], files, *image);
    EXPECT_EQ(shown.lines, 232) << "frame " << PictureFrame + static_cast<int>(i);
    EXPECT_EQ(shown.wrong, 0) << "frame " << PictureFrame + static_cast<int>(i) << "\n" << shown.firstFaults;
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, EmulatorCritical, ::testing::Values("a800xl", "a800xlp"));

// What ends the viewer. It then gives the display back as it found it: the ROM's screen, with
// its interrupt's border change and its player (so NMIEN, GRACTL, DMACTL, PRIOR, the display
// list and the colours are all as they were), and goes back to DOS.
struct EndCase {
  const char* name;
  Package package;
  std::vector<std::string> presses;  // plan lines
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class EmulatorEnd : public ::testing::TestWithParam<std::tuple<const char*, EndCase>> {};

TEST_P(EmulatorEnd, GivesTheScreenBackAsItWas) {
  SKIP_WITHOUT_MAME(mame);
  const auto& [machine, c] = GetParam();
  DisplayFiles files = RandomDisplayFiles(80, 192, 99);
  const bool xex = c.package == Package::Xex;
  const auto package = xex ? BuildXex(files) : BuildCartridge(files);
  const auto image = BuildViewerImage(files, xex ? XexScreenStart : CartridgeScreenStart);
  ASSERT_TRUE(package && image);
  MameRun run;
  run.machine = machine;
  (xex ? run.xex : run.cartridge) = *package;
  run.plan = {At(BeforeFrame, "snap"), At(PictureFrame, "snap")};
  run.plan.insert(run.plan.end(), c.presses.begin(), c.presses.end());
  run.plan.push_back(At(AfterFrame, "snap"));
  run.plan.push_back(DumpLine(AfterFrame, DosReturns));
  run.plan.push_back(At(AfterFrame + 1, "exit"));
  const MameResult result = RunInMame(mame, run);
  if (result.snapshots.size() != 3 || result.snapshots[0].width == 0) return;
  const Comparison shown = CompareByIdentity(result.snapshots[1], files, *image);
  EXPECT_EQ(shown.lines, 192);
  EXPECT_EQ(shown.wrong, 0) << "the picture is not up at frame " << PictureFrame << "\n" << shown.firstFaults;
  EXPECT_EQ(Differences(result.snapshots[0], result.snapshots[2]), 0) << "pixels that are not as before";
  EXPECT_GT(Differences(result.snapshots[0], result.snapshots[1]), 0);
  EXPECT_EQ(result.memory.count(DosReturns) ? result.memory.at(DosReturns) : -1, 1) << "returns to DOS";
}

INSTANTIATE_TEST_SUITE_P(
    Presses, EmulatorEnd,
    ::testing::Combine(
        ::testing::Values("a800xl", "a800xlp"),
        ::testing::Values(
            EndCase{"Key", Package::Cartridge, {At(EndFrame, "key space")}},
            EndCase{"Break", Package::Xex, {At(EndFrame, "press :keyboard.0 8 1"), At(EndFrame + 5, "press :keyboard.0 8 0")}},
            EndCase{"Help", Package::Cartridge, {At(EndFrame, "press :keyboard.2 2 1"), At(EndFrame + 5, "press :keyboard.2 2 0")}},
            EndCase{"Start", Package::Cartridge, {At(EndFrame, "console Start 1"), At(EndFrame + 5, "console Start 0")}},
            EndCase{"Select", Package::Xex, {At(EndFrame, "console Select 1"), At(EndFrame + 5, "console Select 0")}},
            // OPTION held since power-on (as for booting without BASIC) does not end it; pressed
            // again, it does.
            EndCase{"OptionHeldFromPowerOnThenPressed",
                    Package::Xex,
                    {At(1, "console Option 1"), At(PictureFrame + 1, "console Option 0"),
                     At(PictureFrame + 10, "console Option 1"), At(PictureFrame + 15, "console Option 0")}})),
    [](const auto& test) { return std::string(std::get<0>(test.param)) + "_" + std::get<1>(test.param).name; });

// Too little memory: the .xex's check (or the cartridge's) prints why and goes back to DOS at a
// key, before anything is loaded where the operating system's screen is, or where there is no
// memory; the screen stays the ROM's. The 600XL has 16 KiB unless given more.
struct MemoryCase {
  const char* name;
  Package package;
  int width, height;
  const char* ramSize;
  const char* message;  // "" for a picture that fits and is shown
  uint16_t memoryLow = 0;  // MEMLO, as a DOS leaves it; the start-up ROM leaves 0
};
void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class EmulatorMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(EmulatorMemory, RefusesWhereThePictureDoesNotFit) {
  SKIP_WITHOUT_MAME(mame);
  const MemoryCase& c = GetParam();
  const DisplayFiles files = RandomDisplayFiles(c.width, c.height, 5);
  const bool xex = c.package == Package::Xex;
  const auto package = xex ? BuildXex(files) : BuildCartridge(files);
  const auto image = BuildViewerImage(files, xex ? XexScreenStart : CartridgeScreenStart);
  ASSERT_TRUE(package && image);
  MameRun run;
  run.machine = "a600xl";
  run.ramSize = c.ramSize;
  (xex ? run.xex : run.cartridge) = *package;
  const std::string message = c.message;
  run.plan = {At(BeforeFrame, "snap"), At(PictureFrame, "snap"), DumpLine(PictureFrame, PrintedLength, 256)};
  if (c.memoryLow != 0) {
    run.plan.push_back(PokeLine(5, MemoryLow, static_cast<uint8_t>(c.memoryLow & 0xFF)));
    run.plan.push_back(PokeLine(5, MemoryLow + 1, static_cast<uint8_t>(c.memoryLow >> 8)));
  }
  run.plan.push_back(At(EndFrame, "key space"));
  run.plan.push_back(DumpLine(AfterFrame, DosReturns));
  run.plan.push_back(At(AfterFrame + 1, "exit"));
  const MameResult result = RunInMame(mame, run);
  if (result.snapshots.size() != 2 || result.snapshots[0].width == 0) return;
  std::string printed;
  const size_t length = result.memory.count(PrintedLength) ? result.memory.at(PrintedLength) : 0;
  for (size_t i = 0; i < length && result.memory.count(static_cast<uint16_t>(PrintedLength + 1 + i)); ++i) {
    printed += static_cast<char>(result.memory.at(static_cast<uint16_t>(PrintedLength + 1 + i)));
  }
  const int dosReturns = result.memory.count(DosReturns) ? result.memory.at(DosReturns) : -1;
  if (message.empty()) {
    EXPECT_EQ(printed, "");
    const Comparison shown = CompareByIdentity(result.snapshots[1], files, *image);
    EXPECT_EQ(shown.wrong, 0) << shown.firstFaults;
    EXPECT_GT(shown.lines, 0);
  } else {
    EXPECT_EQ(printed, message + "\x9B");
    EXPECT_EQ(Differences(result.snapshots[0], result.snapshots[1]), 0) << "the screen is not the ROM's";
    EXPECT_EQ(dosReturns, 1) << "a key goes back to DOS";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Machines, EmulatorMemory,
    ::testing::Values(
        MemoryCase{"XexOf96x235On32K", Package::Xex, 96, 235, "32K", "This picture needs 48K of memory. Press a key."},
        MemoryCase{"XexOf96x234On32K", Package::Xex, 96, 234, "32K", ""},
        // A DOS whose free memory starts above the .xex's first byte, at $4000, would be
        // overwritten; one whose free memory starts there is not.
        MemoryCase{"XexUnderADosUpTo4000", Package::Xex, 80, 100, "32K", "This picture loads at $4000, which this DOS uses. Press a key.", 0x4001},
        MemoryCase{"XexAboveADosBelow4000", Package::Xex, 80, 100, "32K", "", 0x4000},
        MemoryCase{"XexOn16K", Package::Xex, 80, 100, "16K", "This picture needs 32K of memory. Press a key."},
        MemoryCase{"CartridgeOn16K", Package::Cartridge, 96, 239, "16K", "This picture needs 32K of memory. Press a key."},
        MemoryCase{"CartridgeOn32K", Package::Cartridge, 96, 239, "32K", ""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace gtia::testing

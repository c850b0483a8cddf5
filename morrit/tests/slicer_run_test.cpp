// The whole slicer, run in a scratch folder: files, console, exit status and screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>

#include "colour/chart.h"
#include "slicer/tests/literal_slicer.h"
#include "morrit/tests/morrit_fixture.h"

namespace gtia {
namespace {

using testing::Bytes;
using testing::Exists;
using testing::FarApartPalette;
using testing::MakeIndexedPicture;
using testing::ReadFile;
using testing::RunSlicerHere;
using testing::RunSlicerOn;
using testing::ScratchFolder;
using testing::SlicerRun;
using testing::WriteFile;

// Replays the display files as the target machine does, line by line, and checks that every
// pixel shows on the preview the colour that its register holds on that line.
void ExpectFilesMatchThePreview(const SlicerRun& run, int width, int height) {
  const int packedWidth = width / 2;
  ASSERT_EQ(run.packedPixels.size(), static_cast<size_t>(packedWidth * height));
  ASSERT_EQ(run.initialRegisters.size(), 9u);
  // The highest offset belongs to slot 1's colour byte on the last line, 768 + (height - 2), so
  // the length is 767 + height: 769 for two lines and 1024 for 257. A picture of one line has no
  // records, which leaves the file empty.
  ASSERT_EQ(run.changeTable.size(), height >= 2 ? static_cast<size_t>(767 + height) : 0u);
  std::array<int, 9> registers{};
  for (int r = 0; r < 9; ++r) registers[static_cast<size_t>(r)] = run.initialRegisters[static_cast<size_t>(r)] / 2;
  for (int y = 0; y < std::min(height, ScreenHeight); ++y) {
    if (y > 0) {
      for (int slot = 0; slot < 2; ++slot) {
        const size_t at = static_cast<size_t>(slot * 512 + y - 1);
        ASSERT_LT(run.changeTable[at], 9);
        registers[run.changeTable[at]] = run.changeTable[at + 256] / 2;
      }
    }
    // A picture pixel covers four screen pixels, so 80 of them fit across the 320, and the first
    // of the four is compared. An odd last pixel was not packed and is left out by 2 *
    // packedWidth.
    for (int x = 0; x < std::min(2 * packedWidth, ScreenWidth / 4); ++x) {
      const uint8_t packed = run.packedPixels[static_cast<size_t>(y * packedWidth + x / 2)];
      // The left pixel of a pair sits in the high four bits, so byte 0x12 means register 1, then
      // register 2.
      const int r = x % 2 ? packed & 0x0F : packed >> 4;
      ASSERT_LT(r, 9);
      ASSERT_EQ(run.screen.pixels[static_cast<size_t>(y * ScreenWidth + 4 * x)], registers[static_cast<size_t>(r)])
          << "line " << y << " pixel " << x;
    }
  }
}

// Random noise puts far more than nine colours on a line of 80 pixels, so the slicer has to merge.
// The replay then fails on a register number above 8, and also if the two records per line don't
// account for the colours on the screen. An empty console shows that no colour was reported
// missing.
TEST(Slicer, NoisePictureKeepsNineRegistersAndTwoChangesPerLine) {
  ScratchFolder folder;
  std::mt19937 random(7);
  const Bytes picture = MakeIndexedPicture(80, 200, [&](int, int) {
    return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 127)(random));
  });
  const SlicerRun run = RunSlicerOn(testing::SpreadPalette(), picture);
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.console, "");
  ExpectFilesMatchThePreview(run, 80, 200);
  EXPECT_TRUE(run.previewWasClosed);
}

// The palette of the bundled chart, read at its sample offsets.
Palette BundledPalette() {
  // RunSlicerOn writes this palette out again through MakeChart, so the slicer reads a chart
  // rebuilt from these samples and not the bundled file itself.
  const Bytes chart = ReadFile(testing::DataFolder() / "colors3.bmp");
  Palette palette;
  for (int i = 0; i < PaletteSize; ++i) {
    const auto at = static_cast<size_t>(ChartSampleOffset(i));
    palette.entries[static_cast<size_t>(i)] = Colour{chart[at], chart[at + 1], chart[at + 2]};
  }
  return palette;
}

// Random pictures of every shape through the slicer and through the step-by-step model: the
// files, the console, the status and the screen must agree byte for byte.
TEST(Slicer, AgreesWithTheStepByStepModel) {
  // The generator is seeded once and its state carries on from round to round. A failing round can
  // therefore be repeated only by running the rounds before it, and an added or removed draw
  // changes the pictures that follow.
  std::mt19937 random(2026);
  const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  Palette clustered;  // eight colours, each with near and exact copies: many ties
  for (int i = 0; i < PaletteSize; ++i) {
    // Entry 8 has base 0 and offset 1, one step of red away from entry 0, while entry 32 has base
    // 0 and offset 0 again and equals it. Such ties show whether slicer and model choose the same
    // entry among equals.
    const int base = i % 8, offset = (i / 8) % 4;
    clustered.entries[static_cast<size_t>(i)] = Colour{static_cast<int16_t>(base * 30 + offset),
                                                       static_cast<int16_t>(200 - base * 25),
                                                       static_cast<int16_t>((base * 70) % 256)};
  }
  const std::vector<Palette> palettes = {BundledPalette(), testing::SpreadPalette(), FarApartPalette(), clustered};

  // Four palettes and three styles repeat together after 12 rounds, so 120 rounds give each
  // pairing ten times. Round 0 takes the largest picture allowed, 192 x 257; the others stay at 40
  // lines or fewer.
  for (int round = 0; round < 120; ++round) {
    const Palette& palette = palettes[static_cast<size_t>(round) % palettes.size()];
    const bool full = round == 0;
    const auto width = static_cast<int16_t>(full ? 192 : uniform(1, 192));
    const auto height = static_cast<int16_t>(full ? 257 : uniform(1, 40));
    const int spread = uniform(1, 128), style = round % 3;
    const int offset = uniform(0, 127);
    const Bytes picture = MakeIndexedPicture(width, height, [&](int x, int y) {
      switch (style) {
        case 0:  // noise over part of the palette
          // The range wraps round the end of the palette: offset 120 with spread 20 gives indexes
          // 120 to 127 and then 0 to 11.
          return static_cast<uint8_t>((offset + uniform(0, spread - 1)) % 128);
        case 1:  // a gradient with a little noise, so that lines carry most of their colours
          // Across 192 pixels x / 12 runs from 0 to 15, and the noise adds up to 2. The base moves
          // on by one index every three lines, so neighbouring lines share most of their range.
          return static_cast<uint8_t>((x / 12 + y / 3 + uniform(0, 2) + offset) % 128);
        default:  // blocks
          // Blocks are 16 pixels wide and 8 lines high, so a line of 192 pixels crosses 12 of them
          // and can ask for more than nine colours, while the lines within a block row are alike.
          return static_cast<uint8_t>(((x / 16) * 7 + (y / 8) * 3 + offset) % std::max(spread, 1) % 128);
      }
    });
    ScratchFolder folder;
    const SlicerRun run = RunSlicerOn(palette, picture);
    const testing::LiteralSlice expected = testing::SliceLiterally(palette, picture);
    // Names the round and size in the message of whichever assertion below fails, as the loop
    // stops at the first difference.
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(width) + " x " + std::to_string(height));
    ASSERT_EQ(run.status, expected.status);
    ASSERT_EQ(run.console, expected.console);
    ASSERT_EQ(run.initialRegisters, expected.initialRegisters);
    ASSERT_EQ(run.changeTable, expected.changeTable);
    ASSERT_EQ(run.packedPixels, expected.packedPixels);
    // The range is taken from the model's screen, so the preview must hold at least as many
    // pixels.
    ASSERT_TRUE(std::equal(expected.screen.begin(), expected.screen.end(), run.screen.pixels.begin()));
  }
}

TEST(Slicer, PaletteIsLoadedIntoTheColourTable) {
  ScratchFolder folder;
  const Palette palette = testing::SpreadPalette();
  // A picture of 0 x 0 has no lines to slice or draw, which leaves the loading of the palette as
  // the thing under test.
  const SlicerRun run = RunSlicerOn(palette, MakeIndexedPicture(0, 0, Bytes{}));
  ASSERT_EQ(run.status, 0);
  for (int i = 0; i < PaletteSize; ++i) {
    const Colour& c = palette.entries[static_cast<size_t>(i)];
    // The colour table holds a quarter of each 8-bit component, rounded down: 255 becomes 63 and
    // 202 becomes 50.
    EXPECT_EQ(run.screen.colourTable[static_cast<size_t>(i)],
              (DisplayColour{static_cast<uint8_t>(c.red / 4), static_cast<uint8_t>(c.green / 4),
                             static_cast<uint8_t>(c.blue / 4)}));
  }
  // The first entry past the palette must keep its default value.
  EXPECT_EQ(run.screen.colourTable[128], DefaultColourTable()[128]);
}

// Sizes at the edges: the lengths of the three files, the status and the console.
struct SizeCase {
  const char* name;
  int16_t width, height;
  size_t pixelBytes;  // bytes after the header; missing ones read as index 0
  int status;
  // In a run that ends normally packedLength is width / 2 * height, and changeLength is 767 +
  // height from two lines up, otherwise 0. For 5 x 4 that is 2 * 4 = 8 and 771.
  size_t packedLength, changeLength;
  const char* console;  // nullptr: empty
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class Sizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Sizes, FileLengths) {
  const SizeCase& c = GetParam();
  ScratchFolder folder;
  Bytes pixels(c.pixelBytes);
  // Steps of 7 give 128 different indexes before they repeat, so a wide line holds many more
  // colours than there are registers.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7) % 128);
  const SlicerRun run = RunSlicerOn(FarApartPalette(), MakeIndexedPicture(c.width, c.height, pixels));
  EXPECT_EQ(run.status, c.status);
  if (c.console == nullptr) {
    EXPECT_EQ(run.console, "");
  } else {
    EXPECT_NE(run.console.find(c.console), std::string::npos) << run.console;
  }
  EXPECT_EQ(run.packedPixels.size(), c.packedLength);
  EXPECT_EQ(run.changeTable.size(), c.changeLength);
  EXPECT_EQ(run.initialRegisters.size(), c.height >= 1 ? 9u : 0u);
  // At height 0 there are no registers to start the replay from, and below width 2 no packed
  // pixels to compare.
  if (c.status == 0 && c.height >= 1 && c.width >= 2) ExpectFilesMatchThePreview(run, c.width, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sizes,
    ::testing::Values(SizeCase{"HeightZero", 8, 0, 0, 0, 0, 0, nullptr},
                    SizeCase{"HeightOne", 8, 1, 8, 0, 4, 0, nullptr},
                    SizeCase{"HeightTwo", 8, 2, 16, 0, 8, 769, nullptr},
                    SizeCase{"HeightTwoFiftySeven", 192, 257, 192 * 257, 0, 96 * 257, 1024, nullptr},
                    SizeCase{"WidthOne", 1, 3, 3, 0, 0, 770, nullptr},
                    SizeCase{"OddWidth", 5, 4, 20, 0, 8, 771, nullptr},
                    SizeCase{"ShortFile", 6, 3, 7, 0, 9, 770, nullptr},
                    SizeCase{"WidthZeroHeightOne", 0, 1, 0, 0, 0, 0, nullptr},
                    // Line 1's fill record names register 0, which line 0 left free: its
                    // colour byte is -2, and the register number byte is all that is written.
                    SizeCase{"WidthZeroHeightTwo", 0, 2, 0, 1, 0, 1,
                             "\r\nIllegal function call in module MORRIT"}),
    [](const ::testing::TestParamInfo<SizeCase>& test) { return test.param.name; });

TEST(Slicer, WidthZeroWritesFreeRegistersToThePaletteFile) {
  ScratchFolder folder;
  const SlicerRun run = RunSlicerOn(FarApartPalette(), MakeIndexedPicture(0, 2, Bytes{}));
  EXPECT_EQ(run.initialRegisters, Bytes(9, 2));
  EXPECT_EQ(run.changeTable, Bytes{0});
}

TEST(Slicer, ShortFileReadsMissingPixelsAsIndexZero) {
  ScratchFolder folder;
  Palette palette = FarApartPalette();
  const SlicerRun run = RunSlicerOn(palette, MakeIndexedPicture(2, 1, Bytes{}));
  ASSERT_EQ(run.status, 0);
  // Both pixels have index 0 and share register 0, so the packed byte is 0x00. Register 0 stores
  // colour byte 0, which differs from the 2 of the eight free registers.
  EXPECT_EQ(run.packedPixels, Bytes{0x00});
  EXPECT_EQ(run.initialRegisters, (Bytes{0, 2, 2, 2, 2, 2, 2, 2, 2}));
}

TEST(Slicer, OddWidthLinesFollowEachOtherWithoutGaps) {
  ScratchFolder folder;
  // Line y is all index y + 1; one colour per line, so register 0 changes on every line.
  const SlicerRun run = RunSlicerOn(FarApartPalette(), MakeIndexedPicture(3, 3, [](int, int y) {
    return static_cast<uint8_t>(y + 1);
  }));
  ASSERT_EQ(run.status, 0);
  // Register 0 holds index 1, whose colour byte is 2, the same value that a free register gives,
  // so the nine bytes look alike.
  EXPECT_EQ(run.initialRegisters, (Bytes{2, 2, 2, 2, 2, 2, 2, 2, 2}));
  ASSERT_EQ(run.changeTable.size(), 770u);
  EXPECT_EQ(run.changeTable[0], 0);
  EXPECT_EQ(run.changeTable[256], 4);
  EXPECT_EQ(run.changeTable[257], 6);
  EXPECT_EQ(run.changeTable[768], 4);  // fill record: register 0 as it now is
  EXPECT_EQ(run.changeTable[769], 6);
}

struct RefusalCase {
  const char* name;
  Bytes picture;
  const char* console;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// A picture the slicer cannot slice is refused before the outputs are touched.
TEST_P(Refusals, NameTheValueAndLeaveTheOutputsAlone) {
  const RefusalCase& c = GetParam();
  ScratchFolder folder;
  // Two outputs are planted with known bytes and sliced.dli is left absent, so the checks below
  // notice both a file that was emptied and one that was created.
  WriteFile("sliced.bin", {1, 2, 3});
  WriteFile("sliced.pal", {4});
  const SlicerRun run = RunSlicerOn(FarApartPalette(), c.picture);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, c.console);
  EXPECT_EQ(run.packedPixels, (Bytes{1, 2, 3}));
  EXPECT_EQ(run.initialRegisters, (Bytes{4}));
  EXPECT_FALSE(Exists("sliced.dli"));
}

Bytes WithPixel(int16_t width, int16_t height, size_t at, uint8_t value) {
  // Other pixels are 1, a valid index, so the one at `at` is the sole cause of a refusal. `at`
  // counts row by row from 0 and must be below width * height.
  Bytes pixels(static_cast<size_t>(width * height), 1);
  pixels[at] = value;
  return MakeIndexedPicture(width, height, pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"WidthAbove192", MakeIndexedPicture(193, 1, Bytes(193)),
                    "bc128.bin width 193 is outside 0..192\r\n"},
        RefusalCase{"NegativeWidth", MakeIndexedPicture(-1, 1, Bytes{}),
                    "bc128.bin width -1 is outside 0..192\r\n"},
        RefusalCase{"HeightAbove257", MakeIndexedPicture(2, 258, Bytes{}),
                    "bc128.bin height 258 is outside 0..257\r\n"},
        RefusalCase{"NegativeHeight", MakeIndexedPicture(2, -3, Bytes{}),
                    "bc128.bin height -3 is outside 0..257\r\n"},
        RefusalCase{"PixelAbove127", WithPixel(5, 3, 7, 128),
                    "bc128.bin pixel 128 at line 1 column 2 is above 127\r\n"},
        RefusalCase{"LastPixelAbove127", WithPixel(5, 3, 14, 255),
                    "bc128.bin pixel 255 at line 2 column 4 is above 127\r\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& test) { return test.param.name; });

TEST(Slicer, BytesBeyondThePictureAreNotChecked) {
  ScratchFolder folder;
  // The picture needs two bytes, so 200 lies past its end and must not be refused although it is
  // above 127.
  Bytes picture = MakeIndexedPicture(2, 1, Bytes{3, 4, 200});
  const SlicerRun run = RunSlicerOn(FarApartPalette(), picture);
  EXPECT_EQ(run.status, 0) << run.console;
}

TEST(Slicer, MissingInputsAreRefusedAndNothingIsCreated) {
  for (const char* missing : {"colors3.bmp", "bc128.bin"}) {
    ScratchFolder folder;
    WriteFile("colors3.bmp", testing::MakeChart(FarApartPalette()));
    WriteFile("bc128.bin", MakeIndexedPicture(2, 2, Bytes(4, 1)));
    WriteFile("sliced.bin", {9});
    // Both inputs are written first and one is taken away, so the one that remains is valid and
    // the refusal has to come from the missing file.
    std::filesystem::remove(missing);
    const SlicerRun run = RunSlicerHere();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.console.find(missing), std::string::npos) << run.console;
    // Trying to open an input must not create it as an empty file.
    EXPECT_FALSE(Exists(missing));
    EXPECT_EQ(run.packedPixels, Bytes{9});
    EXPECT_FALSE(Exists("sliced.pal"));
    EXPECT_FALSE(Exists("sliced.dli"));
  }
}

ino_t InodeOf(const char* name) {
  struct stat info {};
  // An inode number identifies the file itself whatever its contents; 0 stands for a file that
  // stat cannot find.
  return stat(name, &info) == 0 ? info.st_ino : 0;
}

TEST(Slicer, NonEmptyOutputsAreReplacedAndEmptyOnesKept) {
  ScratchFolder folder;
  WriteFile("sliced.bin", Bytes(50, 0xEE));
  WriteFile("sliced.pal", {});
  WriteFile("sliced.dli", Bytes(2000, 0xEE));
  const ino_t emptyOne = InodeOf("sliced.pal");
  const SlicerRun run = RunSlicerOn(FarApartPalette(), MakeIndexedPicture(4, 2, Bytes(8, 3)));
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(InodeOf("sliced.pal"), emptyOne);
  EXPECT_EQ(run.packedPixels, Bytes(4, 0x00));
  EXPECT_EQ(run.initialRegisters, (Bytes{6, 2, 2, 2, 2, 2, 2, 2, 2}));
  Bytes dli(769, 0);
  dli[256] = 6;
  dli[768] = 6;
  EXPECT_EQ(run.changeTable, dli);
}

TEST(Slicer, KeyWaitConsumesOneKey) {
  ScratchFolder folder;
  WriteFile("colors3.bmp", testing::MakeChart(FarApartPalette()));
  WriteFile("bc128.bin", MakeIndexedPicture(0, 0, Bytes{}));
  EXPECT_EQ(RunSlicerHere("q").status, 0);
  // With no key in the pipe the wait meets end of input at once and must end normally there too.
  EXPECT_EQ(RunSlicerHere("").status, 0);
}

// The bundled sample through both programs, as the README chains them.
TEST(Slicer, ChainedFromTheQuantizer) {
  ScratchFolder folder;
  std::filesystem::copy_file(testing::DataFolder() / "colors3.bmp", "colors3.bmp");
  std::filesystem::copy_file(testing::DataFolder() / "astronaut_80x192.bmp", "PICTURE.BMP");
  // The quantizer runs as a separate process and leaves bc128.bin in this folder, which the slicer
  // below picks up together with the chart.
  ASSERT_EQ(testing::RunCommand(testing::BuiltProgram("talvenor").string() + " PICTURE.BMP </dev/null >/dev/null"), 0);
  const SlicerRun run = RunSlicerHere();
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.console, "");
  ExpectFilesMatchThePreview(run, 80, 192);
}

// A change table that refuses every write: line 0 is written in full, and the run stops at line
// 1's first record, whatever the free space says.
TEST(Slicer, AnOutputThatRefusesWritesStopsTheRunAtItsFirstWrite) {
  ScratchFolder folder;
  // /dev/full can be opened but fails each write for lack of space. The fixture reads back
  // ordinary files alone, so it skips this device, which would supply zeros without end.
  std::filesystem::create_symlink("/dev/full", "sliced.dli");
  const SlicerRun run = testing::RunSlicerOn(FarApartPalette(), MakeIndexedPicture(80, 3, [](int x, int y) {
    return static_cast<uint8_t>((x + y) % 12);
  }));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.console.starts_with("\r\nDisk full in module MORRIT")) << run.console;
  EXPECT_EQ(run.initialRegisters.size(), 9u);
  EXPECT_EQ(run.packedPixels.size(), 40u);
}

// Started with standard input, output or error closed, the programs write their console nowhere
// rather than into the first file they open: the picture stays as it was and the outputs are
// those of an ordinary run.
TEST(Programs, ClosedStandardStreamsLeaveEveryFileAsAnOrdinaryRunDoes) {
  ScratchFolder folder;
  std::filesystem::copy_file(testing::DataFolder() / "colors3.bmp", "colors3.bmp");
  std::filesystem::copy_file(testing::DataFolder() / "astronaut_80x192.bmp", "pic.bmp");
  const Bytes picture = ReadFile("pic.bmp");
  const std::string talvenor = testing::BuiltProgram("talvenor").string(), morrit = testing::BuiltProgram("morrit").string();
  // Without these variables morrit runs with no window and no screenshot.
  const std::string headless = "env -u DISPLAY -u WAYLAND_DISPLAY -u MORRIT_SCREENSHOT ";
  ASSERT_EQ(testing::RunCommand(talvenor + " pic.bmp >/dev/null && " + headless + morrit + " </dev/null >/dev/null"), 0);
  std::map<std::string, Bytes> ordinary;
  for (const char* name : {"bc128.bin", "bc128.bmp", "sliced.bin", "sliced.pal", "sliced.dli"}) ordinary[name] = ReadFile(name);
  // A closed standard stream frees its descriptor number, and the next file opened takes the
  // lowest free one, so console text could land in that file. The shell applies redirections from
  // left to right, so in the second case the later <&- also closes morrit's </dev/null.
  for (const char* closing : {">&-", "<&- >&- 2>&-", "2>&-"}) {
    // Removing the outputs first ensures that the comparison below sees files made by this run.
    for (const auto& [name, bytes] : ordinary) std::filesystem::remove(name);
    EXPECT_EQ(testing::RunCommand("sh -c '" + talvenor + " pic.bmp " + closing + "'"), 0) << closing;
    EXPECT_EQ(testing::RunCommand("sh -c '" + headless + morrit + " </dev/null " + closing + "'"), 0) << closing;
    EXPECT_EQ(ReadFile("pic.bmp"), picture) << closing;
    for (const auto& [name, bytes] : ordinary) EXPECT_EQ(ReadFile(name), bytes) << closing << " " << name;
  }
}

// The built program under a file-size limit: the write that does not fit ends the run.
TEST(Slicer, FileSizeLimitEndsInDiskFull) {
  ScratchFolder folder;
  WriteFile("colors3.bmp", testing::MakeChart(FarApartPalette()));
  std::mt19937 random(3);
  WriteFile("bc128.bin", MakeIndexedPicture(192, 257, [&](int, int) {
    return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 127)(random));
  }));
  // No window or screenshot: the run must stay headless wherever the test runs.
  const std::string command = "trap '' XFSZ; ulimit -f 8; exec env -u DISPLAY -u WAYLAND_DISPLAY -u MORRIT_SCREENSHOT " +
                              testing::BuiltProgram("morrit").string() + " </dev/null >console.txt 2>&1";
  // The packed file needs 96 * 257 = 24672 bytes, more than the limit of 8 blocks allows. The
  // ignored XFSZ signal stays ignored across exec, so the write that is too long returns an error
  // that the program can report, where the signal would otherwise kill it.
  EXPECT_EQ(testing::RunCommand("sh -c \"" + command + "\""), 1);
  const Bytes console = ReadFile("console.txt");
  const std::string text(console.begin(), console.end());
  EXPECT_NE(text.find("\r\nDisk full in module MORRIT"), std::string::npos) << text;
}

}  // namespace
}  // namespace gtia

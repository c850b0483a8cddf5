// The viewer in a real emulator: MAME's a800xl runs the cartridge, or the .xex (loaded by the
// ROM from the test's cartridge), under the project's own
// start-up ROM (start_rom.s; MAME takes ROM files of the right names with a warning about their
// checksums), and on every picture line every pixel that MAME's screen shows must have the
// colour the decoder gives for it. MAME's palette is its own, so colours are compared by
// identity: each colour byte must show as one RGB value, and no two colour bytes as the same.
// Skipped, saying so, where MAME is not installed.
#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>

#include "tests/support/test_support.h"
#include "viewer/tests/fixtures.h"
#include "viewer/tests/start_rom_bytes.h"
#include "viewer/viewer_bytes.h"
#include "viewer/viewer_image.h"

#ifdef GTIA_VIEWER_HAVE_STB
#include <stb_image.h>
#endif

namespace gtia::testing {
namespace {

// Where MAME's a800 screen shows ANTIC's picture: its rows are scan lines 15..246, and a picture
// pixel of the 9-colour mode is 4 columns wide from column 8 (normal playfield) or -24 (wide).
constexpr int FirstShownScanLine = 15, LastShownScanLine = 246;  // later rows are vertical blank
constexpr int NormalPlayfieldColumn = 8, WidePlayfieldColumn = -24;
constexpr int ColumnsPerPixel = 4;

std::string FindMame() {
  for (const char* candidate : {"mame", "/usr/games/mame"}) {
    if (RunCommand(std::string("command -v ") + candidate + " >/dev/null 2>&1") == 0) return candidate;
  }
  return "";
}

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // row by row
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

#ifdef GTIA_VIEWER_HAVE_STB
Frame ReadSnapshot(const std::filesystem::path& path) {
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = stbi_load(path.string().c_str(), &width, &height, &channels, 3);
  Frame frame;
  if (pixels == nullptr) return frame;
  frame.width = width;
  frame.height = height;
  for (size_t i = 0; i < static_cast<size_t>(width * height) * 3; i += 3) {
    frame.rgb.push_back(uint32_t{pixels[i]} << 16 | uint32_t{pixels[i + 1]} << 8 | pixels[i + 2]);
  }
  stbi_image_free(pixels);
  return frame;
}
#endif

// Runs the cartridge for two emulated seconds and returns MAME's snapshot of the last frame.
// With `key`, that key is typed after two seconds, and the snapshot is taken two seconds later.
Frame RunInMame(const std::string& mame, const Bytes& cartridge, const std::string& key = "") {
  ScratchFolder folder;
  std::filesystem::create_directories("roms/a800xl");
  Bytes os(16384, 0xFF);
  std::copy(std::begin(start_rom_bytes::Code), std::end(start_rom_bytes::Code), os.begin());
  std::copy(std::begin(start_rom_bytes::Vectors), std::end(start_rom_bytes::Vectors), os.begin() + 0x3FFA);
  WriteFile("roms/a800xl/co61598b.rom", os);
  WriteFile("roms/a800xl/co60302a.rom", Bytes(8192, 0xFF));  // BASIC: never switched on
  WriteFile("picture.car", cartridge);
  const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + mame +
                              " a800xl -noreadconfig -homepath . -rompath roms -cart picture.car"
                              " -video none -sound none -nothrottle -skip_gameinfo -snapshot_directory snap" +
                              (key.empty() ? " -seconds_to_run 2"
                                           : " -seconds_to_run 4 -autoboot_delay 2 -autoboot_command '" + key + "'") +
                              " > mame.log 2>&1";
  const int status = RunCommand(command);
  std::ifstream logFile("mame.log");
  std::stringstream log;
  log << logFile.rdbuf();
  EXPECT_EQ(status, 0) << command << "\n" << log.str();
  Frame frame;
#ifdef GTIA_VIEWER_HAVE_STB
  frame = ReadSnapshot("snap/a800xl/0000.png");
#endif
  EXPECT_GT(frame.width, 0) << "MAME wrote no snapshot\n" << log.str();
  return frame;
}

std::string Hex(uint32_t rgb) {
  std::ostringstream text;
  text << std::hex << std::setw(6) << std::setfill('0') << rgb;
  return text.str();
}

struct Comparison {
  int lines = 0, pixels = 0, wrong = 0;
  std::string firstFaults;
  std::map<uint8_t, uint32_t> shownAs;  // how MAME showed each colour byte
};

// Compares every pixel that the frame shows whole against the decoded picture.
// The picture's place comes from its display list: line 0 follows the blank lines, which start
// at scan line 8.
Comparison CompareByIdentity(const Frame& frame, const DisplayFiles& files, const ViewerImage& image) {
  const DecodedPicture picture = DecodeDisplayFiles(files);
  const bool wide = files.width > 80;
  const int lineBytes = wide ? 48 : 40;
  const int firstColumn = (wide ? WidePlayfieldColumn : NormalPlayfieldColumn) +
                          ColumnsPerPixel * 2 * ((lineBytes - files.width / 2) / 2);
  Memory memory{};
  Load(memory, image);
  const int firstRow = 8 + WalkDisplayList(memory, viewer_bytes::DisplayList, lineBytes).blankLines - FirstShownScanLine;
  Comparison result;
  std::map<uint8_t, uint32_t>& shownAs = result.shownAs;
  std::map<uint32_t, uint8_t> shownFor;
  const auto fault = [&result](const std::string& what) {
    if (++result.wrong <= 5) result.firstFaults += what + "\n";
  };
  for (int y = 0; y < files.height; ++y) {
    const int row = firstRow + y;
    if (row < 0 || row > LastShownScanLine - FirstShownScanLine || row >= frame.height) continue;
    ++result.lines;
    for (int x = 0; x < files.width; ++x) {
      const int column = firstColumn + ColumnsPerPixel * x;
      if (column < 0 || column + ColumnsPerPixel > frame.width) continue;
      ++result.pixels;
      const uint8_t expected = picture.colourBytes[static_cast<size_t>(y * files.width + x)];
      for (int k = 0; k < ColumnsPerPixel; ++k) {
        const uint32_t rgb = frame.At(column + k, row);
        const auto [as, newByte] = shownAs.emplace(expected, rgb);
        const auto [other, newRgb] = shownFor.emplace(rgb, expected);
        const auto where = [&] {
          return "line " + std::to_string(y) + " pixel " + std::to_string(x) + ": colour byte " +
                 std::to_string(expected) + " shows as " + Hex(rgb);
        };
        if (as->second != rgb) {
          fault(where() + ", elsewhere as " + Hex(as->second));
          break;
        }
        if (other->second != expected) {
          fault(where() + ", which colour byte " + std::to_string(other->second) + " shows as too");
          break;
        }
      }
    }
  }
  return result;
}

// The .xex in the test's cartridge, for the start-up ROM to load as DOS would: its length, then
// its bytes; $BFFC stays $FF, so that the ROM does not take it for a cartridge program.
Bytes XexInCartridge(const Bytes& xex) {
  Bytes rom(CartridgeBytes, 0xFF);
  EXPECT_LE(xex.size() + 2, 0x3FFAu) << "the .xex does not fit into the test's cartridge";
  rom[0] = static_cast<uint8_t>(xex.size() & 0xFF);
  rom[1] = static_cast<uint8_t>(xex.size() >> 8);
  std::copy_n(xex.begin(), std::min(xex.size(), size_t{0x3FF8}), rom.begin() + 2);
  uint32_t sum = 0;
  for (const uint8_t byte : rom) sum += byte;
  Bytes car{'C', 'A', 'R', 'T', 0, 0, 0, 2};
  for (int shift = 24; shift >= 0; shift -= 8) car.push_back(static_cast<uint8_t>(sum >> shift));
  car.insert(car.end(), 4, 0);
  car.insert(car.end(), rom.begin(), rom.end());
  return car;
}

enum class Package { Cartridge, Xex };

struct EmulatorCase {
  const char* name;
  Package package;
  int width, height;
  int shownLines, shownPixelsPerLine;  // what MAME's screen shows of the picture
};
void PrintTo(const EmulatorCase& c, std::ostream* out) { *out << c.name; }

class Emulator : public ::testing::TestWithParam<EmulatorCase> {};

TEST_P(Emulator, EveryShownPixelHasTheDecodersColour) {
  const std::string mame = FindMame();
  if (mame.empty()) GTEST_SKIP() << "MAME is not installed: the viewer is not run in an emulator";
#ifndef GTIA_VIEWER_HAVE_STB
  GTEST_SKIP() << "built without stb_image (libstb-dev): MAME's snapshot cannot be read";
#endif
  const EmulatorCase& c = GetParam();
  const DisplayFiles files = RandomDisplayFiles(c.width, c.height, 2024);
  const bool xex = c.package == Package::Xex;
  const auto package = xex ? BuildXex(files) : BuildCartridge(files);
  ASSERT_TRUE(package) << package.error().Message();
  const auto cartridge = xex ? XexInCartridge(*package) : *package;
  const auto image = BuildViewerImage(files, xex ? XexScreenStart : CartridgeScreenStart);
  ASSERT_TRUE(image) << image.error().Message();
  const Frame frame = RunInMame(mame, cartridge);
  if (frame.width == 0) return;
  const Comparison result = CompareByIdentity(frame, files, *image);
  EXPECT_EQ(result.lines, c.shownLines);
  EXPECT_EQ(result.pixels, c.shownLines * c.shownPixelsPerLine);
  EXPECT_EQ(result.wrong, 0) << result.firstFaults;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, Emulator,
    ::testing::Values(EmulatorCase{"FullWidth192Lines", Package::Cartridge, 80, 192, 192, 80},
                      // MAME shows scan lines 15..246, and 83 whole pixels of the wide playfield.
                      EmulatorCase{"WideTallestAcrossBothSplits", Package::Cartridge, 96, 239, 232, 83},
                      EmulatorCase{"NormalTallestAcrossBothSplits", Package::Cartridge, 80, 239, 232, 80},
                      EmulatorCase{"AllLinesThatMameShows", Package::Cartridge, 80, 232, 232, 80},
                      EmulatorCase{"NarrowCentred", Package::Cartridge, 38, 100, 100, 38},
                      EmulatorCase{"TwoLines", Package::Cartridge, 82, 2, 2, 82},
                      EmulatorCase{"XexFullWidth192Lines", Package::Xex, 80, 192, 192, 80},
                      EmulatorCase{"XexWideTallest", Package::Xex, 96, 239, 232, 83}),
    [](const ::testing::TestParamInfo<EmulatorCase>& test) { return std::string(test.param.name); });

// A key ends the viewer, which gives the display back as it found it: the start-up ROM's screen
// without DMA, whose border has colour byte $34. Line 0 of the picture shows $34 too, in
// register 0, so that the first run tells how MAME shows it.
TEST(EmulatorKey, AKeyEndsTheViewerAndGivesTheDisplayBack) {
  const std::string mame = FindMame();
  if (mame.empty()) GTEST_SKIP() << "MAME is not installed: the viewer is not run in an emulator";
#ifndef GTIA_VIEWER_HAVE_STB
  GTEST_SKIP() << "built without stb_image (libstb-dev): MAME's snapshot cannot be read";
#endif
  DisplayFiles files = RandomDisplayFiles(80, 192, 99);
  files.initial[0] = 0x34;
  files.initial[8] = 0x96;
  const auto cartridge = BuildCartridge(files);
  const auto image = BuildViewerImage(files, CartridgeScreenStart);
  ASSERT_TRUE(cartridge && image);
  const Frame picture = RunInMame(mame, *cartridge);
  if (picture.width == 0) return;
  const Comparison shown = CompareByIdentity(picture, files, *image);
  ASSERT_EQ(shown.wrong, 0) << shown.firstFaults;
  ASSERT_TRUE(shown.shownAs.count(0x34)) << "line 0 shows no pixel of register 0";
  const uint32_t border = shown.shownAs.at(0x34);

  const Frame after = RunInMame(mame, *cartridge, " ");
  if (after.width == 0) return;
  int other = 0;
  for (int y = 0; y <= LastShownScanLine - FirstShownScanLine; ++y) {
    for (int x = 0; x < after.width; ++x) other += after.At(x, y) != border;
  }
  EXPECT_EQ(other, 0) << "pixels that are not the border of before, " << Hex(border);
}

}  // namespace
}  // namespace gtia::testing

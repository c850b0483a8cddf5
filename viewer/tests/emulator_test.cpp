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

const std::filesystem::path ViewerSource = GTIA_VIEWER_SOURCE;

// Where MAME's a800 screen shows ANTIC's picture: its rows are scan lines 15..246, and a picture
// pixel of the 9-colour mode is 4 columns wide from column 8 (normal playfield) or -24 (wide).
constexpr int FirstShownScanLine = 15, LastShownScanLine = 246;  // later rows are vertical blank
constexpr int NormalPlayfieldColumn = 8, WidePlayfieldColumn = -24;
constexpr int ColumnsPerPixel = 4;

// The start-up ROM's meeting points with the script (start_rom.s).
constexpr uint16_t DosReturns = 0x0701, PrintedLength = 0x0500;
constexpr uint16_t Critical = 0x0042, MemoryLow = 0x02E7;  // CRITIC and MEMLO

// The frames of a run: the ROM's screen is up from the first frames until frame 20; the viewer
// shows the picture a few frames later.
constexpr int BeforeFrame = 15, PictureFrame = 60, EndFrame = 62, AfterFrame = 100;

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

struct MameRun {
  std::string machine = "a800xl";
  std::string ramSize;       // for the a600xl: "16K", "32K"...
  Bytes cartridge, xex;      // one of them
  std::vector<std::string> plan;  // mame_run.lua's lines; "snap" lines give the snapshots in order
};

struct MameResult {
  std::vector<Frame> snapshots;
  std::map<uint16_t, uint8_t> memory;  // what "dump" lines read
};

// A plan line that reads `length` bytes of memory from `address`.
std::string DumpLine(int frame, uint16_t address, int length = 1) {
  std::ostringstream line;
  line << frame << " dump " << std::hex << address << std::dec << " " << length << " dump-" << std::hex << address
       << ".bin";
  return line.str();
}

std::string At(int frame, const std::string& action) { return std::to_string(frame) + " " + action; }

// A plan line that writes `byte` at `address`.
std::string PokeLine(int frame, uint16_t address, uint8_t byte) {
  std::ostringstream line;
  line << frame << " poke " << std::hex << address << " " << int{byte};
  return line.str();
}

MameResult RunInMame(const std::string& mame, const MameRun& run) {
  ScratchFolder folder;
  Bytes os(16384, 0xFF);
  std::copy(std::begin(start_rom_bytes::Code), std::end(start_rom_bytes::Code), os.begin());
  std::copy(std::begin(start_rom_bytes::CioVector), std::end(start_rom_bytes::CioVector), os.begin() + 0x2456);
  std::copy(std::begin(start_rom_bytes::Vectors), std::end(start_rom_bytes::Vectors), os.begin() + 0x3FFA);
  const std::filesystem::path roms = "roms/" + run.machine;
  std::filesystem::create_directories(roms);
  WriteFile(roms / "co61598b.rom", os);             // the 800XL's
  WriteFile(roms / "co62024.rom", os);              // the 600XL's
  WriteFile(roms / "co60302a.rom", Bytes(8192, 0xFF));  // BASIC: never switched on
  std::string media;
  std::ofstream plan("plan.txt");
  if (!run.xex.empty()) {
    WriteFile("picture.xex", run.xex);
    plan << "2 load picture.xex\n";
  } else {
    WriteFile("picture.car", run.cartridge);
    media = " -cart picture.car";
  }
  for (const std::string& line : run.plan) plan << line << "\n";
  plan.close();
  std::filesystem::copy_file(ViewerSource / "tests/mame_run.lua", "mame_run.lua");
  // -seconds_to_run only stops a run whose script never exits.
  const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + mame + " " + run.machine +
                              (run.ramSize.empty() ? "" : " -ramsize " + run.ramSize) + media +
                              " -noreadconfig -homepath . -rompath roms -video none -sound none -nothrottle"
                              " -skip_gameinfo -snapshot_directory snap -autoboot_script mame_run.lua"
                              " -autoboot_delay 0 -seconds_to_run 60 > mame.log 2>&1";
  const int status = RunCommand(command);
  std::ifstream logFile("mame.log");
  std::stringstream log;
  log << logFile.rdbuf();
  EXPECT_EQ(status, 0) << command << "\n" << log.str();

  MameResult result;
  int snaps = 0;
  for (const std::string& line : run.plan) {
    std::istringstream words(line);
    int frame = 0;
    std::string action, address;
    words >> frame >> action >> address;
    if (action == "snap") ++snaps;
    if (action == "dump" && Exists("dump-" + address + ".bin")) {
      const Bytes bytes = ReadFile("dump-" + address + ".bin");
      const int first = std::stoi(address, nullptr, 16);
      for (size_t i = 0; i < bytes.size(); ++i) result.memory[static_cast<uint16_t>(first + static_cast<int>(i))] = bytes[i];
    }
  }
#ifdef GTIA_VIEWER_HAVE_STB
  for (int i = 0; i < snaps; ++i) {
    std::ostringstream name;
    name << "snap/" << run.machine << "/" << std::setw(4) << std::setfill('0') << i << ".png";
    result.snapshots.push_back(ReadSnapshot(name.str()));
    EXPECT_GT(result.snapshots.back().width, 0) << "MAME wrote no snapshot " << name.str() << "\n" << log.str();
  }
#endif
  return result;
}

std::string Hex(uint32_t rgb) {
  std::ostringstream text;
  text << std::hex << std::setw(6) << std::setfill('0') << rgb;
  return text.str();
}

struct Comparison {
  int lines = 0, pixels = 0, wrong = 0;
  std::string firstFaults;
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
  std::map<uint8_t, uint32_t> shownAs;  // how MAME showed each colour byte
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

// The pixels in which two snapshots differ.
int Differences(const Frame& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
  int count = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) count += a.rgb[i] != b.rgb[i];
  return count;
}

constexpr bool HaveStb() {
#ifdef GTIA_VIEWER_HAVE_STB
  return true;
#else
  return false;
#endif
}

#define SKIP_WITHOUT_MAME(mame)                                                                        \
  const std::string mame = FindMame();                                                                 \
  if (mame.empty()) GTEST_SKIP() << "MAME is not installed: the viewer is not run in an emulator";     \
  if (!HaveStb()) GTEST_SKIP() << "built without stb_image (libstb-dev): MAME's snapshot cannot be read"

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

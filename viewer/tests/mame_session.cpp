/*
 * Runs a viewer image in MAME and judges the picture it shows. A plan of text lines, each a frame
 * number and an action, goes to a Lua script inside the emulator; the same lines are parsed again
 * after the run to find the memory dumps and count the snapshots. Snapshots are then checked
 * against the decoded display files, or against each other. Reading them needs stb_image, so a
 * build without it returns none.
 */
#include "viewer/tests/mame_session.h"

#include <fstream>
#include <iomanip>
#include <sstream>

#include "viewer/tests/fixtures.h"
#include "viewer/tests/start_rom_bytes.h"
#include "viewer/viewer_bytes.h"

#ifdef GTIA_VIEWER_HAVE_STB
#include <stb_image.h>
#endif

namespace gtia::testing {

namespace {

const std::filesystem::path ViewerSource = GTIA_VIEWER_SOURCE;

}  // namespace

bool HaveStb() {
#ifdef GTIA_VIEWER_HAVE_STB
  return true;
#else
  return false;
#endif
}

// The PATH is tried first, then /usr/games, which it often lacks. An empty string means neither
// was found.
std::string FindMame() {
  for (const char* candidate : {"mame", "/usr/games/mame"}) {
    if (RunCommand(std::string("command -v ") + candidate + " >/dev/null 2>&1") == 0) return candidate;
  }
  return "";
}


#ifdef GTIA_VIEWER_HAVE_STB
// Asking stb for 3 channels gives RGB whatever the PNG holds; each pixel is packed as 0xRRGGBB. An
// unreadable file gives a default Frame, which RunInMame's width check is there to catch.
static Frame ReadSnapshot(const std::filesystem::path& path) {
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



// RunInMame reads the file name back as the fifth word, so it must hold no spaces. Frame 100,
// address 0x4000, length 16 gives "100 dump 4000 16 dump-100-4000.bin": the address is
// hexadecimal, the length decimal.
std::string DumpLine(int frame, uint16_t address, int length) {
  std::ostringstream line;
  line << frame << " dump " << std::hex << address << std::dec << " " << length << " dump-" << frame << "-" << std::hex
       << address << ".bin";
  return line.str();
}

std::string PokeLine(int frame, uint16_t address, uint8_t byte) {
  std::ostringstream line;
  // The cast makes the stream print a number, not a character; std::hex still holds, so 0x1F is
  // written as 1f.
  line << frame << " poke " << std::hex << address << " " << int{byte};
  return line.str();
}

std::string At(int frame, const std::string& action) { return std::to_string(frame) + " " + action; }

MameResult RunInMame(const std::string& mame, const MameRun& run) {
  ScratchFolder folder;
  Bytes os(16384, 0xFF);
  std::copy(std::begin(start_rom_bytes::Code), std::end(start_rom_bytes::Code), os.begin());
  // The 16 KiB ROM sits at 0xC000, so offset 0x2456 is 0xE456, the CIO entry, and 0x3FFA is
  // 0xFFFA, where the 6502 finds its NMI, reset and IRQ vectors.
  std::copy(std::begin(start_rom_bytes::CioVector), std::end(start_rom_bytes::CioVector), os.begin() + 0x2456);
  std::copy(std::begin(start_rom_bytes::Vectors), std::end(start_rom_bytes::Vectors), os.begin() + 0x3FFA);
  const std::filesystem::path roms = "roms/" + run.machine;
  std::filesystem::create_directories(roms);
  WriteFile(roms / "co61598b.rom", os);             // the 800XL's
  WriteFile(roms / "co62024.rom", os);              // the 600XL's
  WriteFile(roms / "co60302a.rom", Bytes(8192, 0xFF));  // BASIC: never switched on
  std::string media;
  std::ofstream plan("plan.txt");
  // A .xex is loaded by the plan at frame 2, once the machine is running; a cartridge must be in
  // place from the start, so it goes on the command line.
  if (!run.xex.empty()) {
    WriteFile("picture.xex", run.xex);
    plan << "2 load picture.xex\n";
  } else {
    WriteFile("picture.car", run.cartridge);
    media = " -cart picture.car";
  }
  for (const std::string& line : run.plan) plan << line << "\n";
  // Closing flushes the plan to disk before MAME starts and reads it.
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
    std::string action, address, length, file;
    words >> frame >> action >> address >> length >> file;
    if (action == "snap") ++snaps;
    if (action != "dump") continue;
    // A missing dump fails the test but still adds an empty entry, so result.dumps stays in step
    // with the plan's dump lines.
    const Bytes bytes = Exists(file) ? ReadFile(file) : Bytes{};
    EXPECT_FALSE(bytes.empty()) << "MAME dumped nothing for " << line << "\n" << log.str();
    const int first = std::stoi(address, nullptr, 16);
    for (size_t i = 0; i < bytes.size(); ++i) result.memory[static_cast<uint16_t>(first + static_cast<int>(i))] = bytes[i];
    result.dumps.push_back(bytes);
  }
#ifdef GTIA_VIEWER_HAVE_STB
  for (int i = 0; i < snaps; ++i) {
    std::ostringstream name;
    // MAME numbers a machine's snapshots from 0000 in the order taken, so the fourth is 0003.png.
    name << "snap/" << run.machine << "/" << std::setw(4) << std::setfill('0') << i << ".png";
    result.snapshots.push_back(ReadSnapshot(name.str()));
    EXPECT_GT(result.snapshots.back().width, 0) << "MAME wrote no snapshot " << name.str() << "\n" << log.str();
  }
#endif
  return result;
}

static std::string Hex(uint32_t rgb) {
  std::ostringstream text;
  text << std::hex << std::setw(6) << std::setfill('0') << rgb;
  return text.str();
}


// Needs no palette: it asks only that each colour byte shows as one RGB value throughout and that
// no two colour bytes share one. A consistently wrong hue therefore passes.
Comparison CompareByIdentity(const Frame& frame, const DisplayFiles& files, const ViewerImage& image) {
  const DecodedPicture picture = DecodeDisplayFiles(files);
  const bool wide = files.width > 80;
  const int lineBytes = wide ? 48 : 40;
  // Centres the picture in whole bytes of two pixels: width 72 is 36 bytes, so (40 - 36) / 2 = 2
  // bytes, or 4 pixels, lie to its left.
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
    // Lines off the screen are skipped without a fault; result.lines and result.pixels tell the
    // caller how much was really compared.
    if (row < 0 || row > LastShownScanLine - FirstShownScanLine || row >= frame.height) continue;
    ++result.lines;
    for (int x = 0; x < files.width; ++x) {
      const int column = firstColumn + ColumnsPerPixel * x;
      if (column < 0 || column + ColumnsPerPixel > frame.width) continue;
      ++result.pixels;
      const uint8_t expected = picture.colourBytes[static_cast<size_t>(y * files.width + x)];
      for (int k = 0; k < ColumnsPerPixel; ++k) {
        const uint32_t rgb = frame.At(column + k, row);
        // emplace keeps an existing entry and returns it, so each pixel is held against the first
        // sighting of its colour byte and of its RGB value.
        const auto [as, newByte] = shownAs.emplace(expected, rgb);
        const auto [other, newRgb] = shownFor.emplace(rgb, expected);
        const auto where = [&] {
          return "line " + std::to_string(y) + " pixel " + std::to_string(x) + ": colour byte " +
                 std::to_string(expected) + " shows as " + Hex(rgb);
        };
        if (as->second != rgb) {
          fault(where() + ", elsewhere as " + Hex(as->second));
          // Leaving the column loop counts a bad pixel once, however many columns it spans.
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

int Differences(const Frame& a, const Frame& b) {
  // Frames of different sizes give one more than the pixels in a, a count that frames of equal
  // size cannot reach.
  if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
  int count = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) count += a.rgb[i] != b.rgb[i];
  return count;
}

}  // namespace gtia::testing

// The viewer's tests' way to MAME: a run of MAME's 800XL (a800xl, PAL a800xlp) or 600XL on the
// project's own start-up ROM (start_rom.s), driven by mame_run.lua, and the comparison of its
// snapshots with the decoder. The emulator test and the coder's kit's test use it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/display_files.h"
#include "tests/support/test_support.h"
#include "viewer/viewer_image.h"

namespace gtia::testing {

// Where MAME's a800 screen shows ANTIC's picture: its rows are scan lines 15..246, and a picture
// pixel of the 9-colour mode is 4 columns wide from column 8 (normal playfield) or -24 (wide).
constexpr int FirstShownScanLine = 15, LastShownScanLine = 246;  // later rows are vertical blank
constexpr int NormalPlayfieldColumn = 8, WidePlayfieldColumn = -24;
constexpr int ColumnsPerPixel = 4;

// The start-up ROM's meeting points with the script (start_rom.s).
constexpr uint16_t DosReturns = 0x0701, PrintedLength = 0x0500;
constexpr uint16_t Critical = 0x0042, MemoryLow = 0x02E7;  // CRITIC and MEMLO

// "mame" or "/usr/games/mame", whichever runs; empty when neither does.
std::string FindMame();
// Whether the tests can read MAME's snapshots (built with stb_image).
bool HaveStb();

#define SKIP_WITHOUT_MAME(mame)                                                                        \
  const std::string mame = FindMame();                                                                 \
  if (mame.empty()) GTEST_SKIP() << "MAME is not installed: the viewer is not run in an emulator";     \
  if (!HaveStb()) GTEST_SKIP() << "built without stb_image (libstb-dev): MAME's snapshot cannot be read"

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // row by row
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

struct MameRun {
  std::string machine = "a800xl";
  std::string ramSize;       // for the a600xl: "16K", "32K"...
  Bytes cartridge, xex;      // one of them
  std::vector<std::string> plan;  // mame_run.lua's lines; "snap" lines give the snapshots in order
};

struct MameResult {
  std::vector<Frame> snapshots;
  std::map<uint16_t, uint8_t> memory;  // what "dump" lines read, the later over the earlier
  std::vector<Bytes> dumps;             // what each "dump" line read, in the plan's order
};

struct Comparison {
  int lines = 0, pixels = 0, wrong = 0;
  std::string firstFaults;
};

// A plan line that reads `length` bytes of memory from `address`.
std::string DumpLine(int frame, uint16_t address, int length = 1);
// A plan line that writes `byte` at `address`.
std::string PokeLine(int frame, uint16_t address, uint8_t byte);
// A plan line of mame_run.lua's other actions ("snap", "exit", "key space", ...).
std::string At(int frame, const std::string& action);

// Runs MAME on `run` in a scratch folder: "snap" lines give the snapshots in order, "dump"
// lines the memory. A run that fails, or a snapshot that is missing, fails the test.
MameResult RunInMame(const std::string& mame, const MameRun& run);

// Compares every pixel that the frame shows whole against the decoded picture. The picture's
// place comes from the viewer's display list in `image`: line 0 follows the blank lines, which
// start at scan line 8.
Comparison CompareByIdentity(const Frame& frame, const DisplayFiles& files, const ViewerImage& image);

// The pixels in which two snapshots differ.
int Differences(const Frame& a, const Frame& b);

}  // namespace gtia::testing

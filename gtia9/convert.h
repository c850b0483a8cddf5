// gtia9 convert: one picture in, one folder of display files out.
//
// Each picture goes through five stages, timed one by one:
//   decode  the file read and decoded into red, green, blue (picture_file.h);
//   fit     resampled to the display's size and pixel shape (fitting.h);
//   map     mapped onto the 128 palette colours and
//   slice   sliced into the three display files, by the slicer chosen (slicer_choice.h);
//   write   the display files decoded, the quality measured, preview.png (and the other
//           files asked for) written and the folder committed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "colour/nearest_colour.h"
#include "colour/palette.h"
#include "gtia9/fitting.h"
#include "gtia9/palette_choice.h"
#include "gtia9/preview.h"
#include "gtia9/slicer_choice.h"
#include "quality/quality.h"

namespace gtia9 {

struct ConvertSettings {
  std::filesystem::path outputFolder = ".";
  FitRequest fit;
  SliceRequest slice;
  bool keepIndexed = false;
  bool writeXex = false, writeCartridge = false;  // picture.xex and picture.car, the Atari viewer
  MachineChoice machine;  // the palette, and the pixel aspect unless fit.pixelAspect is set for it
  std::string reportPath;  // the per-line CSV report, if not empty
  int jobs = 0;            // pictures at once; 0: one per processor
  int64_t memoryBudget = 0;  // bytes the pictures in flight may take together; 0: DefaultMemoryBudget()
  bool timings = false;    // print each stage's time
  bool progress = true;    // draw a progress bar on standard error, when it is a terminal
};

// Half the machine's memory, but at most 4 GiB and at least 256 MiB.
int64_t DefaultMemoryBudget();

struct StageTimes {
  double decode = 0, fit = 0, map = 0, slice = 0, write = 0;  // seconds
};

// The figures of what is shown against the fitted picture (quality/quality.h), for the sliced
// result and for the plain 128-colour mapping, every pixel its nearest colour of all 128: the
// best that any register allocation could reach without dithering.
struct Figures {
  gtia::QualityFigures sliced, mapped;
};

struct PictureResult {
  std::string picture;             // as given on the command line
  std::filesystem::path folder;    // where its files go
  bool ok = false;
  std::string error;               // why it failed, naming the file
  std::vector<std::string> warnings;  // what the user should know of a converted picture, naming the file
  Figures figures;                 // the whole picture against the fitted one
  std::vector<Figures> lines;      // the same for every line, when a report is asked for
  StageTimes times;
};

// The warning for a picture.xex that a 32 KiB machine cannot show.
std::string Needs48KWarning(const std::filesystem::path& xex);

// Converts one picture into `folder`. `nearest` is built from `palette`.
PictureResult ConvertPicture(const std::string& picture, const std::filesystem::path& folder,
                             const ConvertSettings& settings, const gtia::Palette& palette,
                             gtia::NearestColourCache& nearest);

}  // namespace gtia9

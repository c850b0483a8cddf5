// gtia9 convert: pictures in, one folder of display files out for each.
//
// Each picture goes through five stages, timed one by one:
//   decode  the file read and decoded into red, green, blue;
//   fit     resampled to the display's size and pixel shape (fitting.h);
//   map     mapped onto the 128 palette colours (mapping.h);
//   slice   sliced into sliced.bin, sliced.pal and sliced.dli (slicing.h);
//   write   the display files read back and decoded, the quality measured, preview.png (and
//           with keepIndexed bc128.bin and bc128.bmp) written and the folder committed.
// Pictures are converted in parallel; one that fails is reported by name and the others go on.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "colour/nearest_colour.h"
#include "gtia9/fitting.h"
#include "gtia9/mapping.h"
#include "gtia9/preview.h"

namespace gtia9 {

struct ConvertSettings {
  std::filesystem::path outputFolder = ".";
  FitRequest fit;
  Dither dither = Dither::None;
  bool keepIndexed = false;
  bool writeXex = false, writeCartridge = false;  // picture.xex and picture.car, the Atari viewer
  std::string chartPath, palettePath;  // at most one; neither: the bundled chart
  std::string reportPath;              // the per-line CSV report, if not empty
  int jobs = 0;                        // pictures at once; 0: one per processor
  bool timings = false;                // print each stage's time
  bool progress = false;               // draw a progress bar on standard error
};

struct StageTimes {
  double decode = 0, fit = 0, map = 0, slice = 0, write = 0;  // seconds
};

struct LineQuality {
  Quality sliced, mapped;
};

struct PictureResult {
  std::string picture;             // as given on the command line
  std::filesystem::path folder;    // where its files go
  bool ok = false;
  std::string error;               // why it failed, naming the file
  std::string warning;             // what is missing of a partial picture, naming the file
  Quality sliced, mapped;          // the whole picture against the fitted one
  std::vector<LineQuality> lines;  // the same for every line
  StageTimes times;
};

// The folder of each picture under `outputFolder`: the file name without its extension, or with
// it ("photo-jpg") when two pictures would share a name, and a number after that if need be.
std::vector<std::filesystem::path> PictureFolders(const std::vector<std::string>& pictures,
                                                  const std::filesystem::path& outputFolder);

// Converts one picture into `folder`. `nearest` is built from `palette`.
PictureResult ConvertPicture(const std::string& picture, const std::filesystem::path& folder,
                             const ConvertSettings& settings, const gtia::Palette& palette,
                             gtia::NearestColourCache& nearest);

// Converts every picture, printing one line of figures per picture on `out` (in the order
// given) and each failure on `err`. Returns the exit status: 0 when all were converted,
// 1 when any failed or the report could not be written.
int RunConvert(const std::vector<std::string>& pictures, const ConvertSettings& settings, std::ostream& out,
               std::ostream& err);

// The CSV report: a header line, then for each converted picture a line per display line and
// one for the whole picture (line "all").
std::string FormatReport(const std::vector<PictureResult>& results);

// "27.31" dB, or "inf" for a perfect match.
std::string FormatPsnr(double psnr);

}  // namespace gtia9

// gtia9 convert: one picture file in, one folder of display files out.
//
// Each picture goes through five stages, timed one by one:
//   decode  the file read and decoded into red, green, blue (pictures/fitted_picture.h);
//   fit     resampled to the display's size and pixel shape while it is decoded (pictures/fitting.h);
//   map     every pixel's nearest colour of all 128 (quantizer/mapping.h), and
//   slice   the display files made by the slicer chosen (convert/slice_fitted.h);
//   write   the display files decoded, the quality measured, the outputs made (convert/convert.h)
//           and the folder committed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "colour/nearest_colour.h"
#include "colour/palette.h"
#include "convert/convert.h"
#include "gtia9/output_folder.h"

namespace gtia9 {

// What belongs to a run of many pictures rather than to one picture.
struct BatchSettings {
  std::filesystem::path outputFolder = ".";
  std::string reportPath;    // the per-line CSV report, if not empty
  int jobs = 0;              // pictures at once; 0: one per processor
  int64_t memoryBudget = 0;  // bytes the pictures in flight may take together; 0: DefaultMemoryBudget()
  bool timings = false;      // print each stage's time
  bool progress = true;      // draw a progress bar on standard error, when it is a terminal
  bool coderKit = false;     // asm/ in every picture's folder: the coder's kit (kit/coder_kit.h)
};

// Half the machine's memory, but at most 4 GiB and at least 256 MiB.
int64_t DefaultMemoryBudget();

struct StageTimes {
  double decode = 0, fit = 0, map = 0, slice = 0, write = 0;  // seconds
};

struct PictureResult {
  std::string picture;             // as given on the command line
  std::filesystem::path folder;    // where its files go
  bool ok = false;
  std::string error;               // why it failed, naming the file
  std::vector<std::string> warnings;  // what the user should know of a converted picture, naming the file
  gtia::Figures figures;              // the whole picture against the fitted one
  std::vector<gtia::Figures> lines;   // the same for every line, when settings.lineFigures
  StageTimes times;
  gtia::Dither dither = gtia::Dither::Default;  // the one the slicer was given
};

// The warning for a picture.xex that a 32 KiB machine cannot show.
std::string Needs48KWarning(const std::filesystem::path& xex);

// The folder of the coder's kit inside a picture's folder.
inline constexpr const char* CoderKitFolderName = "asm";

// Converts the picture file `picture` into `folder`, with `record` (folder_record.h) beside its
// files, and with `coderKit` the kit's source folder in folder/asm. `nearest` is built from
// `palette`. `waiting` is told when the folder is another run's for the moment (OutputFolder::Open).
PictureResult ConvertPictureFile(const std::string& picture, const std::filesystem::path& folder,
                                 const gtia::ConvertSettings& settings, const gtia::Palette& palette,
                                 gtia::NearestColourCache& nearest, const std::string& record, bool coderKit = false,
                                 const OutputFolder::Waiting& waiting = {});

}  // namespace gtia9

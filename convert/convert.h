// The conversion of one picture: a picture in memory in, the display files and everything made
// from them out. No file, no thread, no terminal and no exception crosses this boundary, so every
// front end (gtia9's command line, the browser page, the benchmarks) calls the same code and gets
// the same bytes.
//
// The stages, in order:
//   fit     the picture resampled to the display's size and pixel shape (pictures/fitting.h);
//   adjust  its levels, brightness, contrast, gamma and saturation (convert/adjustments.h), and the
//           dither chosen where the settings leave it to the picture (convert/dither_choice.h);
//   map     every pixel's nearest colour of all 128 (quantizer/mapping.h), dithered on morrit's
//           road when asked;
//   slice   nine registers a line, two changes a line: for the eye (eye/eye_slicer.h) or by
//           morrit's slicer (slicer/slice_picture.h);
//   show    the display files decoded into the picture the display shows, measured against the
//           fitted and adjusted picture, the picture as the user asked for it (quality/quality.h),
//           and the extra outputs built from the files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colour/dither.h"
#include "colour/nearest_colour.h"
#include "colour/palette.h"
#include "common/result.h"
#include "common/rgb_picture.h"
#include "convert/adjustments.h"
#include "convert/preview.h"
#include "convert/slice_fitted.h"
#include "formats/display_files.h"
#include "pictures/fitting.h"
#include "quality/quality.h"

namespace gtia {

// What one picture's conversion makes, beside the display files.
struct ExtraOutputs {
  bool preview = true;     // preview.png: the shown picture at the display's pixel shape
  bool indexed = false;    // bc128.bin and bc128.bmp, every pixel's colour of all 128
  bool xex = false;        // picture.xex, the picture with its viewer
  bool cartridge = false;  // picture.car, the same as a 16 KiB cartridge
};

struct ConvertSettings {
  FitRequest fit;  // the display's size, the fit and the machine's pixel shape
  PictureAdjustments adjustments;
  SlicerName slicer = SlicerName::Eye;  // convert/slice_fitted.h
  Dither dither = Dither::Default;      // colour/dither.h
  Border border = Border::Changing;     // formats/display_files.h: whether register 8 may change
  bool lineFigures = false;  // the figures of every line, not only of the whole picture
  ExtraOutputs outputs;
};

// The figures of what is shown against the fitted picture, for the sliced result and for the
// plain 128-colour mapping, every pixel its nearest colour of all 128: the best that any register
// allocation could reach without dithering.
struct Figures {
  QualityFigures sliced, mapped;
};

struct OutputFile {
  std::string name;  // "sliced.bin", "preview.png", "picture.xex", ...
  std::vector<uint8_t> bytes;
};

// What a front end should tell the user of a converted picture: `file` is the output it is about
// ("picture.xex"), or empty for the picture itself.
struct Warning {
  std::string file, text;
};

struct StageSeconds {
  double fit = 0, map = 0, slice = 0, show = 0;
};

struct Conversion {
  DisplayFiles files;
  // sliced.bin, sliced.pal and sliced.dli, then the extra outputs asked for, in that order.
  std::vector<OutputFile> outputs;
  RgbPicture fitted;  // fitted and adjusted: the picture the figures compare against
  Dither dither = Dither::Default;  // the dither the slicer was given: never Default
  RgbPicture shown;   // the display's pixels as it shows them, in palette colours
  Figures figures;    // of the whole picture
  std::vector<Figures> lines;  // of every line, when settings.lineFigures
  std::vector<Warning> warnings;
  // The extra outputs that could not be made, each naming its file ("picture.xex: the picture is
  // 192 pixels wide; ..."); everything else was made.
  std::vector<Error> refused;
  StageSeconds seconds;
};

// Converts a picture of any size. Errors name no file.
Result<Conversion> ConvertPicture(const RgbPicture& picture, const Palette& palette, const ConvertSettings& settings);

// The same for a picture already fitted to settings.fit's size (the fit stage is skipped), with
// a nearest-colour cache built from `palette` that may be shared between conversions.
Result<Conversion> ConvertFitted(RgbPicture fitted, const Palette& palette, NearestColourCache& nearest,
                                 const ConvertSettings& settings);

// A quick draft of what ConvertFitted shows for the same settings, for a live preview while the
// full conversion runs: the same adjustments, palette and border, sliced by morrit's road (a
// millisecond, where the eye slicer takes tens) with morrit's ordered dither where the full
// conversion dithers (of morrit's three, nearest to the eye slicer's dithered pictures in the
// blurred error) and none where it does not. It gives the shown picture alone: no figures, no
// files. `dither` receives the dither the draft used.
Result<RgbPicture> DraftOfFitted(RgbPicture fitted, const Palette& palette, NearestColourCache& nearest,
                                 const ConvertSettings& settings, Dither* dither = nullptr);

}  // namespace gtia

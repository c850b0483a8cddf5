// The slicer the settings name: the fitted picture in, the display files out.
//   eye     every line's nine registers chosen for what the eye sees, the pixels dithered within
//           their line's colours (eye/eye_slicer.h);
//   morrit  every pixel mapped onto the 128 palette colours (quantizer/mapping.h, with the
//           chosen dither), then morrit's own slicer: byte for byte what talvenor and morrit give
//           for a picture at the display size.
#pragma once

#include "colour/dither.h"
#include "colour/nearest_colour.h"
#include "colour/palette.h"
#include "common/result.h"
#include "common/rgb_picture.h"
#include "formats/display_files.h"
#include "formats/indexed_picture.h"

namespace gtia {

enum class SlicerName {
  Eye,     // every line's nine registers chosen for what the eye sees
  Morrit,  // the pixels mapped onto the 128 colours, then morrit's own slicer
};

struct Sliced {
  // Every pixel's colour among all 128, as bc128.bin holds it: what morrit's road slices (with
  // its dither), and for the eye road the nearest colour of each pixel.
  IndexedPicture mapped;
  bool mappedIsNearest = true;  // no dither moved a pixel of `mapped` off its nearest colour
  DisplayFiles files;
  double mapSeconds = 0, sliceSeconds = 0;
};

// `nearest` is built from `palette`. With Border::Fixed register 8, the border's colour, keeps
// one colour for the whole picture.
Result<Sliced> SliceFitted(const RgbPicture& fitted, const Palette& palette, NearestColourCache& nearest,
                           SlicerName slicer, Dither dither, Border border = Border::Changing);

}  // namespace gtia

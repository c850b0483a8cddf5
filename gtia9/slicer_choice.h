// Where gtia9 picks its slicer: the fitted picture in, the display files out, by the road the
// user chose.
//   morrit  every pixel mapped onto the 128 palette colours (mapping.h, with the chosen dither),
//           then morrit's own slicer: byte for byte what talvenor and morrit give for a picture
//           at the display size.
#pragma once

#include "colour/nearest_colour.h"
#include "colour/palette.h"
#include "common/result.h"
#include "common/rgb_picture.h"
#include "formats/display_files.h"
#include "formats/indexed_picture.h"
#include "gtia9/mapping.h"

namespace gtia9 {

enum class SlicerName { Morrit };

struct SliceRequest {
  SlicerName slicer = SlicerName::Morrit;
  Dither dither = Dither::None;
};

struct Sliced {
  gtia::IndexedPicture mapped;  // every pixel's colour among all 128, as bc128.bin holds it
  gtia::DisplayFiles files;
  double mapSeconds = 0;  // of the time SliceFitted took, how much the mapping took
};

// `nearest` is built from `palette`.
gtia::Result<Sliced> SliceFitted(const gtia::RgbPicture& fitted, const gtia::Palette& palette,
                                 gtia::NearestColourCache& nearest, const SliceRequest& request);

}  // namespace gtia9

// Where gtia9 picks its slicer: the fitted picture in, the display files out, by the road the
// user chose.
//   eye     the default: every line's nine registers chosen for what the eye sees, the pixels
//           dithered within their line's colours (eye/eye_slicer.h);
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

enum class SlicerName { Eye, Morrit };

// The dither as the user names it; what it does is the slicer's own.
enum class DitherChoice {
  Default,  // eye: Diffuse; morrit: None
  None,     // every pixel the nearest colour: of its line's nine (eye), of all 128 (morrit)
  Diffuse,  // error diffusion: within the line's colours (eye), Floyd-Steinberg over all 128 (morrit)
  Ordered,  // an ordered pattern: of two of the line's colours (eye), a Bayer threshold (morrit)
};

struct SliceRequest {
  SlicerName slicer = SlicerName::Eye;
  DitherChoice dither = DitherChoice::Default;
};

struct Sliced {
  // Every pixel's colour among all 128, as bc128.bin holds it: what morrit's road slices (with
  // its dither), and for the eye road the nearest colour of each pixel.
  gtia::IndexedPicture mapped;
  gtia::DisplayFiles files;
  double mapSeconds = 0;  // of the time SliceFitted took, how much the mapping took
};

// `nearest` is built from `palette`.
gtia::Result<Sliced> SliceFitted(const gtia::RgbPicture& fitted, const gtia::Palette& palette,
                                 gtia::NearestColourCache& nearest, const SliceRequest& request);

}  // namespace gtia9

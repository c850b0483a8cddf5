// Fitting a picture to the display: its size in display pixels, which are wider than tall.
//
// A display pixel is `pixelAspect` times as wide as it is tall, so the display of W x H pixels
// has the shape of W x pixelAspect by H square pixels, and a photograph keeps its proportions
// when it is resampled to that shape:
//   crop     the largest centred part of the picture with the display's shape fills the display;
//   pad      the whole picture, as large as it fits, centred on black;
//   stretch  the whole picture to the whole display, proportions ignored.
// A picture that already has the display's size is taken pixel for pixel, whatever the fit:
// it was made for the display's pixels.
//
// Resampling works in linear light (the picture's sRGB values are converted, filtered and
// converted back), with the Mitchell filter when a side shrinks and Catmull-Rom when it grows.
#pragma once

#include "gtia9/picture_file.h"

namespace gtia9 {

enum class Fit { Crop, Pad, Stretch };

// A display pixel is 4 high-resolution pixels of 7.16 MHz wide on a line of an NTSC field,
// against 12.27 MHz square pixels of a 480-line picture: 4 x 12.27 / 7.16 / 2.
inline constexpr double NtscPixelAspect = 3.43;
// The same on PAL: 4 x 14.75 / 7.09 / 2.
inline constexpr double PalPixelAspect = 4.16;

struct FitRequest {
  int width = 80, height = 192;
  Fit fit = Fit::Crop;
  double pixelAspect = NtscPixelAspect;
  int threads = 1;  // the resampling is split between this many threads
};

// Returns a picture of request.width x request.height. `source` must not be empty.
RgbPicture FitPicture(const RgbPicture& source, const FitRequest& request);

}  // namespace gtia9

// The Exif orientation of a JPEG: how the camera was held, so that the picture can be shown
// upright.
#pragma once

#include <cstdint>
#include <span>

#include "common/rgb_picture.h"

namespace gtia {

// The orientation (1..8) in an Exif block's TIFF data (what follows "Exif\0\0" in an APP1
// segment); 1 when it holds none or is damaged.
int OrientationInExif(std::span<const uint8_t> tiff);

// The Exif orientation (1..8) of a whole JPEG file, 1 when it has none.
int JpegOrientation(std::span<const uint8_t> file);

// Turns or mirrors `picture` as Exif orientation `orientation` (2..8) asks, so it shows upright;
// any other value gives the picture as it is.
RgbPicture Orient(const RgbPicture& picture, int orientation);

}  // namespace gtia

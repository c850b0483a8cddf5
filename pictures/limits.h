// How large a picture may be, and what it costs to decode, known from its header alone.
#pragma once

#include <cstdint>

#include "pictures/pictures.h"

namespace gtia {

// The largest picture that is decoded, in pixels, and the longest side (the fit keeps a weight
// table as long as a side: 16 bytes a pixel at most).
inline constexpr int64_t MaxPicturePixels = 400'000'000;
inline constexpr int64_t MaxPictureSide = int64_t{1} << 24;

// The refusal of a header whose size is beyond those limits ("30000 x 30000 pixels is larger
// than 400 megapixels"), or an empty text for one within them.
std::string SizeRefusal(int64_t width, int64_t height);

// The scale, in eighths (1..8), at which a JPEG of `header` is decoded for the fit `use`
// describes (8 without one): the smallest that still leaves the fit's region JpegScaleMargin
// times the target's pixels in both directions (libjpeg scales by any number of eighths in the
// DCT domain). JpegScaleFor is the same for what the fit uses of the upright picture.
inline constexpr double JpegScaleMargin = 1.75;
int JpegScale(const PictureHeader& header, const FitUseOf& use);
int JpegScaleFor(const FitUse& fit);

// A side of `size` pixels decoded at `eighths`/8, as libjpeg rounds it.
int JpegScaledSide(int size, int eighths);

// The bytes a picture of `header` holds at the most while it is decoded into a row sink (the
// decoder's buffers and the library's own, not what the sink keeps). An upper bound, for a
// budget: an interlaced PNG is held whole, a progressive JPEG keeps its coefficients, stb's
// formats are decoded whole.
int64_t DecodeMemory(const PictureHeader& header, const FitUseOf& use);

}  // namespace gtia

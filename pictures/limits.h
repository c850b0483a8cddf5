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

// By how much (1, 2, 4 or 8) a JPEG of `header` is shrunk while it is decoded: the most that
// still leaves the fit twice its target's pixels in both directions.
int JpegShrink(const PictureHeader& header, const FitUseOf& use);

// The bytes a picture of `header` holds at the most while it is decoded into a row sink (the
// decoder's buffers and the library's own, not what the sink keeps). An upper bound, for a
// budget: an interlaced PNG is held whole, a progressive JPEG keeps its coefficients, stb's
// formats are decoded whole.
int64_t DecodeMemory(const PictureHeader& header, const FitUseOf& use);

}  // namespace gtia

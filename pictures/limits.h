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

// The time a decode takes follows its pixels, and a JPEG's its scans over its blocks, while a
// small file may declare many of both. So a picture of more than FreePixels needs a byte of
// file for every PixelsPerByte pixels (a photograph holds a few pixels a byte, a flat drawing a
// few hundred, and deflate at its best about 8000 of one bit), and a JPEG's scans may visit
// FreeBlockScans blocks, or BlockScansPerByte for every byte of its file (a progressive
// photograph's ten scans visit about 3 blocks a byte). A file under 1 MB is decoded within
// about two seconds.
inline constexpr int64_t FreePixels = int64_t{16} << 20;
inline constexpr int64_t PixelsPerByte = 32;
inline constexpr int64_t FreeBlockScans = int64_t{16} << 20;
inline constexpr int64_t BlockScansPerByte = 16;

// Whether `pixels` from `bytes` of file (or blocks visited by `blockScans`) are beyond those
// limits.
bool TooManyPixelsFor(int64_t pixels, uint64_t bytes);
bool TooManyBlockScansFor(int64_t blockScans, uint64_t bytes);
// The refusal of a picture of `width` x `height` pixels that `bytes` of file cannot hold
// ("20000 x 20000 pixels in a file of 48685 bytes: ..."), `read` when only the bytes read so
// far are known; or an empty text when the file can hold them.
std::string CompressionRefusal(int64_t width, int64_t height, uint64_t bytes, bool read = false);
// The refusal of a JPEG whose scans have visited `blockScans` blocks in `bytes` of file.
std::string ScanRefusal(int scans, int64_t blockScans, uint64_t bytes);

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

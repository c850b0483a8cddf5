// Small picture files made in code, for the decoders' tests: a test picture of 5 x 3 pixels
// (15 bytes a 24-bit row, so BMP rows are padded) in every format, and larger ones for JPEG.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/rgb_picture.h"

namespace gtia::testing {

using Bytes = std::vector<uint8_t>;

inline constexpr int Width = 5, Height = 3;

// The colour of pixel (x, y) of the test picture; every pixel differs from the others.
std::array<uint8_t, 3> Expected(int x, int y);
// Its grey value, for the grey formats: the red component.
inline uint8_t ExpectedGrey(int x, int y) { return Expected(x, y)[0]; }

Bytes MakeBmp(int headerSize, int bits, bool topDown);
Bytes MakePnm(bool grey, bool sixteenBits);
Bytes MakeTga(bool topDown, bool runLength);
Bytes MakeGif();

// Pictures of Width x Height colour indices (pixel (x, y) is indices[Width * y + x]) and a colour
// table. A BMP of 1, 4 or 8 bits a pixel after a 40-byte header, or OS/2's of 12 bytes (3-byte
// entries); a colour-mapped TGA of 8-bit indices whose map of 24-bit entries starts at entry
// `firstEntry`.
using Table = std::vector<std::array<uint8_t, 3>>;
Bytes MakeIndexedBmp(int headerSize, int bits, const Table& table, const std::vector<uint8_t>& indices);
Bytes MakeMappedTga(int firstEntry, const Table& map, const std::vector<uint8_t>& indices);

struct PngShape {
  int colourType = 2;  // 0 grey, 2 colour, 3 palette, 4 grey with alpha, 6 colour with alpha
  int bits = 8;
  bool interlaced = false;
};
// The test picture as a PNG of `shape` (alpha 255), or `picture` when it is given.
Bytes MakePng(const PngShape& shape, const RgbPicture* picture = nullptr);
Bytes MakeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba);

struct JpegShape {
  int quality = 95;
  bool progressive = false;
  bool grey = false;
  int orientation = 1;         // written in an Exif block when not 1
  bool bigEndianExif = false;
};
Bytes MakeJpeg(const RgbPicture& picture, const JpegShape& shape);
// A grey JPEG of `side` x `side` of one colour, arithmetic coded in `scans` scans of a valid
// progression (2 to 74): its DC, each AC coefficient's first bits, then the first's refinements.
Bytes MakeManyScanJpeg(int side, int scans);
// A PNG of one colour, 1-bit grey, with `padding` bytes of a private chunk before its pixels.
Bytes MakeFlatPng(int width, int height, bool interlaced, size_t padding = 0);

// A picture of `width` x `height` with detail at every scale, as a photograph has.
RgbPicture Detailed(int width, int height);

}  // namespace gtia::testing

// PNG pictures of 8-bit red, green and blue, or of at most 256 colours by index, compressed with
// zlib, for every picture the toolchain writes (morrit's screenshot, gtia9's preview).
//
//   8 bytes   signature 89 50 4E 47 0D 0A 1A 0A
//   chunks, each: length (4 bytes, big-endian, of the data alone), type (4 ASCII letters),
//                 data, CRC-32 (4 bytes, big-endian) of type and data
//     IHDR  13 bytes: width and height (4 bytes each), bit depth 8, colour type 2 (red, green,
//           blue) or 3 (an index into the palette), compression 0, filter 0, interlace 0
//     PLTE  of colour type 3 alone: red, green, blue of each of the 1..256 colours
//     pHYs   9 bytes, when an aspect is given: pixels per unit across, then down, unit 0 (none),
//           so that a viewer that honours it shows the pixels in their shape
//     IDAT  the zlib stream of the rows, each a filter byte followed by the row's pixels (3
//           bytes each, or 1)
//     IEND  no data
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace gtia {

// How many pixels make the same length across and down: a pixel 1.2 times as tall as wide is
// {6, 5}.
struct PixelAspect {
  uint32_t across = 1, down = 1;
};

// `rgb` holds width x height pixels, row by row from the top. Empty when the picture is empty
// or larger than a PNG can say.
std::vector<uint8_t> EncodePng(int width, int height, std::span<const uint8_t> rgb,
                               std::optional<PixelAspect> aspect = std::nullopt);

// `indices` holds width x height pixels, each below palette.size() / 3; `palette` red, green,
// blue of each of 1..256 colours. A third of the bytes of the same picture in red, green and blue
// to compress. Empty when the picture is empty, an index has no colour or the palette is too long.
std::vector<uint8_t> EncodeIndexedPng(int width, int height, std::span<const uint8_t> indices,
                                      std::span<const uint8_t> palette);
// The same picture row by row: rowAt(y) gives row y's `width` indices, called for y = 0, 1, ...
// in turn and read before the next call, so that a picture whose rows repeat need not be made
// whole. Its zlib stream is made here for rows of runs and rows like the one above (what a
// display's wide pixels make): other pictures take more bytes than zlib would give them.
std::vector<uint8_t> EncodeIndexedPngRows(int width, int height, const std::function<const uint8_t*(int y)>& rowAt,
                                          std::span<const uint8_t> palette);

}  // namespace gtia

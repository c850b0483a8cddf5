// 24-bit BMP pictures with the classic 54-byte header (BITMAPINFOHEADER, uncompressed,
// bottom-up): the layout that the programs read and that every viewer shows.
//
//   offset  0  "BM", file size, 0, pixel data offset 54
//   offset 14  header size 40, width, height, 1 plane, 24 bits, no compression, image size,
//              72 dpi both ways, no palette
//   offset 54  scan lines bottom-up, blue, green, red per pixel, each padded to 4 bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/rgb_picture.h"

namespace gtia {

size_t Bmp24Stride(int width);

// A picture of the given size with its header filled in and every pixel black.
std::vector<uint8_t> NewBmp24(int width, int height);

// The BMP of a picture.
std::vector<uint8_t> EncodeBmp24(const RgbPicture& picture);

// The blue byte of pixel (x, y), with y counted from the top of the picture.
inline uint8_t* Bmp24Pixel(std::vector<uint8_t>& bmp, int width, int height, int x, int y) {
  return bmp.data() + 54 + static_cast<size_t>(height - 1 - y) * Bmp24Stride(width) + 3 * static_cast<size_t>(x);
}

}  // namespace gtia

/*
 * Builds a BMP in two steps: NewBmp24 sizes the buffer and writes the header over zeroed bytes,
 * then EncodeBmp24 stores each pixel through Bmp24Pixel, which turns top-down rows into bottom-up
 * ones.
 */
#include "formats/bmp24.h"

namespace gtia {

namespace {
// Shifting writes the low byte first whatever the machine's byte order; bytes at to at + 3 must
// already exist.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

// Rounds up to a multiple of 4: width 5 needs 15 bytes, and (15 + 3) / 4 * 4 gives 16.
size_t Bmp24Stride(int width) { return (3 * static_cast<size_t>(width) + 3) / 4 * 4; }

std::vector<uint8_t> NewBmp24(int width, int height) {
  const size_t imageSize = Bmp24Stride(width) * static_cast<size_t>(height);
  std::vector<uint8_t> bytes(54 + imageSize, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, static_cast<uint32_t>(bytes.size()));
  Put32(bytes, 10, 54);
  Put32(bytes, 14, 40);
  Put32(bytes, 18, static_cast<uint32_t>(width));
  Put32(bytes, 22, static_cast<uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = 24;
  Put32(bytes, 34, static_cast<uint32_t>(imageSize));
  Put32(bytes, 38, 2835);  // 72 dpi
  Put32(bytes, 42, 2835);
  return bytes;
}

std::vector<uint8_t> EncodeBmp24(const RgbPicture& picture) {
  std::vector<uint8_t> bytes = NewBmp24(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* rgb = picture.Pixel(x, y);
      uint8_t* pixel = Bmp24Pixel(bytes, picture.width, picture.height, x, y);
      pixel[0] = rgb[2];
      pixel[1] = rgb[1];
      pixel[2] = rgb[0];
    }
  }
  return bytes;
}

}  // namespace gtia

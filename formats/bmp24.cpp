#include "formats/bmp24.h"

namespace gtia {

namespace {
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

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

}  // namespace gtia

// A picture as the stages between a decoded file and the display pass it on: 8-bit sRGB red,
// green and blue of every pixel, row by row from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gtia {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // red, green, blue of each pixel, row by row from the top

  const uint8_t* Pixel(int x, int y) const {
    return rgb.data() + 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
  }
};

}  // namespace gtia

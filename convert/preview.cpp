#include "convert/preview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "formats/png.h"

namespace gtia {

RgbPicture ColoursOfIndices(int width, int height, std::span<const uint8_t> indices, const Palette& palette) {
  RgbPicture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(3 * indices.size());
  for (size_t i = 0; i < indices.size(); ++i) {
    const Colour& c = palette.entries[indices[i] & 0x7F];
    picture.rgb[3 * i] = static_cast<uint8_t>(c.red);
    picture.rgb[3 * i + 1] = static_cast<uint8_t>(c.green);
    picture.rgb[3 * i + 2] = static_cast<uint8_t>(c.blue);
  }
  return picture;
}

RgbPicture ColoursOfDecoded(const DecodedPicture& decoded, const Palette& palette) {
  std::vector<uint8_t> indices(decoded.colourBytes.size());
  std::transform(decoded.colourBytes.begin(), decoded.colourBytes.end(), indices.begin(),
                 [](uint8_t colourByte) { return static_cast<uint8_t>(colourByte / 2); });
  return ColoursOfIndices(decoded.width, decoded.height, indices, palette);
}

int LineScale(int width, int height, double pixelAspect) {
  if (width <= 0 || height <= 0) return 1;
  const int tallEnough = (400 + height - 1) / height;
  const int narrowEnough = static_cast<int>(2000 / (width * pixelAspect));
  return std::max(1, std::min(tallEnough, narrowEnough));
}

RgbPicture WidePixelPicture(const RgbPicture& display, double pixelAspect) {
  const int scale = LineScale(display.width, display.height, pixelAspect);
  RgbPicture wide;
  wide.width = std::max(1, static_cast<int>(std::lround(display.width * pixelAspect * scale)));
  wide.height = display.height * scale;
  if (display.width <= 0 || display.height <= 0) return RgbPicture{};
  wide.rgb.resize(3 * static_cast<size_t>(wide.width) * static_cast<size_t>(wide.height));
  std::vector<int> column(static_cast<size_t>(wide.width));
  for (int x = 0; x < wide.width; ++x) {
    column[static_cast<size_t>(x)] =
        std::min(display.width - 1, static_cast<int>(int64_t{x} * display.width / wide.width));
  }
  for (int y = 0; y < wide.height; ++y) {
    uint8_t* row = wide.rgb.data() + 3 * static_cast<size_t>(y) * static_cast<size_t>(wide.width);
    for (int x = 0; x < wide.width; ++x) {
      const uint8_t* p = display.Pixel(column[static_cast<size_t>(x)], y / scale);
      std::copy(p, p + 3, row + 3 * x);
    }
  }
  return wide;
}

std::vector<uint8_t> PreviewPng(const RgbPicture& display, double pixelAspect) {
  const RgbPicture wide = WidePixelPicture(display, pixelAspect);
  return EncodePng(wide.width, wide.height, wide.rgb);
}

}  // namespace gtia

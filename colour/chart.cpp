#include "colour/chart.h"

#include "formats/bmp24.h"

namespace gtia {

namespace {
constexpr int ChartWidth = 144, ChartHeight = 96, SwatchWidth = 18, SwatchHeight = 6;
}  // namespace

int32_t ChartSampleOffset(int index) {
  const int row = index / 8, column = index % 8;
  const int fromBottom = 15 - row;
  return 54 + 2592 * fromBottom + 54 * column;
}

Palette PaletteFromChart(std::span<const uint8_t> chart) {
  Palette palette;
  const auto at = [&](size_t offset) -> int16_t { return offset < chart.size() ? chart[offset] : 0; };
  for (int index = 0; index < PaletteSize; ++index) {
    const auto offset = static_cast<size_t>(ChartSampleOffset(index));
    palette.entries[static_cast<size_t>(index)] = Colour{at(offset), at(offset + 1), at(offset + 2)};
  }
  return palette;
}

std::vector<uint8_t> BuildPaletteChart(const PaletteFile& paletteFile) {
  std::vector<uint8_t> bytes = NewBmp24(ChartWidth, ChartHeight);
  for (int y = 0; y < ChartHeight; ++y) {
    const int hue = y / SwatchHeight;
    for (int x = 0; x < ChartWidth; ++x) {
      const auto entry = static_cast<size_t>(hue * 16 + (x / SwatchWidth) * 2);
      uint8_t* pixel = Bmp24Pixel(bytes, ChartWidth, ChartHeight, x, y);
      pixel[0] = paletteFile[entry * 3 + 2];
      pixel[1] = paletteFile[entry * 3 + 1];
      pixel[2] = paletteFile[entry * 3 + 0];
    }
  }
  return bytes;
}

}  // namespace gtia

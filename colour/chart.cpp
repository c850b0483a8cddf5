#include "colour/chart.h"

#include "common/file_access.h"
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

Palette ReadPaletteChart(Program& program, const std::function<void(int, const Colour&)>& onEntry) {
  OpenFile& chart = OpenExisting(program, PaletteChartName);
  std::vector<uint8_t> bytes(ChartBytesRead);
  ReadBytes(chart, 0, bytes);  // what lies past the end of the file reads as 0
  Close(program, chart);
  const Palette palette = PaletteFromChart(bytes);
  if (onEntry) {
    for (int fromBottom = 0; fromBottom < 16; ++fromBottom) {
      for (int column = 0; column < 8; ++column) {
        const int index = (15 - fromBottom) * 8 + column;
        onEntry(index, palette.entries[static_cast<size_t>(index)]);
      }
    }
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

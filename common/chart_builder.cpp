/*
 * Paints a chart of 16 hue rows by 8 luminance columns from the raw bytes of a palette file, and
 * reads such files after checking their size.
 */
#include "common/chart_builder.h"

#include "common/bmp_writer.h"
#include "common/whole_file.h"

namespace gtia {

namespace {
constexpr int ChartWidth = 144, ChartHeight = 96, SwatchWidth = 18, SwatchHeight = 6;
}  // namespace

std::vector<uint8_t> BuildPaletteChart(std::span<const uint8_t, PaletteFileSize> paletteFile) {
  std::vector<uint8_t> bytes = NewBmp24(ChartWidth, ChartHeight);
  for (int y = 0; y < ChartHeight; ++y) {
    const int hue = y / SwatchHeight;
    for (int x = 0; x < ChartWidth; ++x) {
      // Pixel x = 40, y = 13 lies in hue 2, column 2, so it takes entry 2 * 16 + 4 = 36, file
      // bytes 108 to 110.
      const size_t entry = static_cast<size_t>(hue * 16 + (x / SwatchWidth) * 2);
      uint8_t* pixel = Bmp24Pixel(bytes, ChartWidth, ChartHeight, x, y);
      // A 24-bit BMP stores blue first, the palette file red first.
      pixel[0] = paletteFile[entry * 3 + 2];
      pixel[1] = paletteFile[entry * 3 + 1];
      pixel[2] = paletteFile[entry * 3 + 0];
    }
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadPaletteFile(const std::string& path, std::string& error) {
  auto read = ReadWholeFile(path, error, 1 << 20);
  if (!read) return std::nullopt;
  std::vector<uint8_t>& bytes = *read;
  // A palette file may carry a 4-byte trailer (colour count, transparent index) after the colours.
  if (bytes.size() != PaletteFileSize && bytes.size() != PaletteFileSize + 4) {
    error = path + ": " + std::to_string(bytes.size()) +
            " bytes; a palette file holds 768 (red, green, blue of 256 colours)";
    return std::nullopt;
  }
  // Drops the trailer, so a successful read yields exactly 768 bytes.
  bytes.resize(PaletteFileSize);
  return bytes;
}

}  // namespace gtia

/*
 * Reads and writes a palette as a picture of swatches. ChartSampleOffset fixes where a swatch's
 * sample lies and PaletteFromChart follows it for each index, while BuildPaletteChart paints the
 * same grid from a palette file. CheckPaletteChart judges only the length and header fields;
 * PaletteFromChart does not need it to have run.
 */
#include "colour/chart.h"

#include <string>

#include "formats/bmp24.h"

namespace gtia {

namespace {
constexpr int ChartWidth = 144, ChartHeight = 96, SwatchWidth = 18, SwatchHeight = 6;
}  // namespace

// A line is 144 x 3 = 432 bytes, a multiple of four and so unpadded; 2592 is six lines, and the
// column's 54 is 18 pixels. Index 9 is row 1, column 1: 54 + 2592 * 14 + 54 = 36396.
int32_t ChartSampleOffset(int index) {
  const int row = index / 8, column = index % 8;
  const int fromBottom = 15 - row;
  return 54 + 2592 * fromBottom + 54 * column;
}

Status CheckPaletteChart(std::span<const uint8_t> chart) {
  // Must come first: the reads below index the span unchecked. Longer input passes.
  if (chart.size() < ChartFileSize) {
    return Fail(std::to_string(chart.size()) + " bytes is too short for a palette chart (a 144 x 96 24-bit BMP, " +
                std::to_string(ChartFileSize) + " bytes)");
  }
  const auto little = [&](size_t offset, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = bytes; i-- > 0;) value = value << 8 | chart[offset + i];
    return value;
  };
  if (chart[0] != 'B' || chart[1] != 'M') return Fail("not a BMP (it does not start with BM); a palette chart is a 144 x 96 24-bit BMP");
  // Signed, so a top-down BMP, its height stored as -96, is refused and shown with its sign.
  const auto width = static_cast<int32_t>(little(18, 4)), height = static_cast<int32_t>(little(22, 4));
  if (width != ChartWidth || height != ChartHeight) {
    return Fail("a BMP of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels; a palette chart is 144 x 96 (bottom-up, as BMPs mostly are)");
  }
  if (const uint32_t bits = little(28, 2); bits != 24) {
    return Fail("a BMP of " + std::to_string(bits) + " bits a pixel; a palette chart has 24");
  }
  if (const uint32_t compression = little(30, 4); compression != 0) {
    return Fail("a compressed BMP (compression " + std::to_string(compression) + "); a palette chart is uncompressed");
  }
  if (const uint32_t offset = little(10, 4); offset != 54) {
    return Fail("a BMP whose pixels start at offset " + std::to_string(offset) + "; a palette chart's start at 54");
  }
  return Success();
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
      // Only even entries are used: x = 20, y = 7 gives hue 1, column 1, entry 18, read back as
      // index 9.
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

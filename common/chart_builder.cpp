#include "common/chart_builder.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace gtia {

namespace {
constexpr int ChartWidth = 144, ChartHeight = 96, SwatchWidth = 18, SwatchHeight = 6;

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

std::vector<uint8_t> BuildPaletteChart(std::span<const uint8_t, PaletteFileSize> paletteFile) {
  constexpr size_t stride = ChartWidth * 3;  // 432 bytes: no row padding
  std::vector<uint8_t> bytes(54 + stride * ChartHeight, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, static_cast<uint32_t>(bytes.size()));
  Put32(bytes, 10, 54);
  Put32(bytes, 14, 40);
  Put32(bytes, 18, ChartWidth);
  Put32(bytes, 22, ChartHeight);
  bytes[26] = 1;
  bytes[28] = 24;
  Put32(bytes, 34, static_cast<uint32_t>(stride * ChartHeight));
  Put32(bytes, 38, 2835);  // 72 dpi
  Put32(bytes, 42, 2835);
  for (int line = 0; line < ChartHeight; ++line) {
    const int hue = (ChartHeight - 1 - line) / SwatchHeight;  // scan lines run bottom-up
    for (int x = 0; x < ChartWidth; ++x) {
      const size_t entry = static_cast<size_t>(hue * 16 + (x / SwatchWidth) * 2);
      uint8_t* pixel = bytes.data() + 54 + static_cast<size_t>(line) * stride + static_cast<size_t>(x) * 3;
      pixel[0] = paletteFile[entry * 3 + 2];
      pixel[1] = paletteFile[entry * 3 + 1];
      pixel[2] = paletteFile[entry * 3 + 0];
    }
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadPaletteFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  // A palette file may carry a 4-byte trailer (colour count, transparent index) after the colours.
  if (bytes.size() != PaletteFileSize && bytes.size() != PaletteFileSize + 4) {
    error = path + ": " + std::to_string(bytes.size()) +
            " bytes; a palette file holds 768 (red, green, blue of 256 colours)";
    return std::nullopt;
  }
  bytes.resize(PaletteFileSize);
  return bytes;
}

}  // namespace gtia

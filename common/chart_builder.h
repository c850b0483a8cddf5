// Builds a palette chart, colors3.bmp, from a 256-colour palette file.
//
// The palette file is 768 bytes: red, green, blue of each of the 256 colours, index =
// hue * 16 + luminance. Colour registers ignore bit 0, so the chart takes the even luminances:
// chart row = hue, chart column = luminance / 2, each swatch 18 x 6 pixels of a 144 x 96
// 24-bit BMP, every pixel of a swatch in its colour.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gtia {

inline constexpr size_t PaletteFileSize = 768;

std::vector<uint8_t> BuildPaletteChart(std::span<const uint8_t, PaletteFileSize> paletteFile);

// Reads a palette file; on failure returns nothing and says why in `error`.
std::optional<std::vector<uint8_t>> ReadPaletteFile(const std::string& path, std::string& error);

}  // namespace gtia

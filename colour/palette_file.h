// Palette files (.act, .pal): 768 bytes, red, green, blue of each of the 256 colours of the GTIA,
// index = hue * 16 + luminance, optionally followed by a 4-byte trailer (colour count,
// transparent index). The colour registers ignore bit 0, so palette index i is file entry 2i.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "colour/palette.h"
#include "common/result.h"

namespace gtia {

inline constexpr size_t PaletteFileSize = 768;

using PaletteFile = std::array<uint8_t, PaletteFileSize>;

// Reads a palette file; refuses one of another length.
Result<PaletteFile> ReadPaletteFile(const std::string& path);

// The 128 register colours of a palette file: palette index i is entry 2i (the same palette as
// that of the file's chart).
Palette PaletteOfFile(const PaletteFile& file);

}  // namespace gtia

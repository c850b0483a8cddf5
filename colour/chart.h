// The palette chart, colors3.bmp: where the 128 palette colours come from.
//
// The chart is a 144 x 96 24-bit BMP, bottom-up with its pixels at offset 54, of 16 rows (hue,
// from the top) by 8 columns (luminance / 2) of 18 x 6 swatches. One 3-byte sample is read of
// each swatch, its lower-left pixel: for chart row R and column C, with B = 15 - R counted from
// the bottom,
//   offset 54 + 2592 * B + 54 * C   blue, green, red of palette entry R * 8 + C.
// Nothing else of the file is read. Bytes past its end read as 0, so a short chart gives black
// entries.
//
// talvenor and morrit read the chart through their files (common/palette_chart_file.h), as it
// is, unchecked. gtia9 checks a chart the user gives (CheckPaletteChart) before it reads it.
//
// A chart is built from a palette file (palette_file.h): chart row = hue, chart column =
// luminance / 2, every pixel of a swatch in its colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "colour/palette.h"
#include "colour/palette_file.h"
#include "common/result.h"

namespace gtia {

inline constexpr const char* PaletteChartName = "colors3.bmp";

// Byte offset of the sample of palette index i in the chart.
int32_t ChartSampleOffset(int index);
// The bytes a chart needs to hold every sample: up to the red byte of the last one (top row,
// right column).
inline constexpr size_t ChartBytesRead = 54 + 2592 * 15 + 54 * 7 + 3;

// The size of a whole chart: the 54-byte header and 96 lines of 144 pixels.
inline constexpr size_t ChartFileSize = 54 + 96 * 144 * 3;

// Refuses bytes that are not a whole chart: shorter than ChartFileSize, not "BM", pixels not at
// offset 54, not 144 x 96 bottom-up, not 24 bits a pixel, compressed. The reason says what is
// wrong and names no file.
Status CheckPaletteChart(std::span<const uint8_t> chart);

// The palette of a chart's bytes; samples past the end of `chart` are black.
Palette PaletteFromChart(std::span<const uint8_t> chart);

// The 144 x 96 chart of a palette file.
std::vector<uint8_t> BuildPaletteChart(const PaletteFile& paletteFile);

}  // namespace gtia

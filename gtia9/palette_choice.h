// Where a conversion takes its 128 colours from: the chart bundled with the program, a chart
// file, or a 768-byte palette file (.act) turned into a chart on the way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/palette.h"

namespace gtia9 {

// data/colors3.bmp as it was when the program was built.
std::span<const uint8_t> BundledChart();

// The palette of chart bytes, sampled exactly as talvenor and morrit sample colors3.bmp.
gtia::Palette PaletteFromChart(std::span<const uint8_t> chart);

// The chart a run uses: `chartPath` if not empty, else the chart built from `palettePath` if
// not empty, else the bundled one. A chart file too short to hold every swatch sample, or a
// palette file that is not 768 bytes, is refused: nothing returned, `error` names the file.
std::optional<std::vector<uint8_t>> ChooseChart(const std::string& chartPath, const std::string& palettePath,
                                                std::string& error);

}  // namespace gtia9

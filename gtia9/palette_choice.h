// Where a conversion takes its 128 colours from: the chart bundled with the program, a chart
// file, or a 768-byte palette file (.act) turned into a chart on the way.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "colour/palette.h"
#include "common/result.h"

namespace gtia9 {

// data/colors3.bmp as it was when the program was built.
std::span<const uint8_t> BundledChart();

// The palette a run uses: that of the chart at `chartPath` if not empty, else that of the chart
// built from `palettePath` if not empty, else the bundled one's. A chart file too short to hold
// every swatch sample, or a palette file that is not 768 bytes, is refused.
gtia::Result<gtia::Palette> ChoosePalette(const std::string& chartPath, const std::string& palettePath);

}  // namespace gtia9

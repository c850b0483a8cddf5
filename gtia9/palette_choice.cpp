#include "gtia9/palette_choice.h"

#include "colour/chart.h"
#include "colour/palette_file.h"
#include "common/files.h"

namespace gtia9 {

extern const uint8_t BundledChartBytes[];
extern const size_t BundledChartSize;

std::span<const uint8_t> BundledChart() { return {BundledChartBytes, BundledChartSize}; }

gtia::Result<gtia::Palette> ChoosePalette(const std::string& chartPath, const std::string& palettePath) {
  if (!chartPath.empty()) {
    auto chart = gtia::ReadWholeFile(chartPath);
    if (!chart) return chart.error();
    if (chart->size() < gtia::ChartBytesRead) {
      return gtia::Fail(chartPath, std::to_string(chart->size()) + " bytes is too short for a palette chart (at least " +
                                       std::to_string(gtia::ChartBytesRead) + ", a 144 x 96 24-bit BMP)");
    }
    return gtia::PaletteFromChart(*chart);
  }
  if (!palettePath.empty()) {
    const auto paletteFile = gtia::ReadPaletteFile(palettePath);
    if (!paletteFile) return paletteFile.error();
    return gtia::PaletteFromChart(gtia::BuildPaletteChart(*paletteFile));
  }
  return gtia::PaletteFromChart(BundledChart());
}

}  // namespace gtia9

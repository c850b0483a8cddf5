#include "gtia9/palette_choice.h"

#include "common/chart_builder.h"
#include "common/whole_file.h"

namespace gtia9 {

extern const uint8_t BundledChartBytes[];
extern const size_t BundledChartSize;

std::span<const uint8_t> BundledChart() { return {BundledChartBytes, BundledChartSize}; }

namespace {
// The red byte of the last sample (top row, right column) is the last byte read.
const size_t ShortestChart = static_cast<size_t>(gtia::ChartSampleOffset(7)) + 3;
}  // namespace

gtia::Palette PaletteFromChart(std::span<const uint8_t> chart) {
  gtia::Palette palette;
  // Bytes past the end read as 0, as with the programs' own chart reading.
  const auto at = [&](size_t offset) -> int16_t { return offset < chart.size() ? chart[offset] : 0; };
  for (int index = 0; index < gtia::PaletteSize; ++index) {
    const size_t offset = static_cast<size_t>(gtia::ChartSampleOffset(index));
    palette.entries[static_cast<size_t>(index)] = gtia::Colour{at(offset), at(offset + 1), at(offset + 2)};
  }
  return palette;
}

std::optional<std::vector<uint8_t>> ChooseChart(const std::string& chartPath, const std::string& palettePath,
                                                std::string& error) {
  if (!chartPath.empty()) {
    auto read = gtia::ReadWholeFile(chartPath, error);
    if (!read) return std::nullopt;
    std::vector<uint8_t>& chart = *read;
    if (chart.size() < ShortestChart) {
      error = chartPath + ": " + std::to_string(chart.size()) + " bytes is too short for a palette chart (at least " +
              std::to_string(ShortestChart) + ", a 144 x 96 24-bit BMP)";
      return std::nullopt;
    }
    return chart;
  }
  if (!palettePath.empty()) {
    const auto paletteFile = gtia::ReadPaletteFile(palettePath, error);
    if (!paletteFile) return std::nullopt;
    return gtia::BuildPaletteChart(
        std::span<const uint8_t, gtia::PaletteFileSize>(paletteFile->data(), gtia::PaletteFileSize));
  }
  const auto bundled = BundledChart();
  return std::vector<uint8_t>(bundled.begin(), bundled.end());
}

}  // namespace gtia9

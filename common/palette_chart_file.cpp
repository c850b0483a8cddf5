/*
 * Reads the chart's bytes through the program's files, closes the file, turns the bytes into a
 * palette and then offers the entries to the callback if there is one.
 */
#include "common/palette_chart_file.h"

#include <vector>

#include "common/file_access.h"

namespace gtia {

Palette ReadPaletteChart(Program& program, const std::function<void(int, const Colour&)>& onEntry) {
  OpenFile& chart = OpenExisting(program, PaletteChartName);
  std::vector<uint8_t> bytes(ChartBytesRead);
  ReadBytes(chart, 0, bytes);  // what lies past the end of the file reads as 0
  Close(program, chart);
  const Palette palette = PaletteFromChart(bytes);
  if (onEntry) {
    for (int fromBottom = 0; fromBottom < 16; ++fromBottom) {
      for (int column = 0; column < 8; ++column) {
        // The first call gets (15 - 0) * 8 + 0 = 120, the last 7.
        const int index = (15 - fromBottom) * 8 + column;
        onEntry(index, palette.entries[static_cast<size_t>(index)]);
      }
    }
  }
  return palette;
}

}  // namespace gtia

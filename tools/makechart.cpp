// makechart PALETTE.act [CHART.bmp]: builds the palette chart that talvenor and morrit read.
#include <cstdio>
#include <string>

#include "colour/chart.h"
#include "colour/palette_file.h"
#include "common/files.h"

// Builds the chart in memory from the palette and writes it to the named or default file. A failed
// read passes its error into the same status as a failed write, so one message and exit code 1
// serve both, while wrong usage exits with 2.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
    std::fprintf(argc == 2 ? stdout : stderr,
                 "usage: makechart PALETTE.act [CHART.bmp]\n"
                 "Builds the 144 x 96 palette chart (default colors3.bmp) from a 768-byte palette file.\n");
    return argc == 2 ? 0 : 2;
  }
  const std::string chart = argc == 3 ? argv[2] : gtia::PaletteChartName;
  // Tested before the palette is read, so a refused chart path leaves the palette file untouched.
  if (gtia::SameFile(chart, argv[1])) {
    std::fprintf(stderr, "makechart: %s: is the palette file %s; the chart would be written over it\n",
                 gtia::PrintableText(chart).c_str(), gtia::PrintableText(argv[1]).c_str());
    return 1;
  }
  const auto palette = gtia::ReadPaletteFile(argv[1]);
  const gtia::Status written =
      palette ? gtia::WriteFileReplacing(chart, gtia::BuildPaletteChart(*palette)) : gtia::Status(palette.error());
  if (!written) {
    std::fprintf(stderr, "makechart: %s\n", written.error().Message().c_str());
    return 1;
  }
  return 0;
}

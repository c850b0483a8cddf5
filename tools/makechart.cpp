// makechart PALETTE.act [CHART.bmp]: builds the palette chart that talvenor and morrit read.
#include <cstdio>
#include <fstream>
#include <span>
#include <string>

#include "common/chart_builder.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
    std::fprintf(argc == 2 ? stdout : stderr,
                 "usage: makechart PALETTE.act [CHART.bmp]\n"
                 "Builds the 144 x 96 palette chart (default colors3.bmp) from a 768-byte palette file.\n");
    return argc == 2 ? 0 : 2;
  }
  std::string error;
  const auto palette = gtia::ReadPaletteFile(argv[1], error);
  if (!palette) {
    std::fprintf(stderr, "makechart: %s\n", error.c_str());
    return 1;
  }
  const std::string output = argc == 3 ? argv[2] : "colors3.bmp";
  const std::vector<uint8_t> chart =
      gtia::BuildPaletteChart(std::span<const uint8_t, gtia::PaletteFileSize>(palette->data(), gtia::PaletteFileSize));
  // Written beside the target and renamed, so a failed write never leaves half a chart.
  const std::string temporary = output + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(chart.data()), static_cast<std::streamsize>(chart.size()));
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      std::fprintf(stderr, "makechart: cannot write %s\n", output.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "makechart: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}

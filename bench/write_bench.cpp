// The write stage of a conversion (the shown picture, its figures and the outputs), timed on
// each picture for both roads, and its two costly steps alone: the figures of the shown and the
// mapped picture (MeasureLineErrorsOfEach) and preview.png (PreviewPng).
//
//   write_bench ROUNDS PICTURE...
//
// Prints one line per picture and road, the median of ROUNDS runs after one to warm up:
//   "kite.jpg morrit: write 2.41 ms (figures 1.30, preview 0.62)".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "colour/palette_model.h"
#include "convert/convert.h"
#include "pictures/fitted_picture.h"
#include "quantizer/mapping.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

[[noreturn]] void Stop(const std::string& message) {
  std::fprintf(stderr, "write_bench: %s\n", message.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Stop("usage: write_bench ROUNDS PICTURE...");
  const int rounds = std::max(1, std::atoi(argv[1]));
  const gtia::Palette palette = gtia::PaletteOfFile(gtia::MeasuredNtscPalette());
  gtia::NearestColourCache nearest(palette);
  gtia::ConvertSettings settings;
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    const auto read = gtia::ReadFittedPicture(path, settings.fit);
    if (!read) Stop(read.error().Message());
    for (const gtia::SlicerName slicer : {gtia::SlicerName::Eye, gtia::SlicerName::Morrit}) {
      settings.slicer = slicer;
      std::vector<double> write, figures, preview;
      for (int round = 0; round <= rounds; ++round) {
        const auto conversion = gtia::ConvertFitted(read->picture, palette, nearest, settings);
        if (!conversion) Stop(path + ": " + conversion.error().Message());
        // The mapped picture of the figures, as the conversion measures it.
        const gtia::RgbPicture mapped = gtia::ColoursOfIndices(
            conversion->fitted.width, conversion->fitted.height,
            gtia::MapToPalette(conversion->fitted, palette, nearest, gtia::Dither::None), palette);
        const gtia::RgbPicture* results[] = {&conversion->shown, &mapped};
        auto start = Clock::now();
        if (!gtia::MeasureLineErrorsOfEach(conversion->fitted, results)) Stop(path + ": figures failed");
        const double figuresMs = MillisecondsSince(start);
        start = Clock::now();
        if (gtia::PreviewPng(conversion->shown, settings.fit.pixelAspect).empty()) Stop(path + ": preview failed");
        const double previewMs = MillisecondsSince(start);
        if (round == 0) continue;  // the first round fills the nearest-colour cache
        write.push_back(1000 * conversion->seconds.show);
        figures.push_back(figuresMs);
        preview.push_back(previewMs);
      }
      std::printf("%s %s: write %.2f ms (figures %.2f, preview %.2f)\n", path.c_str(),
                  slicer == gtia::SlicerName::Eye ? "eye" : "morrit", Median(write), Median(figures), Median(preview));
    }
  }
  return 0;
}

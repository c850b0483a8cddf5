// Tuning benchmark of the slicer for the eye: for each picture, decoded and fitted as gtia9 does
// it, the three quality figures of
//   morrit   the morrit road (gtia9 convert --slicer morrit): nearest palette colour, then morrit's slicer;
//   eye      the eye slicer with its default settings (diffusion within each line's colours);
//   none     the eye slicer with dither None;
//   ordered  the eye slicer with dither Ordered;
// their geometric means and ratios to morrit's, and the time per picture of `eye` from the fitted
// picture to the display files' bytes (one core, the least of --runs runs). Pictures are fitted
// to 80 x 192 as gtia9 does by default, or to --size.
//
//   eye_bench [--previews DIR [--panels fitted,morrit,eye,none,ordered] [--cut FIRST,LAST,SCALE]
//             [--columns FIRST,LAST]] [--runs N] [--size W,H] [--pairs N] [--lookahead A,B,C,D]
//             [--allocation-own N] [--own N] [--passes N] [--blur ACROSS,DOWN]
//             [--round ACROSS,DOWN,SHARE] PICTURE...
//
// With --previews, DIR/NAME.png shows fitted | morrit | eye | none | ordered side by side, each
// display pixel drawn 7 x 2 (about the screen's shape).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>


#include "colour/nearest_colour.h"
#include "colour/palette_model.h"
#include "convert/preview.h"
#include "convert/slice_fitted.h"
#include "eye/eye_slicer.h"
#include "formats/display_files.h"
#include "formats/png.h"
#include "pictures/fitted_picture.h"
#include "pictures/fitting.h"
#include "quality/quality.h"

namespace {

using gtia::RgbPicture;

[[noreturn]] void Stop(const std::string& message) {
  std::fprintf(stderr, "eye_bench: %s\n", message.c_str());
  std::exit(2);
}

template <size_t N>
std::array<int32_t, N> NumbersOf(const std::string& text) {
  std::array<int32_t, N> numbers{};
  std::stringstream stream(text);
  std::string part;
  for (size_t i = 0; i < N && std::getline(stream, part, ','); ++i) numbers[i] = std::stoi(part);
  return numbers;
}

// Today's road: every pixel its nearest colour of all 128, then morrit's slicer.
RgbPicture MorritRoad(const RgbPicture& fitted, const gtia::Palette& palette) {
  gtia::NearestColourCache nearest(palette);
  const auto sliced = gtia::SliceFitted(fitted, palette, nearest, gtia::SlicerName::Morrit, gtia::Dither::None);
  if (!sliced) Stop(sliced.error().Message());
  return gtia::ColoursOfDecoded(gtia::DecodeDisplayFiles(sliced->files), palette);
}

RgbPicture Shown(const gtia::DisplayFiles& files, const gtia::Palette& palette) {
  return gtia::ColoursOfDecoded(gtia::DecodeDisplayFiles(files), palette);
}

// Panels cut to lines first .. last - 1 and columns left .. right - 1, each display pixel drawn
// `scale` x 7 wide and `scale` x 2 high.
RgbPicture SideBySide(const std::vector<RgbPicture>& panels, int first, int last, int left, int right, int scale) {
  const int across = 7 * scale, down = 2 * scale, gap = 8;
  first = std::clamp(first, 0, panels[0].height - 1);
  last = std::clamp(last, first + 1, panels[0].height);
  left = std::clamp(left, 0, panels[0].width - 1);
  right = std::clamp(right, left + 1, panels[0].width);
  const int width = (right - left) * across, height = (last - first) * down;
  RgbPicture picture;
  picture.width = static_cast<int>(panels.size()) * (width + gap) - gap;
  picture.height = height;
  picture.rgb.assign(3 * static_cast<size_t>(picture.width) * static_cast<size_t>(height), 255);
  for (size_t p = 0; p < panels.size(); ++p)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* from = panels[p].Pixel(left + x / across, first + y / down);
        const size_t to = 3 * (static_cast<size_t>(y) * static_cast<size_t>(picture.width) +
                               p * static_cast<size_t>(width + gap) + static_cast<size_t>(x));
        std::copy(from, from + 3, picture.rgb.begin() + static_cast<std::ptrdiff_t>(to));
      }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> pictures;
  std::string previews;
  int runs = 5;
  std::string panelNames = "fitted,morrit,eye,none,ordered";
  std::array<int32_t, 3> cut = {0, gtia::MaxDisplayHeight, 1};  // first line, last line, scale
  std::array<int32_t, 2> columns = {0, gtia::MaxDisplayWidth};   // first column, last column
  gtia::eye::EyeTuning tuning;
  gtia::FitRequest fit;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Stop(argument + " needs a value");
      return argv[++i];
    };
    if (argument == "--previews") previews = value();
    else if (argument == "--panels") panelNames = value();
    else if (argument == "--cut") cut = NumbersOf<3>(value());
    else if (argument == "--columns") columns = NumbersOf<2>(value());
    else if (argument == "--size") {
      const auto size = NumbersOf<2>(value());
      fit.width = size[0], fit.height = size[1];
    }
    else if (argument == "--runs") runs = std::max(1, std::stoi(value()));
    else if (argument == "--pairs") tuning.pairCandidates = std::stoi(value());
    else if (argument == "--lookahead") tuning.lookaheadWeights = NumbersOf<4>(value());
    else if (argument == "--allocation-own") tuning.allocationOwnWeight = std::stoi(value());
    else if (argument == "--own") tuning.ownWeight = std::stoi(value());
    else if (argument == "--passes") tuning.refinementPasses = std::stoi(value());
    else if (argument == "--blur") {
      const auto sigmas = NumbersOf<2>(value());
      tuning.blurAcross = sigmas[0], tuning.blurDown = sigmas[1];
    }
    else if (argument == "--round") {
      const auto round = NumbersOf<3>(value());
      tuning.roundAcross = round[0], tuning.roundDown = round[1], tuning.roundShare = round[2];
    }
    else if (argument.starts_with("--")) Stop("unknown option " + argument);
    else pictures.push_back(argument);
  }
  if (pictures.empty()) Stop("no pictures given");
  if (!previews.empty()) std::filesystem::create_directories(previews);

  const gtia::Palette palette = gtia::PaletteOfFile(gtia::MeasuredNtscPalette());
  constexpr int Roads = 4;
  const char* names[Roads] = {"morrit", "eye", "none", "ordered"};
  std::array<std::array<double, 3>, Roads> logSums{};
  std::array<double, 3> worstBlurRatio{};
  double totalMs = 0, worstMs = 0;

  std::printf("%-14s", "picture");
  for (const char* name : names) std::printf(" | %-7s %8s %7s %5s", name, "mse", "blur", "de");
  std::printf(" | %7s\n", "eye ms");
  for (const std::string& path : pictures) {
    const auto read = gtia::ReadFittedPicture(path, fit);
    if (!read) Stop(read.error().Message());
    const RgbPicture& fitted = read->picture;

    std::vector<RgbPicture> shown{MorritRoad(fitted, palette)};
    double bestMs = 1e30;
    for (int run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const auto sliced = gtia::eye::SliceForTheEye(fitted, palette, {}, tuning);
      if (!sliced) Stop(sliced.error().Message());
      const auto files = gtia::eye::EncodeDisplayFiles(*sliced);
      const auto stop = std::chrono::steady_clock::now();
      if (!files) Stop(files.error().Message());
      bestMs = std::min(bestMs, std::chrono::duration<double, std::milli>(stop - start).count());
      if (run == 0) shown.push_back(Shown(*files, palette));
    }
    for (const auto dither : {gtia::Dither::None, gtia::Dither::Ordered}) {
      const auto sliced = gtia::eye::SliceForTheEye(fitted, palette, {dither}, tuning);
      if (!sliced) Stop(sliced.error().Message());
      const auto files = gtia::eye::EncodeDisplayFiles(*sliced);
      if (!files) Stop(files.error().Message());
      shown.push_back(Shown(*files, palette));
    }
    totalMs += bestMs;
    worstMs = std::max(worstMs, bestMs);

    const std::string name = std::filesystem::path(path).stem().string();
    std::printf("%-14s", name.c_str());
    std::array<std::array<double, 3>, Roads> figures{};
    for (size_t road = 0; road < Roads; ++road) {
      const auto quality = gtia::MeasureQuality(fitted, shown[road]);
      if (!quality) Stop(quality.error().Message());
      figures[road] = {quality->meanSquaredError, quality->blurredError, quality->meanDeltaE};
      for (size_t k = 0; k < 3; ++k) logSums[road][k] += std::log(figures[road][k]);
      std::printf(" | %-7s %8.2f %7.2f %5.2f", "", figures[road][0], figures[road][1], figures[road][2]);
    }
    for (size_t k = 0; k < 3; ++k) worstBlurRatio[k] = std::max(worstBlurRatio[k], figures[1][k] / figures[0][k]);
    std::printf(" | %7.2f\n", bestMs);
    if (!previews.empty()) {
      shown.insert(shown.begin(), fitted);
      std::vector<RgbPicture> panels;
      const char* all[] = {"fitted", "morrit", "eye", "none", "ordered"};
      for (size_t p = 0; p < shown.size(); ++p)
        if (("," + panelNames + ",").find(std::string(",") + all[p] + ",") != std::string::npos) panels.push_back(shown[p]);
      if (panels.empty()) Stop("--panels names none of fitted, morrit, eye, none, ordered");
      const RgbPicture side = SideBySide(panels, cut[0], cut[1], columns[0], columns[1], std::max(1, cut[2]));
      const std::vector<uint8_t> png = gtia::EncodePng(side.width, side.height, side.rgb);
      std::ofstream(std::filesystem::path(previews) / (name + ".png"), std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
  }
  const double count = static_cast<double>(pictures.size());
  std::printf("\ngeometric means over %zu pictures (ratio to morrit)\n", pictures.size());
  std::printf("%-8s %10s %10s %10s\n", "road", "mse", "blur", "de2000");
  for (size_t road = 0; road < Roads; ++road) {
    std::printf("%-8s", names[road]);
    for (size_t k = 0; k < 3; ++k) {
      const double mean = std::exp(logSums[road][k] / count), morrit = std::exp(logSums[0][k] / count);
      std::printf(" %9.2f (%5.1f%%)", mean, 100 * mean / morrit);
    }
    std::printf("\n");
  }
  std::printf("eye / morrit on the worst picture: mse %.1f%%, blur %.1f%%, de2000 %.1f%%\n", 100 * worstBlurRatio[0],
              100 * worstBlurRatio[1], 100 * worstBlurRatio[2]);
  std::printf("eye time per picture: mean %.2f ms, worst %.2f ms (least of %d runs, one core)\n", totalMs / count,
              worstMs, runs);
  return 0;
}

// The eye slicer's refinement alone: for each picture, decoded and fitted as gtia9 does it, its
// registers allocated and its pixels diffused as the eye slicer's default road does, the time of
// RefineForTheEye (the least of --runs runs, after one to warm up) and a hash of the pixels it
// chose, so that two builds can be compared for speed and for the same choices. With --figures,
// also the whole eye road's blurred error and mean CIEDE2000 of each picture (as eye_bench gives
// them, to more places) and their geometric means, to weigh a change of the refinement's choices.
//
//   refine_bench [--runs N] [--passes N] [--figures] PICTURE...
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "colour/palette_model.h"
#include "convert/preview.h"
#include "eye/diffusion.h"
#include "eye/eye_slicer.h"
#include "eye/mix_allocation.h"
#include "eye/refinement.h"
#include "formats/display_files.h"
#include "pictures/fitted_picture.h"
#include "quality/quality.h"

namespace {

[[noreturn]] void Stop(const std::string& message) {
  std::fprintf(stderr, "refine_bench: %s\n", message.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  bool figures = false;
  std::vector<std::string> pictures;
  const gtia::eye::EyeTuning tuning;
  gtia::eye::RefinementRule rule;
  rule.passes = tuning.refinementPasses;
  rule.ownWeight = tuning.ownWeight;
  rule.sigmaAcross = tuning.blurAcross, rule.sigmaDown = tuning.blurDown;
  rule.roundAcross = tuning.roundAcross, rule.roundDown = tuning.roundDown, rule.roundShare = tuning.roundShare;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&]() -> int {
      if (i + 1 >= argc) Stop(argument + " needs a value");
      return std::atoi(argv[++i]);
    };
    if (argument == "--runs") runs = std::max(1, value());
    else if (argument == "--passes") rule.passes = value();
    else if (argument == "--figures") figures = true;
    else if (argument.starts_with("--")) Stop("unknown option " + argument);
    else pictures.push_back(argument);
  }
  if (pictures.empty()) Stop("no pictures given");

  const gtia::Palette palette = gtia::PaletteOfFile(gtia::MeasuredNtscPalette());
  double totalMs = 0, logBlur = 0, logDe = 0;
  for (const std::string& path : pictures) {
    const auto read = gtia::ReadFittedPicture(path, {});
    if (!read) Stop(read.error().Message());
    const gtia::RgbPicture& fitted = read->picture;
    gtia::eye::MixRule mixRule;
    mixRule.ownWeight = tuning.allocationOwnWeight;
    const gtia::eye::Allocation allocation = gtia::eye::AllocateForMixes(fitted, palette, mixRule);
    gtia::eye::DiffusionRule diffusion;  // as the eye slicer sets it
    diffusion.kernel = {4, 2, 8, 2};
    diffusion.nextLineShare = 8;
    const std::vector<uint8_t> start =
        gtia::eye::DiffuseWithinChoices(fitted, palette, allocation.lineColours, 9, 9, diffusion);
    double bestMs = 1e30;
    std::vector<uint8_t> chosen;
    for (int run = 0; run <= runs; ++run) {
      chosen = start;
      const auto begin = std::chrono::steady_clock::now();
      gtia::eye::RefineForTheEye(fitted, palette, allocation.lineColours, 9, 9, chosen, rule);
      const auto end = std::chrono::steady_clock::now();
      if (run > 0) bestMs = std::min(bestMs, std::chrono::duration<double, std::milli>(end - begin).count());
    }
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the chosen registers
    for (const uint8_t byte : chosen) hash = (hash ^ byte) * 1099511628211ull;
    totalMs += bestMs;
    std::printf("%-40s %8.3f ms  %016llx", path.c_str(), bestMs, static_cast<unsigned long long>(hash));
    if (figures) {
      gtia::eye::EyeTuning eyeTuning = tuning;
      eyeTuning.refinementPasses = rule.passes;
      const auto sliced = gtia::eye::SliceForTheEye(fitted, palette, {}, eyeTuning);
      if (!sliced) Stop(sliced.error().Message());
      const auto files = gtia::eye::EncodeDisplayFiles(*sliced);
      if (!files) Stop(files.error().Message());
      const auto quality =
          gtia::MeasureQuality(fitted, gtia::ColoursOfDecoded(gtia::DecodeDisplayFiles(*files), palette));
      if (!quality) Stop(quality.error().Message());
      logBlur += std::log(quality->blurredError), logDe += std::log(quality->meanDeltaE);
      std::printf("  blur %9.4f  de2000 %7.4f", quality->blurredError, quality->meanDeltaE);
    }
    std::printf("\n");
  }
  const auto count = static_cast<double>(pictures.size());
  if (figures)
    std::printf("eye road, geometric means: blur %.4f, de2000 %.4f\n", std::exp(logBlur / count),
                std::exp(logDe / count));
  std::printf("refinement per picture: mean %.3f ms (least of %d runs, one core)\n",
              totalMs / count, runs);
  return 0;
}

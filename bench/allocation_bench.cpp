// The eye slicer's register choice alone, picture by picture: the allocation for mixes (the
// dithered roads: Diffuse, and Ordered with its pixels' own differences counted twice) and the
// allocation for the picture's own colours (dither None), each timed on the fitted picture.
//
//   allocation_bench [--road diffuse|ordered|none] [--border fixed] ROUNDS PICTURE...
//
// Prints one line per picture, the least of ROUNDS runs after one to warm up, and a hash of the
// registers every line holds, so that two builds can be told apart by their choices as well:
//   "coffee.png: diffuse 2.41 ms 1b2c3d4e5f607182, ordered 2.38 ms ..., none 0.52 ms ...".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "colour/palette_model.h"
#include "eye/allocation.h"
#include "eye/census.h"
#include "eye/eye_slicer.h"
#include "eye/mix_allocation.h"
#include "pictures/fitted_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Stop(const std::string& message) {
  std::fprintf(stderr, "allocation_bench: %s\n", message.c_str());
  std::exit(1);
}

uint64_t HashOf(const gtia::eye::Allocation& allocation) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const uint8_t byte : allocation.lineColours) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: allocation_bench [--road diffuse|ordered|none] [--border fixed] ROUNDS PICTURE...";
  std::string only;
  gtia::Border border = gtia::Border::Changing;
  int first = 1;
  for (; first + 1 < argc && std::string(argv[first]).starts_with("--"); first += 2) {
    const std::string option = argv[first], value = argv[first + 1];
    if (option == "--road") only = value;
    else if (option == "--border" && value == "fixed") border = gtia::Border::Fixed;
    else Stop("no option " + option + " " + value + "; " + usage);
  }
  if (argc < first + 2) Stop(usage);
  if (!only.empty() && only != "diffuse" && only != "ordered" && only != "none") Stop("no road " + only + "; " + usage);
  const int rounds = std::max(1, std::atoi(argv[first]));
  const gtia::Palette palette = gtia::PaletteOfFile(gtia::MeasuredNtscPalette());
  const gtia::eye::EyeTuning tuning;
  double totals[3] = {};
  for (int i = first + 1; i < argc; ++i) {
    const std::string path = argv[i];
    const auto read = gtia::ReadFittedPicture(path, {});
    if (!read) Stop(read.error().Message());
    const gtia::RgbPicture& fitted = read->picture;
    gtia::eye::MixRule diffuse, ordered;
    diffuse.ownWeight = tuning.allocationOwnWeight;
    ordered.ownWeight = 2 * tuning.allocationOwnWeight;
    gtia::eye::AllocationRule none;
    none.pairCandidates = tuning.pairCandidates;
    none.lookaheadWeights = tuning.lookaheadWeights;
    const std::function<gtia::eye::Allocation()> roads[3] = {
        [&] { return gtia::eye::AllocateForMixes(fitted, palette, diffuse, border); },
        [&] { return gtia::eye::AllocateForMixes(fitted, palette, ordered, border); },
        [&] { return gtia::eye::AllocateRegisters(gtia::eye::CensusOfColours(fitted, palette), none, border); },
    };
    const char* names[3] = {"diffuse", "ordered", "none"};
    std::printf("%s:", path.c_str());
    for (size_t road = 0; road < 3; ++road) {
      if (!only.empty() && only != names[road]) continue;
      double least = 1e30;
      uint64_t hash = 0;
      for (int round = 0; round <= rounds; ++round) {
        const Clock::time_point start = Clock::now();
        const gtia::eye::Allocation allocation = roads[road]();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (round > 0) least = std::min(least, ms);
        hash = HashOf(allocation);
      }
      totals[road] += least;
      std::printf(" %s %.2f ms %016llx", names[road], least,
                  static_cast<unsigned long long>(hash));
    }
    std::printf("\n");
  }
  const double count = argc - first - 1;
  std::printf("mean per picture: diffuse %.2f ms, ordered %.2f ms, none %.2f ms\n", totals[0] / count,
              totals[1] / count, totals[2] / count);
  return 0;
}

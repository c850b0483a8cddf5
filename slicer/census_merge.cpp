#include "slicer/census_merge.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace gtia {

void RankLineColours(const LineCensus& lineCensus, ColourList& ranked) {
  // A stable counting sort: the same list as scanning counts 192 down to 1 and, within each
  // count, palette indices 0 up to 127.
  std::array<int16_t, MaxLineWidth + 2> startOfCount{};
  for (const int16_t count : lineCensus) {
    if (count >= 1 && count <= MaxLineWidth) ++startOfCount[static_cast<size_t>(count)];
  }
  int16_t next = 0;
  for (int count = MaxLineWidth; count >= 1; --count) {
    const int16_t many = startOfCount[static_cast<size_t>(count)];
    startOfCount[static_cast<size_t>(count)] = next;
    next = static_cast<int16_t>(next + many);
  }
  for (int index = 0; index < PaletteSize; ++index) {
    const int16_t count = lineCensus[static_cast<size_t>(index)];
    if (count < 1 || count > MaxLineWidth) continue;
    const auto position = static_cast<size_t>(startOfCount[static_cast<size_t>(count)]++);
    ranked.colours[position] = static_cast<int16_t>(index);
    ranked.counts[position] = count;
  }
  ranked.length = next;
}

namespace {

constexpr int32_t FarAway = std::numeric_limits<int32_t>::max();

// The list being merged, with the closest distance from each entry to any entry before it
// (far away for entry 0). Those distances move with their entries and are worked out again
// only where a merge changed what lies before an entry.
class MergeList {
 public:
  MergeList(ColourList& list, int firstExamined, const DistanceTable& distances)
      : list_(list), firstExamined_(firstExamined), distances_(distances) {
    for (int h = 0; h < list_.length; ++h) closest_[Slot(h)] = ClosestEarlier(h);
  }

  int Length() const { return list_.length; }
  int32_t Closest(int h) const { return closest_[Slot(h)]; }

  // The smallest of the examined entries' distances: a pass at a lower threshold merges nothing.
  int32_t Nearest() const {
    int32_t nearest = FarAway;
    for (int h = firstExamined_; h < list_.length; ++h) nearest = std::min(nearest, Closest(h));
    return nearest;
  }

  // The receiving entry of h at this threshold: the first earlier entry within it.
  int ReceiverOf(int h, int32_t threshold) const {
    const int colour = list_.colours[Slot(h)];
    int l = 0;
    while (distances_.At(colour, list_.colours[Slot(l)]) > threshold) ++l;
    return l;
  }

  // Merges entry h into entry l; returns the colour that was merged away.
  int16_t Merge(int h, int l, int protectedCount) {
    const int16_t merged = list_.colours[Slot(h)];
    const int16_t receiver = list_.colours[Slot(l)];
    list_.counts[Slot(l)] = static_cast<int16_t>(list_.counts[Slot(l)] + list_.counts[Slot(h)]);

    for (int p = h; p + 1 < list_.length; ++p) MoveEntry(p + 1, p);
    --list_.length;

    const int from = l;
    while (l > protectedCount && list_.counts[Slot(l)] > list_.counts[Slot(l - 1)]) {
      Exchange(l - 1, l);
      --l;
    }

    // The entries that the receiver moved ahead of now have it before them.
    for (int p = l + 1; p <= from; ++p) {
      closest_[Slot(p)] = std::min(Closest(p), distances_.At(list_.colours[Slot(p)], receiver));
    }
    // The receiver has fewer entries before it than it had.
    if (l != from) closest_[Slot(l)] = ClosestEarlier(l);
    // The entries behind the removed one lost it; only those it was closest to can change.
    for (int p = h; p < list_.length; ++p) {
      if (Closest(p) == distances_.At(list_.colours[Slot(p)], merged)) closest_[Slot(p)] = ClosestEarlier(p);
    }
    return merged;
  }

 private:
  static size_t Slot(int position) { return static_cast<size_t>(position); }

  int32_t ClosestEarlier(int h) const {
    const int colour = list_.colours[Slot(h)];
    int32_t closest = FarAway;
    for (int l = 0; l < h; ++l) closest = std::min(closest, distances_.At(colour, list_.colours[Slot(l)]));
    return closest;
  }

  void MoveEntry(int from, int to) {
    list_.colours[Slot(to)] = list_.colours[Slot(from)];
    list_.counts[Slot(to)] = list_.counts[Slot(from)];
    closest_[Slot(to)] = closest_[Slot(from)];
  }

  void Exchange(int a, int b) {
    std::swap(list_.colours[Slot(a)], list_.colours[Slot(b)]);
    std::swap(list_.counts[Slot(a)], list_.counts[Slot(b)]);
    std::swap(closest_[Slot(a)], closest_[Slot(b)]);
  }

  ColourList& list_;
  const int firstExamined_;
  const DistanceTable& distances_;
  std::array<int32_t, PaletteSize> closest_{};
};

// The threshold of the schedule 9, 11, 13, ... that a pass needs to merge a pair `nearest` apart.
int32_t ThresholdReaching(int32_t threshold, int32_t nearest) {
  if (nearest <= threshold) return threshold;
  const int64_t steps = (int64_t{nearest} - threshold + 1) / 2;
  return static_cast<int32_t>(threshold + 2 * steps);
}

}  // namespace

int16_t MergeLineColours(ColourList& list, int16_t protectedCount, int16_t targetCount,
                         std::span<int16_t> linePixels, const DistanceTable& distances) {
  if (list.length <= targetCount) return list.length;

  // Each merged-away colour names the colour that received it; the line is rewritten once at
  // the end, which leaves every pixel where the merge-by-merge rewriting would.
  std::array<int16_t, PaletteSize> mergedInto{};
  for (int colour = 0; colour < PaletteSize; ++colour) {
    mergedInto[static_cast<size_t>(colour)] = static_cast<int16_t>(colour);
  }

  const int firstExamined = std::max(int{protectedCount}, 1);
  MergeList merging(list, firstExamined, distances);
  // The threshold is held in 32 bits, so a line whose colours lie far apart still merges down.
  int32_t threshold = 9;
  bool done = false;
  while (!done) {
    // A pass that merges nothing changes only the threshold.
    threshold = ThresholdReaching(threshold, merging.Nearest());
    for (int h = merging.Length() - 1; h >= firstExamined && !done; --h) {
      if (merging.Closest(h) > threshold) continue;
      const int l = merging.ReceiverOf(h, threshold);
      const int16_t receiver = list.colours[static_cast<size_t>(l)];
      const int16_t merged = merging.Merge(h, l, protectedCount);
      mergedInto[static_cast<size_t>(merged)] = receiver;
      done = merging.Length() <= targetCount;
    }
    threshold += 2;
  }

  for (int16_t& pixel : linePixels) {
    if (pixel < 0 || pixel >= PaletteSize) continue;  // no list colour: never rewritten
    while (mergedInto[static_cast<size_t>(pixel)] != pixel) pixel = mergedInto[static_cast<size_t>(pixel)];
  }
  return list.length;
}

int16_t LaterLineTarget(int16_t carriedCount) {
  return std::min<int16_t>(static_cast<int16_t>(carriedCount + MaxChangesPerLine), MaxLineColours);
}

int16_t MergeFirstLine(ColourList& ranked, std::span<int16_t> linePixels,
                       const DistanceTable& distances) {
  return MergeLineColours(ranked, 0, MaxLineColours, linePixels, distances);
}

int16_t MergeLaterLine(ColourList& candidates, int16_t carriedCount, std::span<int16_t> linePixels,
                       const DistanceTable& distances) {
  return MergeLineColours(candidates, carriedCount, LaterLineTarget(carriedCount), linePixels,
                          distances);
}

}  // namespace gtia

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

std::vector<int16_t> MostUsedColours(const IndexedPicture& picture, size_t count) {
  std::array<int64_t, PaletteSize> counts{};
  for (const uint8_t pixel : picture.pixels) {
    if (pixel < PaletteSize) ++counts[pixel];
  }
  std::array<int16_t, PaletteSize> order{};
  for (size_t c = 0; c < PaletteSize; ++c) order[c] = static_cast<int16_t>(c);
  const auto more = [&](int16_t a, int16_t b) { return counts[static_cast<size_t>(a)] > counts[static_cast<size_t>(b)]; };
  std::stable_sort(order.begin(), order.end(), more);
  std::vector<int16_t> colours{order[0]};
  for (size_t i = 1; i < std::min<size_t>(count, PaletteSize) && counts[static_cast<size_t>(order[i])] > 0; ++i) {
    colours.push_back(order[i]);
  }
  return colours;
}

void PutColourFirst(ColourList& ranked, int16_t colour) {
  int16_t at = 0;
  while (at < ranked.length && ranked.colours[static_cast<size_t>(at)] != colour) ++at;
  const int16_t count = at < ranked.length ? ranked.counts[static_cast<size_t>(at)] : int16_t{0};
  if (at == ranked.length) {
    if (ranked.length == PaletteSize) return;  // every colour is listed, so this one is: never
    ++ranked.length;                           // the line lacks it: one entry more
  }
  for (; at > 0; --at) {
    ranked.colours[static_cast<size_t>(at)] = ranked.colours[static_cast<size_t>(at - 1)];
    ranked.counts[static_cast<size_t>(at)] = ranked.counts[static_cast<size_t>(at - 1)];
  }
  ranked.colours[0] = colour;
  ranked.counts[0] = count;
}

namespace {

constexpr int32_t FarAway = std::numeric_limits<int32_t>::max();

// The list being merged, as entries that carry the closest distance from their colour to any
// entry before them (far away for entry 0). Those distances move with their entries and are
// worked out again only where a merge changed what lies before an entry. The entries are
// copied out of the list at the start and stored back at the end.
class MergeList {
 public:
  MergeList(ColourList& list, int firstExamined, const DistanceTable& distances)
      : list_(list), firstExamined_(firstExamined), length_(list.length), distances_(distances) {
    for (int h = 0; h < length_; ++h) entries_[Slot(h)] = {list.colours[Slot(h)], list.counts[Slot(h)], 0};
    for (int h = 0; h < length_; ++h) entries_[Slot(h)].closest = ClosestEarlier(h);
  }

  // Puts the merged entries back into the list.
  void Store() const {
    for (int h = 0; h < length_; ++h) {
      list_.colours[Slot(h)] = entries_[Slot(h)].colour;
      list_.counts[Slot(h)] = entries_[Slot(h)].count;
    }
    list_.length = static_cast<int16_t>(length_);
  }

  int Length() const { return length_; }
  int16_t Colour(int h) const { return entries_[Slot(h)].colour; }
  int32_t Closest(int h) const { return entries_[Slot(h)].closest; }

  // The smallest of the examined entries' distances: a pass at a lower threshold merges nothing.
  int32_t Nearest() const {
    int32_t nearest = FarAway;
    for (int h = firstExamined_; h < length_; ++h) nearest = std::min(nearest, Closest(h));
    return nearest;
  }

  // The receiving entry of h at this threshold: the first earlier entry within it.
  int ReceiverOf(int h, int32_t threshold) const {
    const int32_t* row = Row(Colour(h));
    int l = 0;
    while (row[entries_[Slot(l)].colour] > threshold) ++l;
    return l;
  }

  // Merges entry h into entry l.
  void Merge(int h, int l, int protectedCount) {
    const int16_t merged = Colour(h);
    const int16_t receiver = Colour(l);
    entries_[Slot(l)].count = static_cast<int16_t>(entries_[Slot(l)].count + entries_[Slot(h)].count);

    std::copy(entries_.begin() + h + 1, entries_.begin() + length_, entries_.begin() + h);
    --length_;

    const int from = l;
    while (l > protectedCount && entries_[Slot(l)].count > entries_[Slot(l - 1)].count) {
      std::swap(entries_[Slot(l - 1)], entries_[Slot(l)]);
      --l;
    }

    // The entries that the receiver moved ahead of now have it before them.
    for (int p = l + 1; p <= from; ++p) {
      Entry& entry = entries_[Slot(p)];
      entry.closest = std::min(entry.closest, Row(entry.colour)[receiver]);
    }
    // The receiver has fewer entries before it than it had.
    if (l != from) entries_[Slot(l)].closest = ClosestEarlier(l);
    // The entries behind the removed one lost it; only those it was closest to can change.
    for (int p = h; p < length_; ++p) {
      Entry& entry = entries_[Slot(p)];
      if (entry.closest == Row(entry.colour)[merged]) entry.closest = ClosestEarlier(p);
    }
  }

 private:
  struct Entry {
    int16_t colour;
    int16_t count;
    int32_t closest;
  };

  static size_t Slot(int position) { return static_cast<size_t>(position); }

  // The distances from `colour` to every palette index.
  const int32_t* Row(int colour) const { return &distances_.entries[Slot(colour * PaletteSize)]; }

  int32_t ClosestEarlier(int h) const {
    const int32_t* row = Row(entries_[Slot(h)].colour);
    int32_t closest = FarAway;
    for (int l = 0; l < h; ++l) closest = std::min(closest, row[entries_[Slot(l)].colour]);
    return closest;
  }

  ColourList& list_;
  const int firstExamined_;
  int length_;
  const DistanceTable& distances_;
  std::array<Entry, PaletteSize> entries_{};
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
      mergedInto[static_cast<size_t>(merging.Colour(h))] = merging.Colour(l);
      merging.Merge(h, l, protectedCount);
      done = merging.Length() <= targetCount;
    }
    threshold += 2;
  }
  merging.Store();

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
                       const DistanceTable& distances, Border border) {
  const int16_t protectedCount = border == Border::Fixed ? 1 : 0;
  return MergeLineColours(ranked, protectedCount, MaxLineColours, linePixels, distances);
}

int16_t MergeLaterLine(ColourList& candidates, int16_t carriedCount, std::span<int16_t> linePixels,
                       const DistanceTable& distances) {
  return MergeLineColours(candidates, carriedCount, LaterLineTarget(carriedCount), linePixels,
                          distances);
}

}  // namespace gtia

#include "eye/allocation.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace gtia::eye {

namespace {

constexpr int Registers = 9;
// Above any cost of a colour: the cost of a pixel no register shows yet.
constexpr int32_t Unshown = INT32_MAX / 2;

// The colours of a line and of the lines below it, weighed, with each palette colour's cost
// laid out colour by colour so that the loops over them run straight.
struct Window {
  std::vector<int32_t> weights;  // per entry
  std::vector<int32_t> costs;    // PaletteSize x entries
  size_t size = 0;
};

void GatherWindow(const Census& census, int line, const AllocationRule& rule, Window& window,
                  std::vector<int32_t>& weightOfKey, std::vector<uint32_t>& keys) {
  keys.clear();
  const auto add = [&](int y, int32_t weight) {
    for (const CensusEntry& entry : census.Line(y)) {
      if (weightOfKey[entry.key] == 0) keys.push_back(entry.key);
      weightOfKey[entry.key] += static_cast<int32_t>(entry.count) * weight;
    }
  };
  add(line, 16);
  for (size_t k = 0; k < rule.lookaheadWeights.size() && rule.lookaheadWeights[k] > 0; ++k) {
    const int y = line + 1 + static_cast<int>(k);
    if (y >= census.height) break;
    add(y, rule.lookaheadWeights[k]);
  }
  std::sort(keys.begin(), keys.end());
  window.size = keys.size();
  window.weights.resize(keys.size());
  window.costs.resize(PaletteSize * keys.size());
  for (size_t u = 0; u < keys.size(); ++u) {
    window.weights[u] = weightOfKey[keys[u]];
    weightOfKey[keys[u]] = 0;
    const int32_t* costs = census.CostsOf(keys[u]);
    for (size_t c = 0; c < PaletteSize; ++c) window.costs[c * keys.size() + u] = costs[c];
  }
}

// How well the registers show each entry: the least cost, the register giving it, and the
// least costs without that register and without the next best one too.
struct Shown {
  std::vector<int32_t> best, second, third;
  std::vector<uint8_t> bestRegister, secondRegister;
  int64_t total = 0;
};

void MeasureShown(const Window& window, const std::array<uint8_t, 9>& colours, int registers, Shown& shown) {
  const size_t n = window.size;
  shown.best.assign(n, Unshown);
  shown.second.assign(n, Unshown);
  shown.third.assign(n, Unshown);
  shown.bestRegister.assign(n, 0);
  shown.secondRegister.assign(n, 0);
  shown.total = 0;
  for (size_t u = 0; u < n; ++u) {
    for (int r = 0; r < registers; ++r) {
      const int32_t cost = window.costs[size_t{colours[static_cast<size_t>(r)]} * n + u];
      if (cost < shown.best[u]) {
        shown.third[u] = shown.second[u];
        shown.second[u] = shown.best[u], shown.secondRegister[u] = shown.bestRegister[u];
        shown.best[u] = cost, shown.bestRegister[u] = static_cast<uint8_t>(r);
      } else if (cost < shown.second[u]) {
        shown.third[u] = shown.second[u];
        shown.second[u] = cost, shown.secondRegister[u] = static_cast<uint8_t>(r);
      } else if (cost < shown.third[u]) {
        shown.third[u] = cost;
      }
    }
    shown.total += int64_t{window.weights[u]} * shown.best[u];
  }
}

// The cost of the window with register r changed to colour c, for every r and c: costs[c][r].
// For each colour one pass: the cost as if it were added, and per register what is lost by
// the entries that register showed best.
void SingleChangeCosts(const Window& window, const Shown& shown, std::vector<std::array<int64_t, 9>>& costs) {
  const size_t n = window.size;
  costs.resize(PaletteSize);
  for (size_t c = 0; c < PaletteSize; ++c) {
    const int32_t* cost = window.costs.data() + c * n;
    int64_t added = 0;
    std::array<int64_t, 9> lost{};
    for (size_t u = 0; u < n; ++u) {
      const int64_t weight = window.weights[u];
      const int32_t kept = std::min(shown.best[u], cost[u]);
      added += weight * kept;
      lost[shown.bestRegister[u]] += weight * (std::min(shown.second[u], cost[u]) - kept);
    }
    for (size_t r = 0; r < Registers; ++r) costs[c][r] = added + lost[r];
  }
}

struct Choice {
  int64_t cost = INT64_MAX;
  int changes = 0;
  std::array<uint8_t, 2> registerNumber{};
  std::array<uint8_t, 2> colour{};
};

// The best two changes: colours a and b (from `candidates`) into registers ra != rb. Replacing
// two registers costs, per entry, the least of the new colours and of the best register left:
// the best, the second best if the best is replaced, the third if both of the best two are.
// The sums are of integers, so their order does not matter: every pair starts from the sums of
// the entries as they are shown now, and only the entries that one of its colours shows better
// than their third best change them (most entries are shown better already).
Choice BestPair(const Window& window, const Shown& shown, std::span<const uint8_t> candidates, size_t changeable) {
  const size_t n = window.size;
  using Sums = std::array<std::array<int64_t, 9>, 9>;
  int64_t baseAdded = 0;
  std::array<int64_t, 9> baseByOne{};
  Sums baseByTwo{};
  for (size_t u = 0; u < n; ++u) {
    const int64_t weight = window.weights[u];
    baseAdded += weight * shown.best[u];
    baseByOne[shown.bestRegister[u]] += weight * (int64_t{shown.second[u]} - shown.best[u]);
    baseByTwo[shown.bestRegister[u]][shown.secondRegister[u]] += weight * (int64_t{shown.third[u]} - shown.second[u]);
  }
  Sums baseCost{};  // [ra][rb], ra < rb: both replaced by colours that show no entry better
  for (size_t ra = 0; ra < changeable; ++ra)
    for (size_t rb = ra + 1; rb < changeable; ++rb)
      baseCost[ra][rb] = baseAdded + baseByOne[ra] + baseByOne[rb] + baseByTwo[ra][rb] + baseByTwo[rb][ra];
  // For each candidate, the entries it shows better than their third best, a bit each.
  const size_t words = (n + 63) / 64;
  std::vector<uint64_t> closer(candidates.size() * words);
  for (size_t i = 0; i < candidates.size(); ++i) {
    const int32_t* cost = window.costs.data() + size_t{candidates[i]} * n;
    for (size_t u = 0; u < n; ++u)
      if (cost[u] < shown.third[u]) closer[i * words + u / 64] |= uint64_t{1} << (u % 64);
  }
  Choice best;
  for (size_t i = 0; i < candidates.size(); ++i) {
    for (size_t j = i + 1; j < candidates.size(); ++j) {
      const int32_t* costA = window.costs.data() + size_t{candidates[i]} * n;
      const int32_t* costB = window.costs.data() + size_t{candidates[j]} * n;
      int64_t added = 0;
      std::array<int64_t, 9> lostByOne{};  // the entry's best register replaced
      Sums lostByTwo{};                    // [best][second] both replaced: beyond lostByOne
      for (size_t word = 0; word < words; ++word) {
        for (uint64_t bits = closer[i * words + word] | closer[j * words + word]; bits != 0; bits &= bits - 1) {
          const size_t u = word * 64 + static_cast<size_t>(std::countr_zero(bits));
          const int64_t weight = window.weights[u];
          const int32_t cost = std::min(costA[u], costB[u]);
          const int32_t kept = std::min(shown.best[u], cost);
          const int32_t keptSecond = std::min(shown.second[u], cost);
          added += weight * (int64_t{kept} - shown.best[u]);
          lostByOne[shown.bestRegister[u]] +=
              weight * ((int64_t{keptSecond} - kept) - (int64_t{shown.second[u]} - shown.best[u]));
          lostByTwo[shown.bestRegister[u]][shown.secondRegister[u]] +=
              weight * ((int64_t{std::min(shown.third[u], cost)} - keptSecond) - (int64_t{shown.third[u]} - shown.second[u]));
        }
      }
      for (size_t ra = 0; ra < changeable; ++ra) {
        for (size_t rb = ra + 1; rb < changeable; ++rb) {
          const int64_t cost =
              baseCost[ra][rb] + added + lostByOne[ra] + lostByOne[rb] + lostByTwo[ra][rb] + lostByTwo[rb][ra];
          if (cost < best.cost) {
            best.cost = cost;
            best.changes = 2;
            best.registerNumber = {static_cast<uint8_t>(ra), static_cast<uint8_t>(rb)};
            best.colour = {candidates[i], candidates[j]};
          }
        }
      }
    }
  }
  return best;
}

// Line 0's colours: registers 0 .. changeable - 1 chosen, the rest holding `colours` as given.
std::array<uint8_t, 9> FirstLineColours(const Window& window, Shown& shown, std::vector<std::array<int64_t, 9>>& costs,
                                        std::array<uint8_t, 9> colours, size_t changeable) {
  // Greedy addition: each register in turn takes the colour that lowers the cost most. Those
  // not yet chosen count as absent, or as the fixed colour again, which shows nothing new.
  const bool fixedRest = changeable < Registers;
  for (int r = 0; r < static_cast<int>(changeable); ++r) {
    MeasureShown(window, colours, fixedRest ? Registers : r, shown);
    int64_t bestCost = INT64_MAX;
    for (size_t c = 0; c < PaletteSize; ++c) {
      const int32_t* cost = window.costs.data() + c * window.size;
      int64_t total = 0;
      for (size_t u = 0; u < window.size; ++u) total += int64_t{window.weights[u]} * std::min(shown.best[u], cost[u]);
      if (total < bestCost) bestCost = total, colours[static_cast<size_t>(r)] = static_cast<uint8_t>(c);
    }
  }
  // Swaps, the best one at a time, while one lowers the cost.
  for (int pass = 0; pass < 64; ++pass) {
    MeasureShown(window, colours, Registers, shown);
    SingleChangeCosts(window, shown, costs);
    int64_t bestCost = shown.total;
    size_t bestC = 0, bestR = 0;
    for (size_t c = 0; c < PaletteSize; ++c)
      for (size_t r = 0; r < changeable; ++r)
        if (costs[c][r] < bestCost) bestCost = costs[c][r], bestC = c, bestR = r;
    if (bestCost == shown.total) break;
    colours[bestR] = static_cast<uint8_t>(bestC);
  }
  return colours;
}

Choice LaterLineChoice(const Window& window, const Shown& shown, const std::vector<std::array<int64_t, 9>>& costs,
                       const std::array<uint8_t, 9>& colours, int pairCandidates, size_t changeable) {
  Choice best;
  best.cost = shown.total;
  // The colours ranked by the least cost they reach as one change (ties to the lower index).
  std::array<int64_t, PaletteSize> alone{};
  std::array<uint8_t, PaletteSize> ranked{};
  for (size_t c = 0; c < PaletteSize; ++c) {
    alone[c] = *std::min_element(costs[c].begin(), costs[c].begin() + static_cast<std::ptrdiff_t>(changeable));
    ranked[c] = static_cast<uint8_t>(c);
    for (size_t r = 0; r < changeable; ++r) {
      if (colours[r] == c || costs[c][r] >= best.cost) continue;
      best.cost = costs[c][r];
      best.changes = 1;
      best.registerNumber = {static_cast<uint8_t>(r), 0};
      best.colour = {static_cast<uint8_t>(c), 0};
    }
  }
  std::stable_sort(ranked.begin(), ranked.end(), [&](uint8_t a, uint8_t b) { return alone[a] < alone[b]; });
  const auto count = static_cast<size_t>(std::clamp(pairCandidates, 2, PaletteSize));
  const Choice pair = BestPair(window, shown, std::span<const uint8_t>(ranked.data(), count), changeable);
  if (pair.cost < best.cost) best = pair;
  return best;
}

// The scratch space of an allocation, kept between the allocations of one picture.
struct AllocationWork {
  explicit AllocationWork(const Census& census) : weightOfKey(census.costs.size() / PaletteSize) {}
  std::vector<int32_t> weightOfKey;
  std::vector<uint32_t> keyList;
  Window window;
  Shown shown;
  std::vector<std::array<int64_t, 9>> costs;
};

// Every line's registers from line 0's `colours` on, changing registers 0 .. changeable - 1;
// `total` is the cost of all lines as the allocation counts it (with the lines below each).
Allocation AllocateLines(const Census& census, const AllocationRule& rule, std::array<uint8_t, 9> colours,
                         size_t changeable, AllocationWork& work, int64_t& total) {
  Allocation allocation;
  GatherWindow(census, 0, rule, work.window, work.weightOfKey, work.keyList);
  colours = FirstLineColours(work.window, work.shown, work.costs, colours, changeable);
  MeasureShown(work.window, colours, Registers, work.shown);
  total = work.shown.total;
  allocation.initialColours = colours;
  allocation.lineColours.resize(9 * static_cast<size_t>(census.height));
  std::copy(colours.begin(), colours.end(), allocation.lineColours.begin());
  for (int line = 1; line < census.height; ++line) {
    GatherWindow(census, line, rule, work.window, work.weightOfKey, work.keyList);
    MeasureShown(work.window, colours, Registers, work.shown);
    SingleChangeCosts(work.window, work.shown, work.costs);
    const Choice choice = LaterLineChoice(work.window, work.shown, work.costs, colours, rule.pairCandidates, changeable);
    total += choice.cost;
    allocation.changes.push_back(RecordChanges(choice.changes, choice.registerNumber, choice.colour, colours));
    std::copy(colours.begin(), colours.end(), allocation.lineColours.begin() + 9 * static_cast<std::ptrdiff_t>(line));
  }
  return allocation;
}

}  // namespace

LineChanges RecordChanges(int changes, const std::array<uint8_t, 2>& registerNumber,
                          const std::array<uint8_t, 2>& colour, std::array<uint8_t, 9>& colours) {
  LineChanges records;
  for (size_t slot = 0; slot < 2; ++slot) {
    if (static_cast<int>(slot) < changes) {
      records.registerNumber[slot] = registerNumber[slot];
      records.paletteIndex[slot] = colour[slot];
      colours[registerNumber[slot]] = colour[slot];
    } else {
      records.registerNumber[slot] = 0;
      records.paletteIndex[slot] = colours[0];
    }
  }
  return records;
}

std::vector<uint8_t> BorderCandidates(const std::array<double, PaletteSize>& nearestFor) {
  std::array<uint8_t, PaletteSize> order{};
  std::iota(order.begin(), order.end(), uint8_t{0});
  std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) { return nearestFor[a] > nearestFor[b]; });
  std::vector<uint8_t> candidates{order[0]};
  for (size_t i = 1; i < BorderCandidateCount && nearestFor[order[i]] > 0; ++i) candidates.push_back(order[i]);
  return candidates;
}

Allocation AllocateRegisters(const Census& census, const AllocationRule& rule, Border border) {
  if (census.height <= 0) return {};
  AllocationWork work(census);
  int64_t total = 0;
  if (border == Border::Changing) return AllocateLines(census, rule, {}, Registers, work, total);
  std::array<double, PaletteSize> nearestFor{};
  for (const CensusEntry& entry : census.entries) {
    const int32_t* costs = census.CostsOf(entry.key);
    nearestFor[static_cast<size_t>(std::min_element(costs, costs + PaletteSize) - costs)] += entry.count;
  }
  // A fixed border leaves registers 0..7 to choose around the border's colour in register 8.
  Allocation best;
  int64_t bestTotal = INT64_MAX;
  for (const uint8_t colour : BorderCandidates(nearestFor)) {
    std::array<uint8_t, 9> colours{};
    colours.fill(colour);
    Allocation allocation = AllocateLines(census, rule, colours, BorderRegister, work, total);
    if (total < bestTotal) bestTotal = total, best = std::move(allocation);
  }
  return best;
}

}  // namespace gtia::eye

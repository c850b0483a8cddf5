#include "eye/allocation.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "common/vector_clones.h"

namespace gtia::eye {

namespace {

constexpr int Registers = 9;
// Above any cost of a colour: the cost of a pixel no register shows yet.
constexpr int32_t Unshown = INT32_MAX / 2;

// The colours of a line and of the lines below it, weighed, with each palette colour's cost
// laid out colour by colour so that the loops over them run straight.
struct Window {
  std::vector<int32_t> weights;       // per entry
  std::vector<int32_t> costs;         // PaletteSize x entries
  std::vector<const int32_t*> rows;   // per entry: its costs, colour by colour (the census's row)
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
  window.rows.resize(keys.size());
  for (size_t u = 0; u < keys.size(); ++u) {
    window.weights[u] = weightOfKey[keys[u]];
    weightOfKey[keys[u]] = 0;
    const int32_t* costs = window.rows[u] = census.CostsOf(keys[u]);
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

// The cost of the window with register r changed to colour c, for every r and c: costs[c][r]:
// the cost as if the colour were added, and per register what is lost by the entries that
// register showed best.
GTIA_VECTOR_CLONES void SingleChangeCosts(const Window& window, const Shown& shown,
                                          std::vector<std::array<int64_t, 9>>& costs) {
  // Entry by entry, the colours side by side (sums of integers, so their order does not matter).
  std::array<int64_t, PaletteSize> added{};
  std::array<std::array<int64_t, PaletteSize>, 9> lost{};
  for (size_t u = 0; u < window.size; ++u) {
    const int32_t* cost = window.rows[u];
    const int64_t weight = window.weights[u];
    const int32_t best = shown.best[u], second = shown.second[u];
    std::array<int64_t, PaletteSize>& lostHere = lost[shown.bestRegister[u]];
    for (size_t c = 0; c < PaletteSize; ++c) {
      const int32_t kept = std::min(best, cost[c]);
      added[c] += weight * kept;
      lostHere[c] += weight * (std::min(second, cost[c]) - kept);
    }
  }
  costs.resize(PaletteSize);
  for (size_t c = 0; c < PaletteSize; ++c)
    for (size_t r = 0; r < Registers; ++r) costs[c][r] = added[c] + lost[r][c];
}

struct Choice {
  int64_t cost = INT64_MAX;
  int changes = 0;
  std::array<uint8_t, 2> registerNumber{};
  std::array<uint8_t, 2> colour{};
};

// The register pairs ra < rb of the changeable ones, in the order the search meets them, and
// for each register the pairs that hold it.
struct RegisterPairs {
  std::array<std::array<uint8_t, 2>, 36> pair{};
  size_t size = 0;
  std::array<std::array<uint8_t, 8>, 9> with{};
  std::array<uint8_t, 9> withSize{};
  std::array<std::array<uint8_t, 9>, 9> index{};  // [ra][rb] and [rb][ra]: the pair's position
};

RegisterPairs RegisterPairsOf(size_t changeable) {
  RegisterPairs pairs;
  for (size_t ra = 0; ra < changeable; ++ra)
    for (size_t rb = ra + 1; rb < changeable; ++rb) {
      const auto p = static_cast<uint8_t>(pairs.size++);
      pairs.pair[p] = {static_cast<uint8_t>(ra), static_cast<uint8_t>(rb)};
      pairs.index[ra][rb] = pairs.index[rb][ra] = p;
      pairs.with[ra][pairs.withSize[ra]++] = p;
      pairs.with[rb][pairs.withSize[rb]++] = p;
    }
  return pairs;
}

// What an entry adds to BestPair's sums: with neither of its best two registers replaced
// (`kept`), beyond that with its best replaced (`byOne`), and beyond that with both (`byTwo`).
struct Gain {
  int64_t kept = 0, byOne = 0, byTwo = 0;
};

// What a new colour costing `cost` changes in an entry's Gain; all zero where the cost is not
// below the entry's third best.
Gain GainOf(const Shown& shown, size_t u, int64_t weight, int32_t cost) {
  const int32_t kept = std::min(shown.best[u], cost), keptSecond = std::min(shown.second[u], cost);
  return {weight * (int64_t{kept} - shown.best[u]),
          weight * ((int64_t{keptSecond} - kept) - (int64_t{shown.second[u]} - shown.best[u])),
          weight * ((int64_t{std::min(shown.third[u], cost)} - keptSecond) -
                    (int64_t{shown.third[u]} - shown.second[u]))};
}

// The sums of Gains over entries, and what they make of a register pair's cost.
struct GainSums {
  int64_t kept = 0;
  std::array<int64_t, 9> byOne{};
  std::array<std::array<int64_t, 9>, 9> byTwo{};  // [best][second]

  void Add(const Shown& shown, size_t u, const Gain& gain) {
    kept += gain.kept;
    byOne[shown.bestRegister[u]] += gain.byOne;
    byTwo[shown.bestRegister[u]][shown.secondRegister[u]] += gain.byTwo;
  }
  int64_t Of(size_t ra, size_t rb) const { return kept + byOne[ra] + byOne[rb] + byTwo[ra][rb] + byTwo[rb][ra]; }
};

// The best two changes: colours a and b (from `candidates`) into registers ra != rb. Replacing
// two registers costs, per entry, the least of the new colours and of the best register left:
// the best, the second best if the best is replaced, the third if both of the best two are.
// The sums are of integers, so their order does not matter: a pair's cost is the window's as it
// is shown now, plus what each of its colours gains alone, less, for the entries that both
// colours show better than their third best, the gain of the one that shows it worse (most
// entries are shown better by neither or by one).
GTIA_VECTOR_CLONES Choice BestPair(const Window& window, const Shown& shown, std::span<const uint8_t> candidates,
                                   size_t changeable) {
  const size_t n = window.size, count = candidates.size();
  const RegisterPairs pairs = RegisterPairsOf(changeable);
  // The cost of each register pair replaced by colours that show no entry better.
  GainSums now;
  for (size_t u = 0; u < n; ++u) {
    const int64_t weight = window.weights[u];
    now.Add(shown, u, {weight * shown.best[u], weight * (int64_t{shown.second[u]} - shown.best[u]),
                       weight * (int64_t{shown.third[u]} - shown.second[u])});
  }
  std::array<int64_t, 36> nowCost{};
  for (size_t p = 0; p < pairs.size; ++p) nowCost[p] = now.Of(pairs.pair[p][0], pairs.pair[p][1]);
  // Each candidate's entries shown better than their third best (a bit each), and what it gains
  // in every register pair as the one new colour.
  const size_t words = (n + 63) / 64;
  std::vector<uint64_t> closer(count * words);
  std::vector<std::array<int64_t, 36>> alone(count);
  for (size_t i = 0; i < count; ++i) {
    const int32_t* cost = window.costs.data() + size_t{candidates[i]} * n;
    GainSums sums;
    for (size_t u = 0; u < n; ++u) {
      if (!(cost[u] < shown.third[u])) continue;
      closer[i * words + u / 64] |= uint64_t{1} << (u % 64);
      sums.Add(shown, u, GainOf(shown, u, window.weights[u], cost[u]));
    }
    for (size_t p = 0; p < pairs.size; ++p) alone[i][p] = sums.Of(pairs.pair[p][0], pairs.pair[p][1]);
  }
  Choice best;
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      const int32_t* costA = window.costs.data() + size_t{candidates[i]} * n;
      const int32_t* costB = window.costs.data() + size_t{candidates[j]} * n;
      const std::array<int64_t, 36>& aloneA = alone[i];
      const std::array<int64_t, 36>& aloneB = alone[j];
      // Taking back a gain never lowers a cost, so the two colours' gains alone bound the pair's
      // costs from below: a pair that cannot beat the best so far is done.
      std::array<int64_t, 36> cost{};
      int64_t least = INT64_MAX;
      for (size_t p = 0; p < pairs.size; ++p) {
        cost[p] = nowCost[p] + aloneA[p] + aloneB[p];
        least = std::min(least, cost[p]);
      }
      if (!(least < best.cost)) continue;
      // The entries both show better: the worse one's gain taken back.
      bool shared = false;
      int64_t keptBack = 0;
      for (size_t word = 0; word < words; ++word) {
        for (uint64_t bits = closer[i * words + word] & closer[j * words + word]; bits != 0; bits &= bits - 1) {
          const size_t u = word * 64 + static_cast<size_t>(std::countr_zero(bits));
          const Gain worse = GainOf(shown, u, window.weights[u], std::max(costA[u], costB[u]));
          const uint8_t bestRegister = shown.bestRegister[u], secondRegister = shown.secondRegister[u];
          keptBack += worse.kept;
          for (size_t k = 0; k < pairs.withSize[bestRegister]; ++k) cost[pairs.with[bestRegister][k]] -= worse.byOne;
          if (bestRegister != secondRegister && std::max(bestRegister, secondRegister) < changeable)
            cost[pairs.index[bestRegister][secondRegister]] -= worse.byTwo;
          shared = true;
        }
      }
      if (shared) {
        least = INT64_MAX;
        for (size_t p = 0; p < pairs.size; ++p) {
          cost[p] -= keptBack;
          least = std::min(least, cost[p]);
        }
        if (!(least < best.cost)) continue;
      }
      // The first register pair of the least cost.
      size_t p = 0;
      while (cost[p] != least) ++p;
      best.cost = least;
      best.changes = 2;
      best.registerNumber = pairs.pair[p];
      best.colour = {candidates[i], candidates[j]};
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

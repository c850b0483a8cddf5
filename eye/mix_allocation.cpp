#include "eye/mix_allocation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "colour/colour_difference.h"
#include "colour/linear_light.h"
#include "common/vector_clones.h"

namespace gtia::eye {

namespace {

constexpr int Registers = 9;
// The colours a pixel colour is shown with: the nearest few; a mix of far colours is never worth
// its specks.
constexpr int Near = 16;
constexpr double Unreached = std::numeric_limits<double>::infinity();
constexpr size_t FirstChanges = 2;

// Pixel colours are counted in cells of 8 x 8 x 8 sRGB values, each weighed as the mean of its
// pixels: the costs of nearby colours differ too little to change a choice, and photographs have
// a new colour in almost every pixel. A pixel of a palette colour is counted as that colour
// alone (cells 32768 + index), so that a picture the registers can show is shown exactly.
constexpr uint32_t PaletteCells = 1u << 15;
uint32_t Packed(const uint8_t* rgb) { return (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2]; }
uint32_t GridCell(const uint8_t* pixel) {
  return (uint32_t{pixel[0]} >> 3 << 10) | (uint32_t{pixel[1]} >> 3 << 5) | (pixel[2] >> 3);
}
uint32_t CellOf(const uint8_t* pixel, const std::vector<std::array<uint32_t, 2>>& paletteColours) {
  const uint32_t packed = Packed(pixel);
  const auto at = std::lower_bound(paletteColours.begin(), paletteColours.end(), std::array<uint32_t, 2>{packed, 0});
  if (at != paletteColours.end() && (*at)[0] == packed) return PaletteCells + (*at)[1];
  return GridCell(pixel);
}

// Each row of `pair` on a cache line of its own: the allocation reads them whole.
struct alignas(64) Key {
  std::array<float, Near * Near> pair{};     // the cost of the best mix of near[i] and near[j]
  std::array<float, Near> alone{};           // pair's diagonal: the cost of near[i] alone
  std::array<int8_t, PaletteSize> where{};   // the position of each palette colour in `near`, or -1
  std::array<uint8_t, Near> near{};          // palette indices, the cheapest alone first
  double unreached = 0;                      // the cost when the line holds none of `near`
};

struct Entry {
  uint32_t key;
  double weight;  // pixels of the line
};

struct MixCensus {
  std::vector<Key> keys;
  std::vector<Entry> entries;
  std::vector<size_t> lineStart;  // height + 1
};

using Light = std::array<double, 3>;  // linear red, green, blue, white 1

// A colour with what its CIE94 differences need, the square roots taken once.
struct Seen {
  Light light;
  Lab lab;
  double chroma = 0, chromaScale = 1, hueScale = 1;  // 1 / S_C^2 and 1 / S_H^2 as the reference
};

Seen SeenOf(uint8_t red, uint8_t green, uint8_t blue) {
  Seen seen;
  seen.light = {LinearOfSrgb(red) / double{LinearWhite}, LinearOfSrgb(green) / double{LinearWhite},
                LinearOfSrgb(blue) / double{LinearWhite}};
  seen.lab = LabOfSrgb(red, green, blue);
  seen.chroma = std::sqrt(seen.lab.a * seen.lab.a + seen.lab.b * seen.lab.b);
  const double sc = 1 + 0.045 * seen.chroma, sh = 1 + 0.015 * seen.chroma;
  seen.chromaScale = 1 / (sc * sc);
  seen.hueScale = 1 / (sh * sh);
  return seen;
}

// The palette's colours as Seen, component by component, so that the loops over them are
// vector loops.
struct PaletteSeen {
  std::array<double, PaletteSize> red, green, blue, lightness, a, b, chroma;
};

PaletteSeen PaletteSeenOf(const Palette& palette) {
  PaletteSeen colours;
  for (size_t c = 0; c < PaletteSize; ++c) {
    const Colour& colour = palette.entries[c];
    const Seen seen = SeenOf(static_cast<uint8_t>(colour.red), static_cast<uint8_t>(colour.green),
                             static_cast<uint8_t>(colour.blue));
    colours.red[c] = seen.light[0], colours.green[c] = seen.light[1], colours.blue[c] = seen.light[2];
    colours.lightness[c] = seen.lab.lightness, colours.a[c] = seen.lab.a, colours.b[c] = seen.lab.b;
    colours.chroma[c] = seen.chroma;
  }
  return colours;
}

// The `key` of a pixel colour `rgb`. Its cost alone with each palette colour is its squared
// error in light plus `ownWeight` times its CIE94 difference from the pixel (colour_difference.h's,
// square roots shared); `near` the sixteen cheapest, ties to the lower index.
GTIA_VECTOR_CLONES void KeyOf(const uint8_t* rgb, const PaletteSeen& colours, double ownWeight, Key& key) {
  const Seen own = SeenOf(rgb[0], rgb[1], rgb[2]);
  const Light& target = own.light;
  std::array<double, PaletteSize> alone, difference;
  for (size_t c = 0; c < PaletteSize; ++c) {
    const double e0 = target[0] - colours.red[c], e1 = target[1] - colours.green[c], e2 = target[2] - colours.blue[c];
    const double dl = own.lab.lightness - colours.lightness[c], dc = own.chroma - colours.chroma[c];
    const double da = own.lab.a - colours.a[c], db = own.lab.b - colours.b[c];
    const double hue = da * da + db * db - dc * dc;
    const double dh2 = 0.0 < hue ? hue : 0.0;
    difference[c] = std::sqrt(dl * dl + dc * dc * own.chromaScale + dh2 * own.hueScale);
    alone[c] = e0 * e0 + e1 * e1 + e2 * e2 + ownWeight * difference[c];
  }
  // The sixteen cheapest by insertion, in index order: an equal cost never passes an earlier one.
  std::array<double, Near> nearAlone;
  int count = 0;
  for (size_t c = 0; c < PaletteSize; ++c) {
    const double cost = alone[c];
    if (count == Near && !(cost < nearAlone[Near - 1])) continue;
    size_t at = static_cast<size_t>(count < Near ? count++ : Near - 1);
    for (; at > 0 && cost < nearAlone[at - 1]; --at) key.near[at] = key.near[at - 1], nearAlone[at] = nearAlone[at - 1];
    key.near[at] = static_cast<uint8_t>(c), nearAlone[at] = cost;
  }
  key.where.fill(-1);
  std::array<double, Near> red, green, blue, nearDifference;
  for (size_t i = 0; i < Near; ++i) {
    const uint8_t c = key.near[i];
    key.where[c] = static_cast<int8_t>(i);
    red[i] = colours.red[c], green[i] = colours.green[c], blue[i] = colours.blue[c];
    nearDifference[i] = difference[c];
  }
  for (size_t i = 0; i < Near; ++i) {
    const double firstRed = red[i], firstGreen = green[i], firstBlue = blue[i], firstDifference = nearDifference[i];
    const double from0 = target[0] - firstRed, from1 = target[1] - firstGreen, from2 = target[2] - firstBlue;
    // The whole row, so that the loop runs in whole vectors: the mixes of near[j] with near[i]
    // for j <= i are taken from the rows above, and the colour alone is its own.
    for (size_t j = 0; j < Near; ++j) {
      // The share f of near[j] in the mix that costs least: the cost is quadratic in f.
      const double step0 = red[j] - firstRed, step1 = green[j] - firstGreen, step2 = blue[j] - firstBlue;
      const double length = step0 * step0 + step1 * step1 + step2 * step2;
      const double unclamped = (from0 * step0 + from1 * step1 + from2 * step2 -
                                ownWeight * (nearDifference[j] - firstDifference) / 2) / (length > 0 ? length : 1);
      const double atLeast = unclamped < 0.0 ? 0.0 : unclamped;  // std::clamp's choices, on values
      const double share = length > 0 ? (1.0 < atLeast ? 1.0 : atLeast) : 0.0;
      const double error0 = from0 - share * step0, error1 = from1 - share * step1, error2 = from2 - share * step2;
      const double cost = error0 * error0 + error1 * error1 + error2 * error2 +
                          ownWeight * ((1 - share) * firstDifference + share * nearDifference[j]);
      key.pair[i * Near + j] = static_cast<float>(cost);
    }
  }
  for (size_t i = 0; i < Near; ++i) {
    for (size_t j = 0; j < i; ++j) key.pair[i * Near + j] = key.pair[j * Near + i];
    key.pair[i * Near + i] = key.alone[i] = static_cast<float>(nearAlone[i]);
  }
  key.unreached = 2 * nearAlone[Near - 1];
}

MixCensus CensusOfMixes(const RgbPicture& picture, const Palette& palette, const MixRule& rule) {
  const PaletteSeen colours = PaletteSeenOf(palette);
  std::vector<std::array<uint32_t, 2>> paletteColours;  // packed colour, lowest index holding it
  std::vector<bool> paletteCell(PaletteCells);          // the grid cells that hold a palette colour
  for (uint32_t c = 0; c < PaletteSize; ++c) {
    const Colour& colour = palette.entries[c];
    const uint8_t rgb[3] = {static_cast<uint8_t>(colour.red), static_cast<uint8_t>(colour.green),
                            static_cast<uint8_t>(colour.blue)};
    paletteColours.push_back({Packed(rgb), c});
    paletteCell[GridCell(rgb)] = true;
  }
  std::sort(paletteColours.begin(), paletteColours.end());
  const auto width = static_cast<size_t>(picture.width), height = static_cast<size_t>(picture.height);
  // Each pixel's cell, and the key of each cell that a pixel falls in: keys in the order of
  // their cells.
  std::vector<uint32_t> keyOf(width * height);
  std::vector<uint32_t> keyOfCell(PaletteCells + PaletteSize);
  for (size_t at = 0; at < keyOf.size(); ++at) {
    const uint8_t* pixel = picture.rgb.data() + 3 * at;
    const uint32_t cell = GridCell(pixel);
    keyOf[at] = paletteCell[cell] ? CellOf(pixel, paletteColours) : cell;
    keyOfCell[keyOf[at]] = 1;
  }
  uint32_t keys = 0;
  for (uint32_t& key : keyOfCell) key = key ? keys++ : 0;
  std::vector<std::array<uint32_t, 4>> sums(keys);  // red, green, blue, pixels
  for (size_t at = 0; at < keyOf.size(); ++at) {
    keyOf[at] = keyOfCell[keyOf[at]];
    const uint8_t* pixel = picture.rgb.data() + 3 * at;
    std::array<uint32_t, 4>& sum = sums[keyOf[at]];
    for (size_t k = 0; k < 3; ++k) sum[k] += pixel[k];
    ++sum[3];
  }
  MixCensus census;
  census.keys.resize(keys);
  const double ownWeight = rule.ownWeight / 65536.0;
  for (size_t key = 0; key < keys; ++key) {
    const std::array<uint32_t, 4>& sum = sums[key];
    uint8_t rgb[3];
    for (size_t k = 0; k < 3; ++k) rgb[k] = static_cast<uint8_t>((2 * sum[k] + sum[3]) / (2 * sum[3]));
    KeyOf(rgb, colours, ownWeight, census.keys[key]);
  }
  // Each line's keys with their pixels, keys ascending.
  census.lineStart.assign(1, 0);
  std::vector<uint32_t> count(keys), seen;
  for (size_t y = 0; y < height; ++y) {
    seen.clear();
    for (size_t x = 0; x < width; ++x)
      if (const uint32_t key = keyOf[y * width + x]; count[key]++ == 0) seen.push_back(key);
    std::sort(seen.begin(), seen.end());
    for (const uint32_t key : seen) {
      census.entries.push_back({key, static_cast<double>(count[key])});
      count[key] = 0;
    }
    census.lineStart.push_back(census.entries.size());
  }
  return census;
}

// The cost of a line with its registers, and of it with register r changed to colour c.
struct LineCosts {
  double now = 0;
  std::array<double, Registers> without{};               // register r lost, nothing in its place
  // [r][c]: without[r] plus what c brings; register by register, so that the search for the
  // best change runs over the colours side by side.
  std::array<std::array<double, PaletteSize>, Registers> changed;
};

// How each of an entry's near colours mixes with the colours the registers hold: the cheapest
// mix with one of them and the register that holds it (-1 for none), and the cheapest with any
// other register. Worked for the sixteen near colours side by side: the loop is a vector loop.
struct NearMixes {
  std::array<float, Near> first, second;
  std::array<int32_t, Near> firstRegister;
};

[[gnu::always_inline]] inline void MixesWithHeld(const Key& key, const std::array<int32_t, Registers>& heldRegister,
                                                 const std::array<int32_t, Registers>& heldPosition, int held,
                                                 NearMixes& mixes) {
  mixes.first.fill(std::numeric_limits<float>::infinity());
  mixes.second.fill(std::numeric_limits<float>::infinity());
  mixes.firstRegister.fill(-1);
  for (int i = 0; i < held; ++i) {
    // The mixes with held colour i are row i of the symmetric pair costs.
    const float* row = key.pair.data() + static_cast<size_t>(heldPosition[static_cast<size_t>(i)]) * Near;
    const int32_t registerNumber = heldRegister[static_cast<size_t>(i)];
    for (size_t k = 0; k < Near; ++k) {
      const float cost = row[k], first = mixes.first[k], second = mixes.second[k];
      const bool better = cost < first;
      mixes.second[k] = better ? first : (cost < second ? cost : second);
      mixes.first[k] = better ? cost : first;
      mixes.firstRegister[k] = better ? registerNumber : mixes.firstRegister[k];
    }
  }
}

GTIA_VECTOR_CLONES void MeasureLine(const MixCensus& census, int y, const std::array<uint8_t, Registers>& colours,
                                    int registers, LineCosts& costs) {
  costs.now = 0;
  costs.without.fill(0);
  for (auto& row : costs.changed) row.fill(0);
  std::array<int32_t, Registers> heldRegister{}, heldPosition{};
  NearMixes mixes;
  for (size_t e = census.lineStart[static_cast<size_t>(y)]; e < census.lineStart[static_cast<size_t>(y) + 1]; ++e) {
    const Entry& entry = census.entries[e];
    const Key& key = census.keys[entry.key];
    int held = 0;
    for (int r = 0; r < registers; ++r) {
      const int position = key.where[colours[static_cast<size_t>(r)]];
      heldRegister[static_cast<size_t>(held)] = r, heldPosition[static_cast<size_t>(held)] = position;
      held += position >= 0;
    }
    MixesWithHeld(key, heldRegister, heldPosition, held, mixes);
    // The best mix of the registers' colours is the cheapest of their rows; the first of the
    // held colours whose row reaches it makes it with its row's cheapest partner (the first pair
    // in the order i <= j that reaches it).
    double best = key.unreached;
    int bestFirst = -1, bestSecond = -1;
    for (int i = 0; i < held; ++i) {
      const size_t position = static_cast<size_t>(heldPosition[static_cast<size_t>(i)]);
      if (const double cost = mixes.first[position]; cost < best)
        best = cost, bestFirst = heldRegister[static_cast<size_t>(i)], bestSecond = mixes.firstRegister[position];
    }
    // The best without a register: each other row's cheapest partner but that register.
    const auto bestWithout = [&](int lost) {
      double least = key.unreached;
      for (int i = 0; i < held; ++i) {
        if (heldRegister[static_cast<size_t>(i)] == lost) continue;
        const size_t position = static_cast<size_t>(heldPosition[static_cast<size_t>(i)]);
        least = std::min(least, double{mixes.firstRegister[position] != lost ? mixes.first[position]
                                                                              : mixes.second[position]});
      }
      return least;
    };
    // The best without each register is the best itself for every register but the one or two
    // that make it. A register that holds none of the entry's near colours, or is not among the
    // registers yet (line 0's greedy addition), makes no mix and so keeps the best.
    std::array<double, Registers> without;
    without.fill(best);
    for (const int lost : {bestFirst, bestSecond})
      if (lost >= 0) without[static_cast<size_t>(lost)] = bestWithout(lost);
    costs.now += entry.weight * best;
    for (size_t r = 0; r < Registers; ++r) costs.without[r] += entry.weight * without[r];
    // A colour gains where it, or its mix with a register's colour, beats the best without the
    // register that it replaces; where it beats none of those it adds nothing (exactly zero, so
    // that leaving it out changes no sum). One that beats the best itself gains in every
    // register; one that does not can gain only in the registers that make the best, whose loss
    // leaves more to beat.
    const auto makerFirst = static_cast<size_t>(std::max(bestFirst, 0));
    const auto makerSecond = static_cast<size_t>(std::max(bestSecond, 0));
    const double withoutFirst = without[makerFirst], withoutSecond = without[makerSecond];
    // Side by side for the sixteen: each colour's gains in the two registers that make the best.
    // The least of the colour alone and its partner is taken before the least with the best
    // without the register (the same value: std::min's choices, on values), so that the loop
    // runs on single precision lanes as far as it can.
    const auto first32 = static_cast<int32_t>(makerFirst), second32 = static_cast<int32_t>(makerSecond);
    std::array<double, Near> gainFirst, gainSecond;
    for (size_t k = 0; k < Near; ++k) {
      const float alone = key.alone[k], first = mixes.first[k], second = mixes.second[k];
      const int32_t firstRegister = mixes.firstRegister[k];
      const float partnerFirst = firstRegister == first32 ? second : first;
      const float partnerSecond = firstRegister == second32 ? second : first;
      const double leastFirst = alone < partnerFirst ? alone : partnerFirst;
      const double leastSecond = alone < partnerSecond ? alone : partnerSecond;
      gainFirst[k] = entry.weight * ((leastFirst < withoutFirst ? leastFirst : withoutFirst) - withoutFirst);
      gainSecond[k] = entry.weight * ((leastSecond < withoutSecond ? leastSecond : withoutSecond) - withoutSecond);
    }
    // Without a register that holds a near colour, nothing makes the best: every register is
    // one that the colour may beat the best in.
    const bool made = bestFirst >= 0;
    for (size_t k = 0; k < Near; ++k) {
      const size_t colour = key.near[k];
      if (made) {
        costs.changed[makerFirst][colour] += gainFirst[k];
        if (makerSecond != makerFirst) costs.changed[makerSecond][colour] += gainSecond[k];
      }
      const float alone = key.alone[k], first = mixes.first[k];
      if (!(double{alone < first ? alone : first} < best)) continue;
      const double second = mixes.second[k];
      const int32_t firstRegister = mixes.firstRegister[k];
      for (size_t r = 0; r < Registers; ++r) {
        if (made && (r == makerFirst || r == makerSecond)) continue;
        // The colour's best partner once register r holds it: the best is the colour's own
        // least (the register does not make the best).
        const double partner = static_cast<int32_t>(r) == firstRegister ? second : double{first};
        const double least = partner < best ? partner : best;
        costs.changed[r][colour] += entry.weight * ((alone < least ? alone : least) - best);
      }
    }
  }
  for (size_t r = 0; r < Registers; ++r)
    for (double& cost : costs.changed[r]) cost += costs.without[r];
}

struct Change {
  double cost = Unreached;
  int changes = 0;
  std::array<uint8_t, 2> registerNumber{}, colour{};
};

// At most FirstChanges changes, cheapest first.
struct Singles {
  std::array<Change, FirstChanges> change{};
  size_t size = 0;
  const Change* begin() const { return change.data(); }
  const Change* end() const { return change.data() + size; }
};

// The best `count` (at most FirstChanges) single changes to registers 0 .. changeable - 1 but
// `except`, cheapest first, each colour in its best register; ties to the lower colour and
// register.
GTIA_VECTOR_CLONES Singles BestSingles(const LineCosts& costs, const std::array<uint8_t, Registers>& colours, size_t count,
                                       int except, size_t changeable) {
  // Each colour's best register, the registers in turn and the colours side by side.
  std::array<double, PaletteSize> least;
  std::array<int64_t, PaletteSize> leastRegister;
  least.fill(Unreached);
  leastRegister.fill(Registers);
  for (size_t r = 0; r < changeable; ++r) {
    if (static_cast<int>(r) == except) continue;
    const auto held = static_cast<int64_t>(colours[r]);
    for (size_t c = 0; c < PaletteSize; ++c) {
      const double cost = costs.changed[r][c];
      const bool better = static_cast<int64_t>(c) != held && cost < least[c];
      least[c] = better ? cost : least[c];
      leastRegister[c] = better ? static_cast<int64_t>(r) : leastRegister[c];
    }
  }
  Singles list;
  for (size_t c = 0; c < PaletteSize; ++c) {
    if (leastRegister[c] == Registers || (list.size == count && !(least[c] < list.change[count - 1].cost))) continue;
    size_t at = list.size < count ? list.size++ : count - 1;
    for (; at > 0 && least[c] < list.change[at - 1].cost; --at) list.change[at] = list.change[at - 1];
    list.change[at] = {least[c], 1, {static_cast<uint8_t>(leastRegister[c]), 0}, {static_cast<uint8_t>(c), 0}};
  }
  return list;
}

std::array<uint8_t, Registers> Applied(std::array<uint8_t, Registers> colours, const Change& change) {
  for (int slot = 0; slot < change.changes; ++slot)
    colours[change.registerNumber[static_cast<size_t>(slot)]] = change.colour[static_cast<size_t>(slot)];
  return colours;
}

// Line 0's colours: registers 0 .. changeable - 1 chosen, the rest holding `colours` as given.
std::array<uint8_t, Registers> FirstLine(const MixCensus& census, LineCosts& costs, std::array<uint8_t, Registers> colours,
                                         size_t changeable) {
  // Greedy addition; the registers not yet chosen count as absent, or as the fixed colour
  // again, which offers no mix that it does not offer already.
  const bool fixedRest = changeable < Registers;
  for (int r = 0; r < static_cast<int>(changeable); ++r) {
    MeasureLine(census, 0, colours, fixedRest ? Registers : r, costs);
    double best = Unreached;
    for (size_t c = 0; c < PaletteSize; ++c)
      if (costs.changed[static_cast<size_t>(r)][c] < best)
        best = costs.changed[static_cast<size_t>(r)][c], colours[static_cast<size_t>(r)] = static_cast<uint8_t>(c);
  }
  for (int pass = 0; pass < 64; ++pass) {
    MeasureLine(census, 0, colours, Registers, costs);
    const Singles best = BestSingles(costs, colours, 1, -1, changeable);
    if (best.size == 0 || !(best.change[0].cost < costs.now)) break;
    colours = Applied(colours, best.change[0]);
  }
  return colours;
}

// The colours tried for a fixed border: those that alone show the most pixels best (each cell's
// cheapest).
std::vector<uint8_t> BorderCandidatesOf(const MixCensus& census) {
  std::array<double, PaletteSize> nearestFor{};
  for (const Entry& entry : census.entries) nearestFor[census.keys[entry.key].near[0]] += entry.weight;
  return BorderCandidates(nearestFor);
}

// Every line's registers from line 0's `colours` on, changing registers 0 .. changeable - 1;
// `total` is the cost of all lines as the allocation counts it.
Allocation AllocateLines(const MixCensus& census, int height, std::array<uint8_t, Registers> colours, size_t changeable,
                         double& total) {
  Allocation allocation;
  LineCosts costs, after;
  colours = FirstLine(census, costs, colours, changeable);
  MeasureLine(census, 0, colours, Registers, costs);
  total = costs.now;
  allocation.initialColours = colours;
  allocation.lineColours.resize(Registers * static_cast<size_t>(height));
  std::copy(colours.begin(), colours.end(), allocation.lineColours.begin());
  for (int y = 1; y < height; ++y) {
    MeasureLine(census, y, colours, Registers, costs);
    Change choice{costs.now, 0, {}, {}};
    // Two changes are searched greedily: the best second change after each of the best few
    // first ones (the best pair of changes is nearly always among them).
    const Singles firsts = BestSingles(costs, colours, FirstChanges, -1, changeable);
    if (firsts.size > 0 && firsts.change[0].cost < choice.cost) choice = firsts.change[0];
    for (const Change& first : firsts) {
      const std::array<uint8_t, Registers> changed = Applied(colours, first);
      MeasureLine(census, y, changed, Registers, after);
      const Singles second = BestSingles(after, changed, 1, first.registerNumber[0], changeable);
      if (second.size == 0 || !(second.change[0].cost < choice.cost)) continue;
      choice = first;
      choice.cost = second.change[0].cost;
      choice.changes = 2;
      choice.registerNumber[1] = second.change[0].registerNumber[0];
      choice.colour[1] = second.change[0].colour[0];
    }
    total += choice.cost;
    allocation.changes.push_back(RecordChanges(choice.changes, choice.registerNumber, choice.colour, colours));
    std::copy(colours.begin(), colours.end(), allocation.lineColours.begin() + Registers * static_cast<std::ptrdiff_t>(y));
  }
  return allocation;
}

}  // namespace

Allocation AllocateForMixes(const RgbPicture& picture, const Palette& palette, const MixRule& rule, Border border) {
  if (picture.height <= 0 || picture.width <= 0) return {};
  const MixCensus census = CensusOfMixes(picture, palette, rule);
  double total = 0;
  if (border == Border::Changing) return AllocateLines(census, picture.height, {}, Registers, total);
  // A fixed border leaves registers 0..7 to choose around the border's colour in register 8.
  // Which colour serves best shows only in the allocation around it, so each of a few likely
  // ones is tried: those that are the nearest for the most pixels.
  Allocation best;
  double bestTotal = Unreached;
  for (const uint8_t colour : BorderCandidatesOf(census)) {
    std::array<uint8_t, Registers> colours{};
    colours.fill(colour);
    Allocation allocation = AllocateLines(census, picture.height, colours, BorderRegister, total);
    if (total < bestTotal) bestTotal = total, best = std::move(allocation);
  }
  return best;
}

}  // namespace gtia::eye

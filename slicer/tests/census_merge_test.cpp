/*
 * Checks how a line's colours are ranked and how the ranked list is merged down to a target
 * length. The merge runs on a worked example, on a table of small cases and on random lines, with
 * LiteralMerge as the reference that MergeLineColours has to match in both list and pixels. Both
 * forms change their list and pixels in place, so each gets its own copy wherever they are
 * compared.
 */
#include "slicer/census_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "slicer/tests/literal_slicer.h"
#include "slicer/tests/slicer_fixture.h"

namespace gtia {
namespace {

using testing::Entries;
using testing::LiteralMerge;
using testing::MakeList;

// Works the squares out here instead of calling BuildDistanceTable, so the expected distances do
// not depend on the slicer's own code. With components from 0 to 255 the largest value is 3 x 255
// x 255 = 195075, well within int32_t.
DistanceTable PaletteDistances(const Palette& palette) {
  DistanceTable table;
  for (int i = 0; i < PaletteSize; ++i) {
    for (int j = 0; j < PaletteSize; ++j) {
      const Colour& a = palette.entries[static_cast<size_t>(i)];
      const Colour& b = palette.entries[static_cast<size_t>(j)];
      const int32_t db = b.blue - a.blue, dg = b.green - a.green, dr = b.red - a.red;
      table.Set(i, j, db * db + dg * dg + dr * dr);
    }
  }
  return table;
}

TEST(RankLineColours, DescendingCountThenAscendingIndex) {
  LineCensus census{};
  census[40] = 5;
  // Ties with 40 at 5 pixels, so the lower index 3 has to come out first although it is entered
  // second.
  census[3] = 5;
  census[7] = 9;
  census[127] = 1;
  census[0] = 192;
  ColourList ranked;
  ranked.length = 99;  // left over from an earlier line
  RankLineColours(census, ranked);
  EXPECT_EQ(Entries(ranked), (std::vector<std::pair<int16_t, int16_t>>{
                                 {0, 192}, {7, 9}, {3, 5}, {40, 5}, {127, 1}}));
}

TEST(RankLineColours, EmptyCensusRanksNothing) {
  LineCensus census{};
  ColourList ranked;
  RankLineColours(census, ranked);
  EXPECT_EQ(ranked.length, 0);
}

// The worked example: A carried (protected), B 40, C 25, D 20, E 18, target 3.
TEST(MergeLineColours, WorkedExample) {
  enum : int16_t { A = 1, B = 2, C = 3, D = 4, E = 5 };
  DistanceTable distances;
  const auto pair = [&](int a, int b, int32_t d) {
    distances.Set(a, b, d);
    distances.Set(b, a, d);
  };
  pair(A, B, 70); pair(A, C, 50); pair(A, D, 12); pair(A, E, 40); pair(B, C, 13);
  pair(B, D, 14); pair(B, E, 30); pair(C, D, 12); pair(C, E, 11); pair(D, E, 5);

  // List and pixels are built anew for each form, because a merge leaves both changed.
  for (const bool literal : {false, true}) {
    ColourList list = MakeList({{A, 0}, {B, 40}, {C, 25}, {D, 20}, {E, 18}});
    std::vector<int16_t> pixels = {A, B, C, D, E, E, C, B};
    const int16_t length = literal ? LiteralMerge(list, 1, 3, pixels, distances)
                                   : MergeLineColours(list, 1, 3, pixels, distances);
    EXPECT_EQ(length, 3);
    // E joins D, 5 away: 20 + 18 = 38, which lifts D above C's 25. C then joins B, 13 away, and
    // not D, 12 away, because B stands earlier in the list: 40 + 25 = 65. The pixels follow, so
    // each C becomes B and each E becomes D.
    EXPECT_EQ(Entries(list), (std::vector<std::pair<int16_t, int16_t>>{{A, 0}, {B, 65}, {D, 38}}))
        << (literal ? "literal" : "fast");
    EXPECT_EQ(pixels, (std::vector<int16_t>{A, B, B, D, D, D, B, B}));
  }
}

// The protected entries are the first protectedCount of the list, so the order in which a case
// writes its entries matters.
struct MergeCase {
  const char* name;
  std::vector<std::pair<int16_t, int16_t>> list;
  int16_t protectedCount, targetCount;
  std::vector<std::tuple<int, int, int32_t>> distances;  // symmetric; unnamed pairs are far apart
  std::vector<std::pair<int16_t, int16_t>> expected;
};
// GoogleTest finds this through the namespace of MergeCase and prints the case's name instead of
// its raw bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeCases : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCases, EndsWithTheExpectedList) {
  const MergeCase& c = GetParam();
  DistanceTable distances;
  // Pairs that a case leaves out lie 100000 apart, so they do not compete with its close pairs.
  // The one case with a larger distance, 195075, names all three of its pairs.
  std::fill(distances.entries.begin(), distances.entries.end(), 100000);
  for (int i = 0; i < PaletteSize; ++i) distances.Set(i, i, 0);
  for (const auto& [a, b, d] : c.distances) {
    distances.Set(a, b, d);
    distances.Set(b, a, d);
  }
  ColourList list = MakeList(c.list);
  std::vector<int16_t> pixels;
  // One pixel per colour is enough, as only the list is compared and its counts come from the
  // case.
  for (const auto& [colour, count] : c.list) pixels.push_back(colour);
  MergeLineColours(list, c.protectedCount, c.targetCount, pixels, distances);
  EXPECT_EQ(Entries(list), c.expected);
}

// At distance 9, colour 3 joins 1, the first entry within reach, though 2 is only 1 away: 5 + 3 =
// 8. At distance 10 it joins 2 instead, and 4 + 3 = 7 moves 2 ahead of 1. A sum that only equals
// the count in front, 3 + 3 = 6, stays behind it. In the case with one protected entry, 3 grows to
// 5 and passes 2, then takes in 2 for 9, yet stays behind protected colour 1 with its count of 0.
// The last case shows that merging goes on at any distance until the target is met.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCases,
    ::testing::Values(
        MergeCase{"NineColoursAreNotMerged",
                  {{1, 9}, {2, 8}, {3, 7}, {4, 6}, {5, 5}, {6, 4}, {7, 3}, {8, 2}, {9, 1}}, 0, 9,
                  {{8, 9, 1}}, {{1, 9}, {2, 8}, {3, 7}, {4, 6}, {5, 5}, {6, 4}, {7, 3}, {8, 2}, {9, 1}}},
        MergeCase{"DistanceNineMergesIntoTheFirstEntryWithin", {{1, 5}, {2, 4}, {3, 3}}, 0, 2,
                  {{1, 3, 9}, {2, 3, 1}}, {{1, 8}, {2, 4}}},
        MergeCase{"DistanceTenIsNotMergedAtNine", {{1, 5}, {2, 4}, {3, 3}}, 0, 2,
                  {{1, 3, 10}, {2, 3, 9}}, {{2, 7}, {1, 5}}},
        MergeCase{"EqualCountStopsTheMoveForward", {{1, 6}, {2, 3}, {3, 3}}, 0, 2,
                  {{2, 3, 1}}, {{1, 6}, {2, 6}}},
        MergeCase{"ProtectedReceiverDoesNotMove", {{1, 0}, {2, 0}, {3, 9}, {4, 5}}, 2, 3,
                  {{2, 4, 3}}, {{1, 0}, {2, 5}, {3, 9}}},
        MergeCase{"ReceiverStopsAtTheProtectedEntries", {{1, 0}, {2, 4}, {3, 3}, {4, 2}}, 1, 2,
                  {{3, 4, 1}, {2, 4, 50}, {2, 3, 50}}, {{1, 0}, {3, 9}}},
        MergeCase{"FarApartColoursStillMergeDown", {{0, 3}, {1, 2}, {2, 1}}, 0, 2,
                  {{0, 1, 195075}, {0, 2, 195075}, {1, 2, 65025}}, {{0, 3}, {1, 3}}}),
    [](const ::testing::TestParamInfo<MergeCase>& test) { return test.param.name; });

// Random lines, ranked and merged in both forms, with real-looking and with tie-rich distances:
// the fast merge must leave the same list and pixels as the literal one.
TEST(MergeLineColours, AgreesWithTheLiteralProcedure) {
  // The fixed seed repeats the same rounds on every run with the same standard library, so a
  // reported round number can be reproduced.
  std::mt19937 random(12345);
  for (int round = 0; round < 1500; ++round) {
    DistanceTable distances;
    // Every third round draws from just 41 distances for 8128 pairs, so ties are plentiful. Half
    // the table is drawn and mirrored to keep it symmetric.
    if (round % 3 == 0) {
      std::uniform_int_distribution<int> small(0, 40);
      for (int i = 0; i < PaletteSize; ++i) {
        for (int j = 0; j <= i; ++j) {
          const int32_t d = i == j ? 0 : small(random);
          distances.Set(i, j, d);
          distances.Set(j, i, d);
        }
      }
    } else {
      Palette palette;
      std::uniform_int_distribution<int> component(0, 255);
      for (Colour& colour : palette.entries) {
        colour = {static_cast<int16_t>(component(random)), static_cast<int16_t>(component(random)),
                  static_cast<int16_t>(component(random))};
      }
      distances = PaletteDistances(palette);
    }

    const int width = std::uniform_int_distribution<int>(1, MaxLineWidth)(random);
    // Colours come from 0 to spread - 1, so a small spread gives short lists that need no merge
    // and a large one gives long lists.
    const int spread = std::uniform_int_distribution<int>(1, PaletteSize)(random);
    std::vector<int16_t> pixels(static_cast<size_t>(width));
    LineCensus census{};
    for (int16_t& pixel : pixels) {
      pixel = static_cast<int16_t>(std::uniform_int_distribution<int>(0, spread - 1)(random));
      ++census[static_cast<size_t>(pixel)];
    }
    ColourList list;
    RankLineColours(census, list);

    int16_t protectedCount = 0, target = MaxLineColours;
    // Odd rounds alternate against the every-third-round choice above, so both kinds of line meet
    // both kinds of distance. The cap at the list's length keeps the range drawn for `pick` from
    // being empty.
    if (round % 2 == 1) {  // a later line: a few carried colours moved to the front with count 0
      protectedCount = static_cast<int16_t>(std::uniform_int_distribution<int>(0, std::min<int>(CarryLimit, list.length))(random));
      for (int i = 0; i < protectedCount; ++i) {
        const auto pick = static_cast<size_t>(std::uniform_int_distribution<int>(i, list.length - 1)(random));
        // Brings the picked entry to position i and shifts those it passes back by one, so the
        // rest keep their ranked order: 7 3 5 with i = 0 and pick = 2 becomes 5 7 3.
        std::rotate(list.colours.begin() + i, list.colours.begin() + static_cast<long>(pick),
                    list.colours.begin() + static_cast<long>(pick) + 1);
        // The same rotation again, or the counts would no longer stand beside their colours.
        std::rotate(list.counts.begin() + i, list.counts.begin() + static_cast<long>(pick),
                    list.counts.begin() + static_cast<long>(pick) + 1);
        list.counts[static_cast<size_t>(i)] = 0;
      }
      target = LaterLineTarget(protectedCount);
    }

    // Copied before either merge runs, so that both start from the same input.
    ColourList expectedList = list;
    std::vector<int16_t> expectedPixels = pixels;
    LiteralMerge(expectedList, protectedCount, target, expectedPixels, distances);
    MergeLineColours(list, protectedCount, target, pixels, distances);
    ASSERT_EQ(Entries(list), Entries(expectedList)) << "round " << round;
    ASSERT_EQ(pixels, expectedPixels) << "round " << round;
  }
}

}  // namespace
}  // namespace gtia

/*
 * Checks the modelled and measured GTIA palettes as bytes, from hand-worked single entries up to
 * whole 256-colour comparisons. Expected colours come from three places: figures written in the
 * tests, palettes read from the data folder through DataPalette, and the public model, whose
 * parameters stand here apart from the fitted ones. Small helpers turn a palette's flat bytes into
 * one entry's channels and reduce those to a spread or a sum, so that a test can say which way an
 * adjustment moves a colour. Later tests cover the text interface: names, numbers, ranges and the
 * exact wording of refusals.
 */
#include "colour/palette_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "colour/chart.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

// The public model of the chip, as it is stated: 25 degrees a hue, amplitude 50,
// Y = 255 (l + 1) / 16; hue 1 at -58 degrees on NTSC, -15 degrees (25.7 a hue) on PAL.
ModelParameters PublicModel(Machine machine) {
  // The values fill ModelParameters by position: step, offset, amplitude, black, white, luminance
  // gamma. Reordering the struct's fields would silently change what these numbers mean.
  if (machine == Machine::Pal) return {25.7, -15, 50, 255.0 / 16, 255, 1};
  return {25, -58, 50, 255.0 / 16, 255, 1};
}

// The channels are int, not uint8_t, so that tests can add to them and subtract them without
// wrapping, and so that they print as numbers.
struct Rgb {
  int red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
// Entries lie hue by hue, three bytes each in the order red, green, blue. Hue 3, luminance 5 is
// entry 53 and starts at byte 159. Nothing here checks the range, so hue and luminance must both
// be 0..15.
Rgb EntryOf(const PaletteFile& file, int hue, int luminance) {
  const size_t at = 3 * static_cast<size_t>(hue * 16 + luminance);
  return {file[at], file[at + 1], file[at + 2]};
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Rgb;
// without it a failed comparison would show raw bytes instead of the colour.
std::ostream& operator<<(std::ostream& out, const Rgb& rgb) {
  return out << "(" << rgb.red << ", " << rgb.green << ", " << rgb.blue << ")";
}

// Uses EXPECT, because ASSERT needs a function that returns void. A file that can't be read fails
// the test and yields an all-zero palette, so the caller goes on without dereferencing an empty
// result.
PaletteFile DataPalette(const char* name) {
  const auto file = ReadPaletteFile((testing::DataFolder() / name).string());
  EXPECT_TRUE(file) << file.error().Message();
  return file ? *file : PaletteFile{};
}

TEST(PaletteModel, PublicModelEntriesAsComputedByHand) {
  struct Case {
    Machine machine;
    int hue, luminance;
    Rgb expected;
  };
  // A clipped case in full, NTSC hue 7, luminance 10: Y = 255 * 11 / 16 = 175.31 and the phase is
  // -58 + 6 * 25 = 92 degrees, so I = -1.74 and Q = 49.97. That gives R 204.7, G 143.5 and B
  // 262.4, which become 205, 143 and 255.
  const Case cases[] = {
      // The grey ramp, 255 (l + 1) / 16 rounded with halves up: 15.94, 31.88, 63.75, 127.5, 255.
      {Machine::Ntsc, 0, 0, {16, 16, 16}},
      {Machine::Ntsc, 0, 1, {32, 32, 32}},
      {Machine::Ntsc, 0, 3, {64, 64, 64}},
      {Machine::Ntsc, 0, 7, {128, 128, 128}},
      {Machine::Ntsc, 0, 15, {255, 255, 255}},
      // Hues: R, G, B before rounding 126.498 147.727 25.915 and 150.415 73.161 67.604.
      {Machine::Ntsc, 1, 7, {126, 148, 26}},
      {Machine::Ntsc, 4, 5, {150, 73, 68}},
      {Machine::Pal, 1, 7, {166, 123, 52}},
      // Clipped: B -85.6; B 262.4; R -4.9; R 293.0; R 264.4 and B 355.2.
      {Machine::Ntsc, 1, 0, {15, 36, 0}},
      {Machine::Ntsc, 7, 10, {205, 143, 255}},
      {Machine::Pal, 9, 2, {0, 67, 87}},
      {Machine::Pal, 15, 15, {255, 250, 179}},
      {Machine::Pal, 6, 15, {255, 231, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntryOf(ModelPalette(PublicModel(c.machine)), c.hue, c.luminance), c.expected)
        << MachineName(c.machine) << " hue " << c.hue << " luminance " << c.luminance;
  }
}

// Both arguments count modulo 16: hue 19 is 3 and luminance -11 is 5. The comparison is exact,
// since the wrapped call should do the very same arithmetic.
TEST(PaletteModel, HueAndLuminanceOutsideTheirNibbleWrapRound) {
  const ModelParameters model = NtscModel();
  const ModelRgb inside = ModelEntry(model, {}, 3, 5), outside = ModelEntry(model, {}, 3 + 16, 5 - 16);
  EXPECT_EQ(inside.red, outside.red);
  EXPECT_EQ(inside.blue, outside.blue);
}

TEST(PaletteModel, ParametersThatAreNotNumbersGiveBlackNotGarbage) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  ModelParameters broken = NtscModel();
  // The black level enters the Y of every entry, so a NaN here reaches all 768 bytes, greys
  // included, and each has to come out 0.
  broken.blackLevel = nan;
  EXPECT_EQ(ModelPalette(broken), PaletteFile{});
  broken = NtscModel();
  broken.chromaAmplitude = inf;  // every hue's chroma is infinite or not a number
  const PaletteFile file = ModelPalette(broken);
  for (size_t at = 3 * 16; at < file.size(); ++at) EXPECT_TRUE(file[at] == 0 || file[at] == 255) << at;
  Adjustments adjustments;
  adjustments.gamma = nan;
  // ModelPalette takes adjustments unchecked, so a NaN gamma gets as far as the final power;
  // MachinePalette would have refused it.
  for (const uint8_t byte : ModelPalette(NtscModel(), adjustments)) EXPECT_TRUE(byte == 0 || byte == 255);
}

TEST(PaletteModel, NtscModelIsWithinTheReportedDistanceOfTheMeasuredPalette) {
  // The figures `palettemodel fit data/jakub.act` reports for NtscModel(), rounded up.
  const PaletteFile measured = DataPalette("jakub.act");
  const PaletteFile model = ModelPalette(NtscModel());
  const PaletteDifference registers = ComparePalettes(model, measured, PaletteEntries::RegisterColours);
  EXPECT_LE(registers.meanDeltaE, 0.05);
  EXPECT_LE(registers.worstDeltaE, 0.44);
  // Bytes differ by whole numbers, so a distance of at most 1 lets one channel of an entry be off
  // by one. Two channels off by one would already give 1.41.
  EXPECT_LE(registers.worstRgbDistance, 1.0);
  const PaletteDifference all = ComparePalettes(model, measured, PaletteEntries::All);
  EXPECT_LE(all.meanDeltaE, 0.05);
  EXPECT_LE(all.worstDeltaE, 0.73);
  EXPECT_LE(all.worstRgbDistance, 1.0);
  // The public model as it is stated puts hue 1 about 50 degrees off the measured palette's.
  EXPECT_GT(ComparePalettes(ModelPalette(PublicModel(Machine::Ntsc)), measured, PaletteEntries::All).meanDeltaE, 10);
}

TEST(PaletteModel, PalDiffersFromNtscInItsPhasesAlone) {
  const PaletteFile ntsc = ModelPalette(NtscModel()), pal = ModelPalette(PalModel());
  for (int luminance = 0; luminance < 16; ++luminance) {
    // Hue 0 has no chroma, so the phases can't touch it. Equal greys show that both machines share
    // the black level, white level and luminance curve.
    EXPECT_EQ(EntryOf(pal, 0, luminance), EntryOf(ntsc, 0, luminance));
  }
  // Fourteen PAL steps come nearly all the way round: hue 15 is hue 1 again, 0.2 degrees short.
  for (int luminance = 0; luminance < 16; ++luminance) {
    // 14 * 25.7 = 359.8 degrees. At an amplitude of 50, the missing 0.2 degrees moves a channel by
    // less than 0.4, so rounding can separate the two hues by one at most.
    const Rgb first = EntryOf(pal, 1, luminance), last = EntryOf(pal, 15, luminance);
    EXPECT_NEAR(first.red, last.red, 1);
    EXPECT_NEAR(first.green, last.green, 1);
    EXPECT_NEAR(first.blue, last.blue, 1);
  }
  // Without this, a PalModel that returned the NTSC phases could pass the grey comparison above.
  EXPECT_GT(ComparePalettes(ntsc, pal, PaletteEntries::All).meanDeltaE, 2);
}

TEST(PaletteAdjustments, NeutralValuesLeaveEveryPaletteAsItIs) {
  const Adjustments defaults;
  Adjustments neutral;
  // Ties the table to the struct: the defaults in Adjustments and the neutral column are written
  // separately and must agree. The expression reads as defaults.*(range.field), the member that
  // the row points to.
  for (const AdjustmentRange& range : AdjustmentRanges()) {
    EXPECT_EQ(defaults.*range.field, range.neutral) << range.name;
    EXPECT_TRUE(range.minimum < range.neutral && range.neutral < range.maximum) << range.name;
    neutral.*range.field = range.neutral;
  }
  // A palette of arbitrary bytes goes through Y, I, Q and back unchanged.
  PaletteFile arbitrary{};
  // The fixed seed gives the same bytes on every platform, because the standard defines mt19937's
  // sequence, so a failure can be repeated.
  std::mt19937 random(3);
  for (uint8_t& byte : arbitrary) byte = static_cast<uint8_t>(random());
  // Black and white are put in by hand, since random bytes would hardly produce them and they sit
  // on the clipping limits.
  arbitrary[0] = arbitrary[1] = arbitrary[2] = 0;
  arbitrary[3] = arbitrary[4] = arbitrary[5] = 255;
  EXPECT_EQ(AdjustPalette(arbitrary, neutral), arbitrary);

  const auto ntsc = MachinePalette(Machine::Ntsc, neutral);
  ASSERT_TRUE(ntsc);
  EXPECT_EQ(*ntsc, DataPalette("jakub.act"));
  const auto pal = MachinePalette(Machine::Pal, neutral);
  ASSERT_TRUE(pal);
  EXPECT_EQ(*pal, ModelPalette(PalModel()));
}

// Chroma of an entry: how far its channels spread.
int Spread(const Rgb& rgb) {
  // Y is added equally to the three channels, so it cancels in the difference as long as nothing
  // clips. (150, 73, 68) has a spread of 82, and a grey has 0.
  return std::max({rgb.red, rgb.green, rgb.blue}) - std::min({rgb.red, rgb.green, rgb.blue});
}
int Sum(const Rgb& rgb) { return rgb.red + rgb.green + rgb.blue; }

TEST(PaletteAdjustments, EachMovesTheColoursItsWay) {
  const PaletteFile plain = ModelPalette(NtscModel());
  // Sets one adjustment through its member pointer and leaves the others neutral, so a change in
  // the palette comes from that field alone.
  const auto adjusted = [](double Adjustments::*field, double value) {
    Adjustments adjustments;
    adjustments.*field = value;
    return ModelPalette(NtscModel(), adjustments);
  };
  // Contrast scales luma and chroma together, so its spread is compared at the dark luminance,
  // where there is more room below 255; clipping there would narrow the spread.
  const int hue = 5, mid = 6, dark = 2;
  // Saturation: more chroma at the same grey, none at 0.
  EXPECT_GT(Spread(EntryOf(adjusted(&Adjustments::saturation, 1.5), hue, mid)), Spread(EntryOf(plain, hue, mid)) + 20);
  EXPECT_LT(Spread(EntryOf(adjusted(&Adjustments::saturation, 0.5), hue, mid)), Spread(EntryOf(plain, hue, mid)) - 20);
  EXPECT_EQ(Spread(EntryOf(adjusted(&Adjustments::saturation, 0), hue, mid)), 0);
  // Saturation is a factor on the chroma, and hue 0 has none, so even 3 leaves the grey alone.
  EXPECT_EQ(EntryOf(adjusted(&Adjustments::saturation, 3), 0, mid), EntryOf(plain, 0, mid));
  // Contrast: brighter and more colourful; 0 is black.
  const PaletteFile contrasty = adjusted(&Adjustments::contrast, 1.2);
  EXPECT_GT(Sum(EntryOf(contrasty, 0, mid)), Sum(EntryOf(plain, 0, mid)) + 3 * 20);
  EXPECT_GT(Spread(EntryOf(contrasty, hue, dark)), Spread(EntryOf(plain, hue, dark)));
  EXPECT_EQ(adjusted(&Adjustments::contrast, 0), PaletteFile{});
  // Brightness: every grey up or down by the same amount, white stays white.
  for (int luminance = 0; luminance < 15; ++luminance) {
    // Adding a whole number before rounding shifts the rounded byte by just that number, unless it
    // clips. Luminance 15 is left out because +10 would clip there, and luminance 0 needs a black
    // level that leaves room for -10.
    EXPECT_EQ(EntryOf(adjusted(&Adjustments::brightness, 10), 0, luminance).red, EntryOf(plain, 0, luminance).red + 10);
    EXPECT_EQ(EntryOf(adjusted(&Adjustments::brightness, -10), 0, luminance).red, EntryOf(plain, 0, luminance).red - 10);
  }
  EXPECT_EQ(EntryOf(adjusted(&Adjustments::brightness, 10), 0, 15), (Rgb{255, 255, 255}));
  // Gamma: above 1 lifts the mid-tones, below 1 lowers them; black and white stay.
  EXPECT_GT(EntryOf(adjusted(&Adjustments::gamma, 1.5), 0, mid).red, EntryOf(plain, 0, mid).red + 20);
  EXPECT_LT(EntryOf(adjusted(&Adjustments::gamma, 0.7), 0, mid).red, EntryOf(plain, 0, mid).red - 20);
  PaletteFile ends{};
  ends.fill(255);
  ends[0] = ends[1] = ends[2] = 0;
  // Gamma raises v / 255 to a power, and 0 and 1 stay put under any positive exponent. 0.25 and 4
  // are the ends of the accepted range.
  for (const double gamma : {0.25, 0.5, 2.0, 4.0}) {
    Adjustments adjustments;
    adjustments.gamma = gamma;
    EXPECT_EQ(AdjustPalette(ends, adjustments), ends) << gamma;
  }
  // Hue: turning by one step makes each hue the next one's colour.
  const PaletteFile turned = adjusted(&Adjustments::hue, NtscModel().phaseStep);
  // Adding one step to hue h gives phaseOffset + h * phaseStep, the phase of hue h + 1. The loop
  // stops at 14 so that h + 1 is still a hue, and starts at 1 because grey has no phase.
  for (int h = 1; h < 15; ++h) {
    const Rgb got = EntryOf(turned, h, mid), next = EntryOf(plain, h + 1, mid);
    EXPECT_NEAR(got.red, next.red, 1) << h;
    EXPECT_NEAR(got.green, next.green, 1) << h;
    EXPECT_NEAR(got.blue, next.blue, 1) << h;
  }
}

TEST(PaletteAdjustments, MeasuredPaletteTurnsAndFadesLikeTheModel) {
  const PaletteFile measured = MeasuredNtscPalette();
  Adjustments turn;
  turn.hue = NtscModel().phaseStep;
  const PaletteFile turned = AdjustPalette(measured, turn);
  // A channel at 0 or 255 may have been cut off, and the Y, I, Q worked back from it would then
  // not be the colour's own. Such entries can't be expected to turn into their neighbour.
  const auto clipped = [](const Rgb& rgb) {
    return std::min({rgb.red, rgb.green, rgb.blue}) == 0 || std::max({rgb.red, rgb.green, rgb.blue}) == 255;
  };
  int compared = 0;
  for (int h = 1; h < 15; ++h) {
    for (int luminance = 0; luminance < 16; ++luminance) {
      const Rgb from = EntryOf(measured, h, luminance), got = EntryOf(turned, h, luminance),
                next = EntryOf(measured, h + 1, luminance);
      if (clipped(from) || clipped(next)) continue;
      ++compared;
      EXPECT_NEAR(got.red, next.red, 4) << h << " " << luminance;
      EXPECT_NEAR(got.green, next.green, 4) << h << " " << luminance;
      EXPECT_NEAR(got.blue, next.blue, 4) << h << " " << luminance;
    }
  }
  // Guards against an empty pass: of the 14 * 16 = 224 pairs, enough must survive the clipping
  // filter for the loop to prove something.
  EXPECT_GT(compared, 60);
  Adjustments grey;
  grey.saturation = 0;
  const PaletteFile greys = AdjustPalette(measured, grey);
  for (int entry = 0; entry < 256; ++entry) EXPECT_EQ(Spread(EntryOf(greys, entry >> 4, entry & 15)), 0) << entry;
}

TEST(PaletteAdjustments, SetFromTextChecksNameNumberAndRange) {
  struct Case {
    const char* name;
    const char* text;
    double expected;  // NaN: refused
    const char* message;
  };
  const double refused = std::numeric_limits<double>::quiet_NaN();
  // Well-formed text and an acceptable value are separate matters. "1e" and "+-1" are not numbers,
  // while "nan", "inf" and the overflowing "-1e999" are read as numbers and refused by the range.
  // "1e-999" underflows to 0, which is in range for hue. Range messages repeat the text as typed,
  // so 1e308 isn't printed out in full.
  const Case cases[] = {
      {"saturation", "1.25", 1.25, ""},
      {"brightness", "+8", 8, ""},
      {"brightness", "-10", -10, ""},
      {"hue", "180", 180, ""},
      {"hue", "-180.5", refused, "hue -180.5 is outside -180 to 180 (degrees; 0 leaves the colours as they are)"},
      {"saturation", "5", refused, "saturation 5 is outside 0 to 4 (factor; 1 leaves the colours as they are)"},
      {"gamma", "0", refused, "gamma 0 is outside 0.25 to 4 (exponent; 1 leaves the colours as they are)"},
      {"contrast", "", refused, "contrast \"\" is not a number"},
      {"contrast", "1.5x", refused, "contrast \"1.5x\" is not a number"},
      {"contrast", "+-1", refused, "contrast \"+-1\" is not a number"},
      {"contrast", "1e0", 1, ""},
      {"contrast", "1e", refused, "contrast \"1e\" is not a number"},
      {"contrast", "1e308", refused, "contrast 1e308 is outside 0 to 4 (factor; 1 leaves the colours as they are)"},
      {"brightness", "-1e999", refused,
       "brightness -1e999 is outside -255 to 255 (luma units; 0 leaves the colours as they are)"},
      {"hue", "1e-999", 0, ""},
      {"contrast", "nan", refused, "contrast nan is outside 0 to 4 (factor; 1 leaves the colours as they are)"},
      {"contrast", "inf", refused, "contrast inf is outside 0 to 4 (factor; 1 leaves the colours as they are)"},
      {"tint", "1", refused, "no adjustment \"tint\" (there are saturation, contrast, brightness, gamma, hue)"},
  };
  for (const Case& c : cases) {
    Adjustments adjustments;
    // The starting values are in range but not neutral, and differ from each accepted result. A
    // failed call that reset a field would show, and CheckAdjustments can still pass after a
    // successful one.
    adjustments.saturation = adjustments.contrast = adjustments.gamma = 2;
    adjustments.brightness = adjustments.hue = 3;
    const Adjustments before = adjustments;
    const Status set = SetAdjustment(adjustments, c.name, c.text);
    // NaN compares unequal even to itself, so the refused marker has to be found with isnan.
    if (std::isnan(c.expected)) {
      ASSERT_FALSE(set) << c.name << "=" << c.text;
      EXPECT_EQ(set.error().Message(), c.message);
      for (const AdjustmentRange& range : AdjustmentRanges()) EXPECT_EQ(adjustments.*range.field, before.*range.field);
    } else {
      ASSERT_TRUE(set) << set.error().Message();
      // The two iterators come from separate calls, which works only because each span views the
      // same lasting table. The assertion above has shown that the name was accepted, so the row
      // should be found before it is dereferenced.
      const auto range = std::find_if(AdjustmentRanges().begin(), AdjustmentRanges().end(),
                                      [&](const AdjustmentRange& r) { return std::string(r.name) == c.name; });
      EXPECT_EQ(adjustments.*range->field, c.expected);
      EXPECT_TRUE(CheckAdjustments(adjustments));
    }
  }
}

TEST(PaletteAdjustments, MachinePaletteRefusesValuesOutOfRange) {
  Adjustments adjustments;
  adjustments.gamma = 10;
  const auto palette = MachinePalette(Machine::Pal, adjustments);
  ASSERT_FALSE(palette);
  EXPECT_EQ(palette.error().Message(), "gamma 10 is outside 0.25 to 4 (exponent; 1 leaves the colours as they are)");
  // Comparisons with NaN are false, so a range check that only looked for values below the minimum
  // or above the maximum would let this one through.
  adjustments.gamma = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(MachinePalette(Machine::Ntsc, adjustments));
}

TEST(PaletteMachines, NamesReadInAnyCase) {
  for (const auto& [text, machine] : {std::pair{"ntsc", Machine::Ntsc}, {"NTSC", Machine::Ntsc}, {"Pal", Machine::Pal}}) {
    const auto parsed = ParseMachine(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, machine);
  }
  // The escape character must come back in the message as the four printable characters \x1B, not
  // as the raw control byte.
  const auto refused = ParseMachine("secam\x1b");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "machine \"secam\\x1B\" is not one of ntsc, pal");
}

TEST(ColourDifference, ComparePalettesCountsTheEntriesAsked) {
  const PaletteFile measured = MeasuredNtscPalette();
  EXPECT_EQ(ComparePalettes(measured, measured, PaletteEntries::All).worstDeltaE, 0);
  PaletteFile changed = measured;
  // The cast wraps modulo 256, so the distance of 30 expected below holds only while the measured
  // red of this entry is at most 225.
  changed[3 * 0x35] = static_cast<uint8_t>(changed[3 * 0x35] + 30);  // an odd entry, not a register colour
  EXPECT_EQ(ComparePalettes(measured, changed, PaletteEntries::RegisterColours).worstDeltaE, 0);
  const PaletteDifference all = ComparePalettes(measured, changed, PaletteEntries::All);
  EXPECT_EQ(all.worstEntry, 0x35);
  EXPECT_DOUBLE_EQ(all.worstRgbDistance, 30);
  // The 255 unchanged entries count as zero in the mean, so the divisor shows that all 256 were
  // visited.
  EXPECT_DOUBLE_EQ(all.meanRgbDistance, 30.0 / 256);
  EXPECT_DOUBLE_EQ(all.meanDeltaE, all.worstDeltaE / 256);
}

// The comparisons are byte for byte, so a change to PalModel, or to the NTSC fit it borrows from,
// needs pal-model.act and the chart colors3-pal.bmp made anew. The compiled-in measured palette
// likewise has to change together with jakub.act.
TEST(BundledPalettes, FilesMatchWhatTheCodeBuilds) {
  EXPECT_EQ(MeasuredNtscPalette(), DataPalette("jakub.act"));
  const PaletteFile pal = DataPalette("pal-model.act");
  EXPECT_EQ(pal, ModelPalette(PalModel()));
  EXPECT_EQ(BuildPaletteChart(pal), testing::ReadFile(testing::DataFolder() / "colors3-pal.bmp"));
}

}  // namespace
}  // namespace gtia

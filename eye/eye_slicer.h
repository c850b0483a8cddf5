// A slicer that chooses the colour registers of every line for what the eye sees.
//
// The display shows nine colour registers per line; line 0's come from sliced.pal, and before
// each later line exactly two change records are applied. The slicer works in two steps:
//   1. allocation: line 0's nine colours by greedy addition and swaps, each later line the best
//      of no change, one change or two. With dithering, a set of colours is weighed by the mixes
//      of two of them that would show each of the line's pixel colours (mix_allocation.h);
//      without, by the nearest colour to each pixel (allocation.h);
//   2. the pixels: each takes one of its line's nine colours: Diffuse diffuses within them and
//      then refines every pixel for the blurred error and its own CIEDE2000 difference
//      (refinement.h); Ordered shows a fixed pattern of the two colours that mix nearest; None
//      takes the nearest.
// Every choice hangs on integer sums, or on floating-point sums in a fixed order with no
// mathematics library, so the same picture and settings give the same bytes on every build.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "colour/dither.h"
#include "colour/palette.h"
#include "common/result.h"
#include "common/rgb_picture.h"
#include "formats/display_files.h"

namespace gtia::eye {

// What the user chooses. The dither: None, every pixel the nearest of its line's nine colours;
// Diffuse (and Default), error diffusion within each line's nine colours; Ordered, a fixed
// pattern of the two of its line's colours that mix nearest to the pixel.
struct EyeSettings {
  Dither dither = Dither::Default;
  // Fixed: register 8, the border's colour, holds one colour for the whole picture and no change
  // record names it, so the border does not stripe; the other eight registers are chosen around
  // it. The colour is that of the two nearest for the most pixels that the others work around
  // best.
  Border border = Border::Changing;
};

// How the slicer weighs what it sees: tuned once on photographs (bench/eye_bench.sh), the same for
// every picture.
struct EyeTuning {
  // None: the colours tried in pairs for a line's two changes (those that gain most on their
  // own), and how much the lines below a line weigh when its changes are chosen, in 1/16 of the
  // line itself, nearest first; a zero ends the list.
  int pairCandidates = 32;
  std::array<int32_t, 4> lookaheadWeights = {0, 0, 0, 0};
  // Diffuse and Ordered: the weight of each pixel's own difference when the registers are chosen
  // for mixes (mix_allocation.h: MixRule::ownWeight, in 1/65536; Ordered counts it twice).
  int32_t allocationOwnWeight = 128;
  // Diffuse: the weight of each pixel's own difference against the blurred error, in 1/16
  // (refinement.h), the passes of the refinement, and the blur it sees, in hundredths of a pixel
  // across and of a line down: the blurred error's own (50, 150) and, with `roundShare` 16ths of
  // the weight, a rounder one, which counts same-coloured pixels side by side on a line as the
  // dashes they are (the figure's blur all but ignores how pixels lie along a line).
  int32_t ownWeight = 64;
  int refinementPasses = 4;
  int32_t blurAcross = 50, blurDown = 150;
  int32_t roundAcross = 120, roundDown = 100, roundShare = 6;
};

struct LineChanges {
  std::array<uint8_t, 2> registerNumber{};  // slot 0, slot 1
  std::array<uint8_t, 2> paletteIndex{};
};

struct SlicedPicture {
  int width = 0, height = 0;
  std::array<uint8_t, 9> initialColours{};  // palette index of registers 0..8 on line 0
  std::vector<LineChanges> changes;         // lines 1 .. height - 1, slot 0 then slot 1
  std::vector<uint8_t> registers;           // width x height register numbers 0..8, row by row
};

// Slices a picture already fitted to the display (width even, 2..192; height 1..257). A picture
// of any other size, a palette component outside 0..255 or a tuning value outside its range is
// refused.
Result<SlicedPicture> SliceForTheEye(const RgbPicture& fitted, const Palette& palette, const EyeSettings& settings,
                                     const EyeTuning& tuning = {});

// The palette index each register holds on every line: registers 0..8 of line L at 9 L.
std::vector<uint8_t> LineColours(const SlicedPicture& picture);

// The three display files' bytes of a sliced picture. Refused (naming the display file at fault)
// when the picture breaks the display's rules: its size, a register number above 8, a palette
// index above 127, or not one change record pair per line below the first.
Result<DisplayFiles> EncodeDisplayFiles(const SlicedPicture& picture);

}  // namespace gtia::eye

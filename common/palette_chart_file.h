// How talvenor and morrit read their palette chart: colors3.bmp in the current folder, through
// the program's files, so that a missing or unreadable chart ends the way every other input does.
// The chart's layout and its palette are colour/chart.h's.
#pragma once

#include <functional>

#include "colour/chart.h"
#include "colour/palette.h"
#include "common/program.h"

namespace gtia {

// Reads colors3.bmp (a missing chart is refused). `onEntry` is called for every entry in the
// chart's reading order, bottom row first (120..127 first, 0..7 last).
Palette ReadPaletteChart(Program& program, const std::function<void(int index, const Colour&)>& onEntry = {});

}  // namespace gtia

// Where a run takes its 128 colours from, and the shape of its pixels: the machine the picture
// is for (NTSC or PAL), or a chart or palette file that the user gives instead.
#pragma once

#include <optional>
#include <string>

#include "colour/palette.h"
#include "colour/palette_model.h"
#include "common/result.h"

namespace gtia9 {

struct MachineChoice {
  gtia::Machine machine = gtia::Machine::Ntsc;
  std::string chartPath, palettePath;  // at most one; either takes the place of the machine's palette
  std::optional<double> pixelAspect;   // takes the place of the machine's
  bool given = false;                  // any of these was given on the command line


  double PixelAspect() const;
};

// The palette of the bundled NTSC chart (data/colors3.bmp), the default.
gtia::Palette BundledPalette();

// The palette a run uses: that of the chart at `chartPath` if not empty, else that of the
// palette file at `palettePath` if not empty, else the machine's. A file that is not a whole
// chart (colour/chart.h, CheckPaletteChart), or a palette file that is not 768 bytes, is
// refused, naming it.
gtia::Result<gtia::Palette> ChoosePalette(const MachineChoice& choice);

}  // namespace gtia9

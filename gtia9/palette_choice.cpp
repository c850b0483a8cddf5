/*
 * Settles the colours and the pixel shape of a run, where what the user gave takes the place of
 * the machine's own; chart, palette file and machine all end as one gtia::Palette, and a file that
 * fails returns its error instead of falling back to the machine.
 */
#include "gtia9/palette_choice.h"

#include "colour/chart.h"
#include "colour/palette_file.h"
#include "common/files.h"
#include "pictures/fitting.h"

namespace gtia9 {

double MachineChoice::PixelAspect() const {
  if (pixelAspect) return *pixelAspect;
  return machine == gtia::Machine::Pal ? gtia::PalPixelAspect : gtia::NtscPixelAspect;
}

gtia::Palette BundledPalette() { return gtia::PaletteOfFile(gtia::MeasuredNtscPalette()); }

gtia::Result<gtia::Palette> ChoosePalette(const MachineChoice& choice) {
  if (!choice.chartPath.empty()) {
    auto chart = gtia::ReadWholeFile(choice.chartPath);
    if (!chart) return chart.error();
    // The check sees only the chart's contents, so the path is joined to its reason here.
    if (const gtia::Status checked = gtia::CheckPaletteChart(*chart); !checked) {
      return gtia::Fail(choice.chartPath, checked.error().reason);
    }
    return gtia::PaletteFromChart(*chart);
  }
  if (!choice.palettePath.empty()) {
    const auto paletteFile = gtia::ReadPaletteFile(choice.palettePath);
    if (!paletteFile) return paletteFile.error();
    return gtia::PaletteOfFile(*paletteFile);
  }
  const auto machine = gtia::MachinePalette(choice.machine);
  if (!machine) return machine.error();
  return gtia::PaletteOfFile(*machine);
}

}  // namespace gtia9

// gtia9 palette [options]: a machine's palette, with the picture adjustments that emulators
// offer, as a 768-byte palette file.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <ostream>

#include "colour/palette_model.h"
#include "common/files.h"
#include "gtia9/commands.h"
#include "gtia9/messages.h"
#include "gtia9/options.h"

namespace gtia9 {

namespace {

// Only the ASCII letters a to z are raised, so the locale plays no part; an empty text comes back
// unchanged.
std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

Command AddPaletteCommand(CLI::App& gtia9) {
  struct PaletteSettings {
    gtia::Machine machine = gtia::Machine::Ntsc;
    gtia::Adjustments adjustments;
    std::string output;  // default: ntsc.act or pal.act
  };
  // The option callbacks and the returned function run after this function has returned. The copy
  // of this pointer that each of those lambdas holds keeps the struct alive, and with it the
  // members that options fill in by reference.
  auto settings = std::make_shared<PaletteSettings>();
  CLI::App* palette =
      gtia9.add_subcommand("palette", "write a machine's palette, adjusted as an emulator would, as a palette file");
  palette->footer(
      "The NTSC palette is a measured one; the PAL palette is a model of the chip's output, built\n"
      "from the NTSC measurement's luminance and saturation with the PAL machine's hues.");
  AddMachineOption(*palette, settings->machine,
                   "ntsc: the measured NTSC palette; pal: the PAL palette (a model). Default: ntsc.");
  for (const gtia::AdjustmentRange& range : gtia::AdjustmentRanges()) {
    const std::string name = range.name;
    char bounds[96];
    // %g drops trailing zeros, so 0.50 shows as 0.5; a text of more than 95 characters is cut
    // short, not written past the array.
    std::snprintf(bounds, sizeof bounds, "%g to %g (%s); %g leaves the colours as they are.", range.minimum,
                  range.maximum, range.unit, range.neutral);
    palette
        ->add_option_function<std::string>(
            "--" + name,
            [settings, name](const std::string& value) {
              // The value stays text up to here, so its reading and its range are left to
              // SetAdjustment. Throwing hands the reason to CLI11 as a parsing error, before the
              // command itself runs.
              if (const gtia::Status set = gtia::SetAdjustment(settings->adjustments, name, value); !set) {
                throw CLI::ValidationError("--" + name, set.error().reason);
              }
            },
            Capitalised(range.meaning) + ":\n" + bounds)
        ->type_name("X");
  }
  palette->add_option("-o,--output", settings->output, "The palette file to write. Default: ntsc.act or pal.act.")
      ->type_name("FILE.act");
  return {palette, nullptr, "", 0, 0, [settings](Streams& streams) {
            const auto file = gtia::MachinePalette(settings->machine, settings->adjustments);
            // The default name waits until the command runs, because the machine is not known
            // before parsing is over.
            const std::string output =
                settings->output.empty() ? std::string(gtia::MachineName(settings->machine)) + ".act" : settings->output;
            // When the palette failed, nothing is written and its error becomes the status, so
            // both failures share the message below.
            const gtia::Status written =
                file ? gtia::WriteFileReplacing(output, *file) : gtia::Status(file.error());
            if (written) return ExitOk;
            PrintError(streams, written.error().Message());
            return ExitFailed;
          }};
}

}  // namespace gtia9

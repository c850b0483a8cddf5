// gtia9 chart [options] [PALETTE.act]: the palette chart that talvenor and morrit read, of a
// palette file or of a machine's palette.
#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "colour/chart.h"
#include "colour/palette_file.h"
#include "colour/palette_model.h"
#include "common/files.h"
#include "gtia9/commands.h"
#include "gtia9/command_line.h"
#include "gtia9/messages.h"
#include "gtia9/options.h"
#include "gtia9/run_files.h"

namespace gtia9 {

namespace {

// The options write straight into this object and Command::operands points at the list in it, so
// parsing and running have to share one instance.
struct ChartSettings {
  std::vector<std::string> operands;  // PALETTE.act, or none for the machine's palette
  gtia::Machine machine = gtia::Machine::Ntsc;
  // Kept to ask whether --machine was given: a given ntsc and the default ntsc leave the same
  // value in `machine`.
  const CLI::Option* machineOption = nullptr;
  std::string output = gtia::PaletteChartName;
};

int RunChart(const ChartSettings& settings, Streams& streams) {
  if (!settings.operands.empty() && settings.machineOption->count() > 0) {
    PrintUsageError(streams, "chart: give a palette file or --machine, not both", "chart");
    return ExitUsage;
  }
  // Checked before anything is read or written, so that the chart does not replace the palette it
  // is made from. A machine's palette has no input file to protect.
  if (!settings.operands.empty()) {
    if (const auto overlap = OverlappingFile({{settings.operands[0], "the palette file"}},
                                             {{settings.output, "the chart to write"}})) {
      PrintError(streams, "chart: " + *overlap);
      return ExitFailed;
    }
  }
  // Either source yields a palette or an error. An error is carried into `written` without writing
  // a file, so both kinds of failure leave through the one exit below.
  const auto paletteFile = settings.operands.empty() ? gtia::MachinePalette(settings.machine)
                                                     : gtia::ReadPaletteFile(settings.operands[0]);
  const gtia::Status written = paletteFile
                                   ? WriteOutputFile(streams, settings.output, gtia::BuildPaletteChart(*paletteFile))
                                   : gtia::Status(paletteFile.error());
  if (written) return ExitOk;
  PrintError(streams, written.error().Message());
  return ExitFailed;
}

}  // namespace

Command AddChartCommand(CLI::App& gtia9) {
  auto settings = std::make_shared<ChartSettings>();
  CLI::App* chart = gtia9.add_subcommand(
      "chart", "build a palette chart (colors3.bmp) from a 768-byte palette file or a machine's palette");
  chart->footer("The chart has 16 rows of hues by 8 luminances, as talvenor and morrit read it.");
  // `chart a.act b.act` passes the parser, since the operand is a list; RunGtia9 then refuses it,
  // with 2 operands against a maximum of 1.
  chart->add_option("PALETTE.act", settings->operands, "The palette file.")->type_name("");
  AddMachineOption(*chart, settings->machine,
                   "Instead of a palette file, the palette of a machine: ntsc (the measured NTSC palette)\n"
                   "or pal (the PAL palette, a model). Default: ntsc.");
  // Has to follow AddMachineOption: get_option throws when the option has not been added yet.
  settings->machineOption = chart->get_option("--machine");
  chart->add_option("-o,--output", settings->output, "The chart to write; - writes it on standard output. Default: colors3.bmp.")->type_name("FILE.bmp");
  // The lambda holds a share of the settings, which keeps them alive for the options' references
  // after this function returns.
  return {chart, &settings->operands, "[PALETTE.act]", 0, 1,
          [settings](Streams& streams) { return RunChart(*settings, streams); }};
}

}  // namespace gtia9

// gtia9 chart [options] PALETTE.act: the palette chart that talvenor and morrit read.
#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "colour/chart.h"
#include "colour/palette_file.h"
#include "common/files.h"
#include "gtia9/commands.h"

namespace gtia9 {

Command AddChartCommand(CLI::App& gtia9) {
  struct ChartSettings {
    std::vector<std::string> operands;  // PALETTE.act
    std::string output = gtia::PaletteChartName;
  };
  auto settings = std::make_shared<ChartSettings>();
  CLI::App* chart =
      gtia9.add_subcommand("chart", "build a palette chart (colors3.bmp) from a 768-byte palette file");
  chart->footer("The chart has 16 rows of hues by 8 luminances, as talvenor and morrit read it.");
  chart->add_option("PALETTE.act", settings->operands, "The palette file.")->type_name("");
  chart->add_option("-o,--output", settings->output, "The chart to write. Default: colors3.bmp.")->type_name("FILE.bmp");
  return {chart, &settings->operands, "PALETTE.act", 1, 1, [settings](Streams& streams) {
            const auto paletteFile = gtia::ReadPaletteFile(settings->operands[0]);
            const gtia::Status written =
                paletteFile ? gtia::WriteFileReplacing(settings->output, gtia::BuildPaletteChart(*paletteFile))
                            : gtia::Status(paletteFile.error());
            if (written) return ExitOk;
            streams.err << "gtia9: " << written.error().Message() << "\n";
            return ExitFailed;
          }};
}

}  // namespace gtia9

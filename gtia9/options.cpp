#include "gtia9/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>

#include "formats/display_files.h"

namespace gtia9 {

namespace {

bool ParseInt(std::string_view text, int& value) {
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  return problem == std::errc() && end == text.data() + text.size();
}

}  // namespace

void AddWordOption(CLI::App& command, const std::string& name, const std::vector<std::string>& words,
                   const std::function<void(size_t)>& choose, const std::string& help) {
  std::string list;
  for (const std::string& word : words) list += (list.empty() ? "" : "|") + word;
  command
      .add_option_function<std::string>(
          name,
          [name, words, list, choose](const std::string& text) {
            const auto found = std::find(words.begin(), words.end(), text);
            if (found == words.end()) throw CLI::ValidationError(name, "'" + text + "' is not one of " + list);
            choose(static_cast<size_t>(found - words.begin()));
          },
          help)
      ->type_name(list);
}

void AddFlag(CLI::App& command, const std::string& name, bool& value, const std::string& help) {
  command.add_flag(name, value, help)->disable_flag_override();
}

void AddPaletteOptions(CLI::App& command, PaletteSource& source) {
  CLI::Option* chart = command.add_option("--chart", source.chartPath,
                                          "The palette chart to take the colours from: a 144 x 96 24-bit BMP like\n"
                                          "colors3.bmp. Default: the chart bundled with gtia9 (data/colors3.bmp).")
                           ->type_name("FILE");
  CLI::Option* palette =
      command.add_option("--palette", source.palettePath,
                         "A 768-byte palette file (red, green, blue of the 256 colours) to build the chart from.")
          ->type_name("FILE.act");
  chart->excludes(palette);
  palette->excludes(chart);
}

void AddPixelAspectOption(CLI::App& command, double& pixelAspect) {
  command
      .add_option_function<std::string>(
          "--pixel-aspect",
          [&pixelAspect](const std::string& value) {
            if (const gtia::Status parsed = ParsePixelAspect(value, pixelAspect); !parsed) {
              throw CLI::ValidationError("--pixel-aspect", parsed.error().reason);
            }
          },
          "How many times wider than tall a display pixel is: a number from 0.25 to 16,\n"
          "or ntsc (3.43) or pal (4.16). Default: ntsc.")
      ->type_name("A");
}

gtia::Status ParseSize(std::string_view text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  int w = 0, h = 0;
  if (x == std::string_view::npos || !ParseInt(text.substr(0, x), w) || !ParseInt(text.substr(x + 1), h)) {
    return gtia::Fail("'" + std::string(text) + "' is not a size WxH, such as 80x192");
  }
  if (w < 2 || w > gtia::MaxDisplayWidth || w % 2 != 0) {
    return gtia::Fail("width " + std::to_string(w) + " is not an even number from 2 to " +
                      std::to_string(gtia::MaxDisplayWidth) + " (two pixels make a byte of sliced.bin)");
  }
  if (h < 1 || h > gtia::MaxDisplayHeight) {
    return gtia::Fail("height " + std::to_string(h) + " is not from 1 to " + std::to_string(gtia::MaxDisplayHeight));
  }
  width = w;
  height = h;
  return gtia::Success();
}

gtia::Status ParsePixelAspect(std::string_view text, double& aspect) {
  if (text == "ntsc" || text == "NTSC") {
    aspect = NtscPixelAspect;
    return gtia::Success();
  }
  if (text == "pal" || text == "PAL") {
    aspect = PalPixelAspect;
    return gtia::Success();
  }
  double value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc() || end != text.data() + text.size() || !(value >= 0.25 && value <= 16)) {
    return gtia::Fail("'" + std::string(text) + "' is not a pixel aspect from 0.25 to 16, ntsc or pal");
  }
  aspect = value;
  return gtia::Success();
}

}  // namespace gtia9

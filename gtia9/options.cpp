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

void AddMachineOption(CLI::App& command, gtia::Machine& machine, const std::string& help) {
  AddChoiceOption<gtia::Machine>(command, "--machine", machine,
                                 {{"ntsc", gtia::Machine::Ntsc}, {"pal", gtia::Machine::Pal}}, help);
}

void AddMachineOptions(CLI::App& command, MachineChoice& choice) {
  AddMachineOption(command, choice.machine,
                   "The machine the picture is for: its palette and its pixel shape. ntsc: the measured\n"
                   "NTSC palette and pixels 3.43 times as wide as tall; pal: the PAL palette (a model)\n"
                   "and pixels 4.16 times as wide. Default: ntsc.");
  CLI::Option* chart = command.add_option("--chart", choice.chartPath,
                                          "The palette chart to take the colours from, in place of the machine's: a\n"
                                          "144 x 96 24-bit BMP like colors3.bmp.")
                           ->type_name("FILE");
  CLI::Option* palette = command.add_option("--palette", choice.palettePath,
                                            "A 768-byte palette file (red, green, blue of the 256 colours) to take\n"
                                            "the colours from, in place of the machine's.")
                             ->type_name("FILE.act");
  chart->excludes(palette);
  palette->excludes(chart);
  command
      .add_option_function<std::string>(
          "--pixel-aspect",
          [&choice](const std::string& value) {
            double aspect = 0;
            if (const gtia::Status parsed = ParsePixelAspect(value, aspect); !parsed) {
              throw CLI::ValidationError("--pixel-aspect", parsed.error().reason);
            }
            choice.pixelAspect = aspect;
          },
          "How many times wider than tall a display pixel is, in place of the machine's: a\n"
          "number from 0.25 to 16, or ntsc (3.43) or pal (4.16).")
      ->type_name("A");
}

gtia::Status ParseSize(std::string_view text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  int w = 0, h = 0;
  if (x == std::string_view::npos || !ParseInt(text.substr(0, x), w) || !ParseInt(text.substr(x + 1), h)) {
    return gtia::Fail("'" + std::string(text) + "' is not a size WxH, such as 80x192");
  }
  if (const gtia::Status size = gtia::CheckDisplaySize(w, h); !size) return size;
  width = w;
  height = h;
  return gtia::Success();
}

gtia::Status ParsePixelAspect(std::string_view text, double& aspect) {
  if (text == "ntsc" || text == "NTSC") {
    aspect = gtia::NtscPixelAspect;
    return gtia::Success();
  }
  if (text == "pal" || text == "PAL") {
    aspect = gtia::PalPixelAspect;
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

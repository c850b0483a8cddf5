/*
 * Declares command-line options on CLI11 commands and turns their text into settings. Adding an
 * option merely registers a callback or a target; values are written later, while CLI11 parses, so
 * the objects passed by reference must live until then. A value that a callback cannot use becomes
 * a CLI::ValidationError naming the option, whereas ParseSize and ParsePixelAspect return a Status
 * and can serve outside the command line as well.
 */
#include "gtia9/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "formats/display_files.h"

namespace gtia9 {

namespace {

// The number must fill the whole text: "80", but not "80a", " 80" or "+80", and not one too large
// for an int. `value` may have been written even when the result is false, as with "80a", so it
// counts only after true.
bool ParseInt(std::string_view text, int& value) {
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  return problem == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool SameWord(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  // Letters beyond ASCII must match exactly.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The table is static, so references to it stay good after the call; AddMachineOptions relies on
// that in its callback.
const std::vector<Choice<gtia::Machine>>& MachineChoices() {
  static const std::vector<Choice<gtia::Machine>> choices = {{"ntsc", gtia::Machine::Ntsc}, {"pal", gtia::Machine::Pal}};
  return choices;
}

const std::vector<Choice<gtia::Fit>>& FitChoices() {
  static const std::vector<Choice<gtia::Fit>> choices = {
      {"crop", gtia::Fit::Crop}, {"pad", gtia::Fit::Pad}, {"stretch", gtia::Fit::Stretch}};
  return choices;
}

const std::vector<Choice<gtia::SlicerName>>& SlicerChoices() {
  static const std::vector<Choice<gtia::SlicerName>> choices = {{"eye", gtia::SlicerName::Eye},
                                                                {"morrit", gtia::SlicerName::Morrit}};
  return choices;
}

const std::vector<Choice<gtia::Dither>>& DitherChoices() {
  // Two values have two words each, so a word gives one value, but a value does not give back the
  // word that was typed.
  static const std::vector<Choice<gtia::Dither>> choices = {{"auto", gtia::Dither::Default},
                                                            {"default", gtia::Dither::Default},
                                                            {"none", gtia::Dither::None},
                                                            {"diffuse", gtia::Dither::Diffuse},
                                                            {"floyd", gtia::Dither::Diffuse},
                                                            {"ordered", gtia::Dither::Ordered}};
  return choices;
}

const std::vector<Choice<gtia::Border>>& BorderChoices() {
  static const std::vector<Choice<gtia::Border>> choices = {{"changing", gtia::Border::Changing},
                                                            {"fixed", gtia::Border::Fixed}};
  return choices;
}

// `choose` receives the position of the word in `words`, the first if two are alike, so the caller
// can look up a table of the same order. The callback keeps copies of the words and of `choose`,
// since it runs after this function has returned. "crop|pad|stretch" serves both as the value's
// name in the help and as the list in the error.
void AddWordOption(CLI::App& command, const std::string& name, const std::vector<std::string>& words,
                   const std::function<void(size_t)>& choose, const std::string& help) {
  std::string list;
  for (const std::string& word : words) list += (list.empty() ? "" : "|") + word;
  command
      .add_option_function<std::string>(
          name,
          [name, words, list, choose](const std::string& text) {
            const auto found =
                std::find_if(words.begin(), words.end(), [&](const std::string& word) { return SameWord(word, text); });
            if (found == words.end()) throw CLI::ValidationError(name, "'" + text + "' is not one of " + list);
            choose(static_cast<size_t>(found - words.begin()));
          },
          help)
      ->type_name(list);
}

void AddFlag(CLI::App& command, const std::string& name, bool& value, const std::string& help) {
  // Without disable_flag_override CLI11 would take "--name=false" and turn the flag off again.
  command.add_flag(name, value, help)->disable_flag_override();
}

void AddMachineOption(CLI::App& command, gtia::Machine& machine, const std::string& help) {
  AddChoiceOption<gtia::Machine>(command, "--machine", machine, MachineChoices(), help);
}

// Each of the four options also sets `given`, which tells "--machine ntsc" from a default that is
// ntsc anyway. The callbacks hold `choice` by reference.
void AddMachineOptions(CLI::App& command, MachineChoice& choice) {
  const auto& machines = MachineChoices();
  std::vector<std::string> words;
  for (const auto& machine : machines) words.emplace_back(machine.word);
  // `machines` refers to the static table, so capturing it by reference outlives this function.
  // The words are gathered from that table in order, which makes `chosen` an index into it.
  AddWordOption(command, "--machine", words,
                [&choice, &machines](size_t chosen) {
                  choice.machine = machines[chosen].value;
                  choice.given = true;
                },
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
  // Chart and palette both replace the machine's colours, so giving the two together is refused.
  chart->excludes(palette);
  palette->excludes(chart);
  // add_option has already arranged for the path to be stored; `each` merely adds the note that
  // something was given.
  chart->each([&choice](const std::string&) { choice.given = true; });
  palette->each([&choice](const std::string&) { choice.given = true; });
  command
      .add_option_function<std::string>(
          "--pixel-aspect",
          [&choice](const std::string& value) {
            // The number goes to a local first, so a refused value leaves both pixelAspect and
            // `given` as they were.
            double aspect = 0;
            if (const gtia::Status parsed = ParsePixelAspect(value, aspect); !parsed) {
              throw CLI::ValidationError("--pixel-aspect", parsed.error().reason);
            }
            choice.pixelAspect = aspect;
            choice.given = true;
          },
          "How many times wider than tall a display pixel is, in place of the machine's: a\n"
          "number from 0.25 to 16, or ntsc (3.43) or pal (4.16).")
      ->type_name("A");
}

void AddPictureAdjustmentOptions(CLI::App& command, gtia::PictureAdjustments& adjustments) {
  AddChoiceOption<bool>(command, "--levels", adjustments.levelsAuto, {{"none", false}, {"auto", true}},
                        "auto: the picture's darkest and brightest 0.5% onto the palette's darkest and\n"
                        "brightest colour, for a picture too dark or too bright. Default: none.");
  // One option for each entry of the table, so a new adjustment there gets its option, help and
  // range check from this loop.
  for (const gtia::PictureAdjustmentRange& range : gtia::PictureAdjustmentRanges()) {
    const std::string name = range.name;
    std::string title = name;
    // Counts on the name beginning with a small ASCII letter: "gamma" becomes "Gamma".
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    char help[256];
    std::snprintf(help, sizeof help, "%s: %s.\n%g to %g; %g leaves the picture as it is.", title.c_str(), range.meaning,
                  range.minimum, range.maximum, range.neutral);
    command
        .add_option_function<std::string>(
            "--" + name,
            [&adjustments, name, field = range.field, low = range.minimum, high = range.maximum](const std::string& text) {
              double value = 0;
              const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
              // Written as "not within" because from_chars accepts "nan", which compares false
              // with both limits; "below or above" would let it through. The limits themselves are
              // allowed.
              if (problem != std::errc() || end != text.data() + text.size() || !(value >= low && value <= high)) {
                char why[128];
                std::snprintf(why, sizeof why, "'%s' is not a number from %g to %g", text.c_str(), low, high);
                throw CLI::ValidationError("--" + name, why);
              }
              adjustments.*field = value;
            },
            help)
        ->type_name("X");
  }
}

gtia::Status ParseSize(std::string_view text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  int w = 0, h = 0;
  // The missing "x" is tested first: npos + 1 is 0, and the height would be read from the whole
  // text. "80x192" splits at 2 into "80" and "192"; "80x192x2" fails, as "192x2" is no number.
  if (x == std::string_view::npos || !ParseInt(text.substr(0, x), w) || !ParseInt(text.substr(x + 1), h)) {
    return gtia::Fail("'" + std::string(text) + "' is not a size WxH, such as 80x192");
  }
  if (const gtia::Status size = gtia::CheckDisplaySize(w, h); !size) return size;
  // Reached when both numbers and the size have passed, so a failure leaves the caller's width and
  // height alone.
  width = w;
  height = h;
  return gtia::Success();
}

gtia::Status ParsePixelAspect(std::string_view text, double& aspect) {
  if (SameWord(text, "ntsc")) {
    aspect = gtia::NtscPixelAspect;
    return gtia::Success();
  }
  if (SameWord(text, "pal")) {
    aspect = gtia::PalPixelAspect;
    return gtia::Success();
  }
  // Read into a local, so that `aspect` keeps its old value on failure. Both ends of the range are
  // allowed, and "nan" is refused by the negated test.
  double value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc() || end != text.data() + text.size() || !(value >= 0.25 && value <= 16)) {
    return gtia::Fail("'" + std::string(text) + "' is not a pixel aspect from 0.25 to 16, ntsc or pal");
  }
  aspect = value;
  return gtia::Success();
}

}  // namespace gtia9

#include "gtia9/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ostream>
#include <span>

#include "colour/chart.h"
#include "colour/palette_file.h"
#include "common/files.h"
#include "formats/display_files.h"
#include "gtia9/output_folder.h"
#include "gtia9/palette_choice.h"
#include "gtia9/preview.h"
#include "viewer/viewer_image.h"

#if GTIA_WINDOW_FACE
#include <memory>

#include "common/program.h"
#include "preview/window_face.h"
#include "preview/preview_display.h"
#endif

#ifndef GTIA9_VERSION
#define GTIA9_VERSION "unknown"
#endif

namespace gtia9 {

namespace {

bool ParseInt(std::string_view text, int& value) {
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  return problem == std::errc() && end == text.data() + text.size();
}

// One of a few words; `error` lists them.
template <typename T>
bool ParseChoice(std::string_view text, std::initializer_list<std::pair<const char*, T>> choices, T& value,
                 std::string& error) {
  std::string names;
  for (const auto& [name, choice] : choices) {
    if (text == name) {
      value = choice;
      return true;
    }
    names += names.empty() ? name : std::string("|") + name;
  }
  error = "'" + std::string(text) + "' is not one of " + names;
  return false;
}

// --chart and --palette, which gtia9 convert and gtia9 show share.
std::vector<OptionSpec> PaletteOptions() {
  return {
      {"--chart", "", "FILE", "The palette chart to take the colours from: a 144 x 96 24-bit BMP like colors3.bmp.\n"
                              "Default: the chart bundled with gtia9 (data/colors3.bmp).",
       [](Settings& s, std::string_view value, std::string& error) {
         if (!s.convert.palettePath.empty()) {
           error = "--chart and --palette cannot both be given";
           return false;
         }
         s.convert.chartPath = value;
         return true;
       }},
      {"--palette", "", "FILE.act", "A 768-byte palette file (red, green, blue of the 256 colours) to build the chart from.",
       [](Settings& s, std::string_view value, std::string& error) {
         if (!s.convert.chartPath.empty()) {
           error = "--chart and --palette cannot both be given";
           return false;
         }
         s.convert.palettePath = value;
         return true;
       }},
  };
}

OptionSpec PixelAspectOption() {
  return {"--pixel-aspect", "", "A",
          "How many times wider than tall a display pixel is: a number from 0.25 to 16, or ntsc (3.43)\n"
          "or pal (4.16). Default: ntsc.",
          [](Settings& s, std::string_view value, std::string& error) {
            return ParsePixelAspect(value, s.convert.fit.pixelAspect, error);
          }};
}

int RunConvertCommand(Settings& settings, const std::vector<std::string>& pictures, Streams& streams) {
  settings.convert.progress = settings.convert.progress && streams.errIsTerminal;
  return RunConvert(pictures, settings.convert, streams.out, streams.err);
}

#if GTIA_WINDOW_FACE
// The decoded picture on the slicer's preview screen, four screen pixels per display pixel as
// morrit draws it, in a window until a key is pressed or the window is closed.
int ShowInWindow(const gtia::DecodedPicture& decoded, const gtia::Palette& palette, Streams& streams) {
  std::unique_ptr<gtia::PreviewFace> face = gtia::MakeWindowFace();
  if (!face) {
    streams.err << "gtia9: no window can be opened here (no graphical display)\n";
    return ExitFailed;
  }
  gtia::ProgramOptions options = gtia::StandardOptions("GTIA9", 80);
  options.consoleSink = [&streams](std::string_view text) { streams.err << text; };
  gtia::Program program(options);
  gtia::PreviewDisplay display(std::move(face));
  const int status = gtia::RunProgram(program, [&] {
    gtia::EnterPreviewMode(program, display);
    for (int16_t i = 0; i < gtia::PaletteSize; ++i) {
      const gtia::Colour& c = palette.entries[static_cast<size_t>(i)];
      gtia::LoadPreviewColour(display, i, c.blue, c.green, c.red);
    }
    for (int y = 0; y < std::min(decoded.height, gtia::ScreenHeight); ++y) {
      for (int x = 0; x < std::min(decoded.width, gtia::ScreenWidth / 4); ++x) {
        const int index = decoded.colourBytes[static_cast<size_t>(y * decoded.width + x)] / 2;
        for (int column = 4 * x; column < 4 * x + 4; ++column) display.Plot(column, y, index);
      }
    }
    gtia::WaitForKey(program, display);
  });
  return status == 0 ? ExitOk : ExitFailed;
}
#endif

int RunShowCommand(Settings& settings, const std::vector<std::string>& operands, Streams& streams) {
  const std::filesystem::path folder = operands[0];
  const auto files = gtia::ReadDisplayFiles(folder);
  if (!files) {
    streams.err << "gtia9: " << files.error().Message() << "\n";
    return ExitFailed;
  }
  const auto chosen = ChoosePalette(settings.convert.chartPath, settings.convert.palettePath);
  if (!chosen) {
    streams.err << "gtia9: " << chosen.error().Message() << "\n";
    return ExitFailed;
  }
  const gtia::Palette& palette = *chosen;
  const gtia::DecodedPicture decoded = gtia::DecodeDisplayFiles(*files);
  if (settings.showWindow) {
#if GTIA_WINDOW_FACE
    return ShowInWindow(decoded, palette, streams);
#else
    streams.err << "gtia9: no window can be opened: gtia9 was built without SDL2\n";
    return ExitFailed;
#endif
  }
  const RgbPicture shown = WidePixelPicture(ColoursOfDecoded(decoded, palette), settings.convert.fit.pixelAspect);
  const std::filesystem::path output =
      settings.showOutput.empty() ? folder / "preview.png" : std::filesystem::path(settings.showOutput);
  const std::vector<uint8_t> png = EncodePng(shown);
  if (png.empty()) {
    streams.err << "gtia9: " << output.string() << ": cannot be encoded\n";
    return ExitFailed;
  }
  if (const gtia::Status written = gtia::WriteFileReplacing(output, png); !written) {
    streams.err << "gtia9: " << written.error().Message() << "\n";
    return ExitFailed;
  }
  streams.out << output.string() << ": " << files->width << " x " << files->height << " display pixels, shown as "
              << shown.width << " x " << shown.height << "\n";
  return ExitOk;
}

int RunXexCommand(Settings&, const std::vector<std::string>& operands, Streams& streams) {
  const std::filesystem::path folder = operands[0];
  const auto files = gtia::ReadDisplayFiles(folder);
  if (!files) {
    streams.err << "gtia9: " << files.error().Message() << "\n";
    return ExitFailed;
  }
  const auto xex = gtia::BuildXex(*files);
  const auto cartridge = gtia::BuildCartridge(*files);
  if (!xex || !cartridge) {
    const gtia::Error& why = xex ? cartridge.error() : xex.error();
    streams.err << "gtia9: " << (folder / why.file).string() << ": " << why.reason << "\n";
    return ExitFailed;
  }
  OutputFolder output(folder);
  if (!output.Write("picture.xex", *xex) || !output.Write("picture.car", *cartridge) || !output.Commit()) {
    streams.err << "gtia9: " << output.Error() << "\n";
    return ExitFailed;
  }
  streams.out << (folder / "picture.xex").string() << ", picture.car: " << files->width << " x " << files->height
              << " pixels for the Atari\n";
  return ExitOk;
}

int RunChartCommand(Settings& settings, const std::vector<std::string>& operands, Streams& streams) {
  const auto paletteFile = gtia::ReadPaletteFile(operands[0]);
  if (!paletteFile) {
    streams.err << "gtia9: " << paletteFile.error().Message() << "\n";
    return ExitFailed;
  }
  const std::vector<uint8_t> chart = gtia::BuildPaletteChart(*paletteFile);
  if (const gtia::Status written = gtia::WriteFileReplacing(settings.chartOutput, chart); !written) {
    streams.err << "gtia9: " << written.error().Message() << "\n";
    return ExitFailed;
  }
  return ExitOk;
}

int RunHelpCommand(Settings&, const std::vector<std::string>& operands, Streams& streams) {
  if (operands.empty()) {
    streams.out << HelpText();
    return ExitOk;
  }
  for (const Subcommand& subcommand : Subcommands()) {
    if (subcommand.name == operands[0]) {
      streams.out << SubcommandHelp(subcommand);
      return ExitOk;
    }
  }
  streams.err << "gtia9: no command '" << operands[0] << "'; see gtia9 --help\n";
  return ExitUsage;
}

std::vector<Subcommand> MakeSubcommands() {
  std::vector<Subcommand> table;

  Subcommand convert{"convert", "PICTURE...", "turn pictures into display files, one folder for each",
                     "Reads PNG, JPEG, GIF, BMP, TGA and PNM pictures. Each is fitted to the display, mapped onto\n"
                     "the 128 palette colours and sliced into nine colour registers per line, of which two change\n"
                     "from one line to the next. Its folder, DIR/NAME (NAME: the file name without extension),\n"
                     "receives sliced.bin, sliced.pal and sliced.dli, and preview.png, drawn from those files.\n"
                     "A picture that already has the display size is taken pixel for pixel. For every picture one\n"
                     "line gives the mean squared error and PSNR of the sliced result against the fitted picture,\n"
                     "and the same for the plain 128-colour mapping, the best any register allocation could reach.",
                     1, -1, {}, RunConvertCommand};
  convert.options = {
      {"--output", "-o", "DIR", "The folder that receives one folder per picture. Default: the current folder.",
       [](Settings& s, std::string_view value, std::string&) {
         s.convert.outputFolder = std::string(value);
         return true;
       }},
      {"--size", "", "WxH", "The display size in pixels: an even width 2..192 by 1..257 lines. Default: 80x192.",
       [](Settings& s, std::string_view value, std::string& error) {
         return ParseSize(value, s.convert.fit.width, s.convert.fit.height, error);
       }},
      {"--fit", "", "crop|pad|stretch",
       "crop: fill the display, cutting off what does not fit; pad: show the whole picture, on black;\n"
       "stretch: fill the display, proportions ignored. Default: crop.",
       [](Settings& s, std::string_view value, std::string& error) {
         return ParseChoice<Fit>(value, {{"crop", Fit::Crop}, {"pad", Fit::Pad}, {"stretch", Fit::Stretch}},
                                 s.convert.fit.fit, error);
       }},
      PixelAspectOption(),
      {"--dither", "", "none|floyd|ordered",
       "none: every pixel its nearest colour, exactly as talvenor maps it; floyd: Floyd-Steinberg error\n"
       "diffusion; ordered: an 8 x 8 Bayer pattern. Default: none.",
       [](Settings& s, std::string_view value, std::string& error) {
         return ParseChoice<Dither>(
             value, {{"none", Dither::None}, {"floyd", Dither::Floyd}, {"ordered", Dither::Ordered}},
             s.convert.dither, error);
       }},
      {"--keep-indexed", "", "", "Also write bc128.bin (the indexed picture that morrit reads) and bc128.bmp.",
       [](Settings& s, std::string_view, std::string&) {
         s.convert.keepIndexed = true;
         return true;
       }},
      {"--xex", "", "", "Also write picture.xex, the picture with its viewer, for an Atari or an emulator\n"
       "(at most 96 x 239).",
       [](Settings& s, std::string_view, std::string&) {
         s.convert.writeXex = true;
         return true;
       }},
      {"--car", "", "", "Also write picture.car, the same as a 16 KiB cartridge.",
       [](Settings& s, std::string_view, std::string&) {
         s.convert.writeCartridge = true;
         return true;
       }},
  };
  for (OptionSpec& option : PaletteOptions()) convert.options.push_back(std::move(option));
  convert.options.insert(
      convert.options.end(),
      {
          {"--report", "", "FILE.csv",
           "Write the figures for every line of every picture, and for the whole picture (line \"all\"):\n"
           "picture,line,sliced_mse,sliced_psnr_db,mapped_mse,mapped_psnr_db.",
           [](Settings& s, std::string_view value, std::string&) {
             s.convert.reportPath = value;
             return true;
           }},
          {"--jobs", "-j", "N", "Convert N pictures at once (1..256). Default: one per processor.",
           [](Settings& s, std::string_view value, std::string& error) {
             if (ParseInt(value, s.convert.jobs) && s.convert.jobs >= 1 && s.convert.jobs <= 256) return true;
             error = "'" + std::string(value) + "' is not a number of jobs from 1 to 256";
             return false;
           }},
          {"--timings", "", "", "Print the time of each stage (decode, fit, map, slice, write) for every picture.",
           [](Settings& s, std::string_view, std::string&) {
             s.convert.timings = true;
             return true;
           }},
          {"--no-progress", "", "", "Draw no progress bar (it is drawn only when standard error is a terminal).",
           [](Settings& s, std::string_view, std::string&) {
             s.convert.progress = false;
             return true;
           }},
      });
  table.push_back(std::move(convert));

  Subcommand show{"show", "DIR", "draw a folder's display files as a PNG",
                  "Reads sliced.bin, sliced.pal and sliced.dli from DIR, replays them as the display does and\n"
                  "writes the picture at the display's pixel shape, scaled up.",
                  1, 1, {}, RunShowCommand};
  show.options = {
      {"--output", "-o", "FILE.png", "The PNG to write. Default: DIR/preview.png.",
       [](Settings& s, std::string_view value, std::string&) {
         s.showOutput = value;
         return true;
       }},
      PixelAspectOption(),
      {"--window", "", "",
       "Show the picture in the preview window instead, as morrit shows its screen (the first 80\n"
       "pixels of the first 200 lines, four screen pixels each), until a key is pressed.",
       [](Settings& s, std::string_view, std::string&) {
         s.showWindow = true;
         return true;
       }},
  };
  for (OptionSpec& option : PaletteOptions()) show.options.push_back(std::move(option));
  table.push_back(std::move(show));

  Subcommand chart{"chart", "PALETTE.act", "build a palette chart (colors3.bmp) from a 768-byte palette file",
                   "The chart has 16 rows of hues by 8 luminances, as talvenor and morrit read it.",
                   1, 1, {}, RunChartCommand};
  chart.options = {
      {"--output", "-o", "FILE.bmp", "The chart to write. Default: colors3.bmp.",
       [](Settings& s, std::string_view value, std::string&) {
         s.chartOutput = value;
         return true;
       }},
  };
  table.push_back(std::move(chart));

  table.push_back({"xex", "DIR", "make picture.xex and picture.car for the Atari from a folder's display files",
                   "The viewer shows the picture until a key is pressed. It shows at most 96 x 239 pixels.", 1, 1,
                   {}, RunXexCommand});

  table.push_back({"help", "[COMMAND]", "show this help, or a command's", "", 0, 1, {}, RunHelpCommand});
  return table;
}

std::string Indented(const std::string& text, const std::string& indent) {
  std::string result;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    result += indent + text.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return result;
}

std::string OptionUsage(const OptionSpec& option) {
  std::string usage = option.shortName.empty() ? option.name : option.shortName + ", " + option.name;
  if (!option.valueName.empty()) usage += " " + option.valueName;
  return usage;
}

const OptionSpec* FindOption(const Subcommand& subcommand, std::string_view name) {
  for (const OptionSpec& option : subcommand.options) {
    if (option.name == name || (!option.shortName.empty() && option.shortName == name)) return &option;
  }
  return nullptr;
}

}  // namespace

const std::vector<Subcommand>& Subcommands() {
  static const std::vector<Subcommand> table = MakeSubcommands();
  return table;
}

std::string SubcommandHelp(const Subcommand& subcommand) {
  std::string text = "usage: gtia9 " + subcommand.name;
  if (!subcommand.options.empty()) text += " [options]";
  std::string summary = subcommand.summary;
  if (!summary.empty()) summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  text += " " + subcommand.operands + "\n\n" + summary + ".\n";
  if (!subcommand.details.empty()) text += "\n" + subcommand.details + "\n";
  if (!subcommand.options.empty()) text += "\nOptions:\n";
  for (const OptionSpec& option : subcommand.options) {
    text += "  " + OptionUsage(option) + "\n" + Indented(option.help, "      ");
  }
  return text;
}

std::string HelpText() {
  std::string text =
      "usage: gtia9 COMMAND [options] OPERANDS...\n"
      "       gtia9 --help | --version\n\n"
      "From any picture to the display files of the Atari's nine-colour GTIA mode.\n\nCommands:\n";
  for (const Subcommand& subcommand : Subcommands()) {
    std::string name = subcommand.name + " " + subcommand.operands;
    name.resize(std::max<size_t>(name.size() + 1, 22), ' ');
    text += "  " + name + subcommand.summary + "\n";
  }
  for (const Subcommand& subcommand : Subcommands()) {
    if (subcommand.name != "help") text += "\n" + SubcommandHelp(subcommand);
  }
  text += "\nExit status: 0 when everything was done, 1 when a picture or a file failed, 2 for a command\n"
          "line that was refused.\n";
  return text;
}

bool ParseSize(std::string_view text, int& width, int& height, std::string& error) {
  const size_t x = text.find_first_of("xX");
  int w = 0, h = 0;
  if (x == std::string_view::npos || !ParseInt(text.substr(0, x), w) || !ParseInt(text.substr(x + 1), h)) {
    error = "'" + std::string(text) + "' is not a size WxH, such as 80x192";
    return false;
  }
  if (w < 2 || w > gtia::MaxDisplayWidth || w % 2 != 0) {
    error = "width " + std::to_string(w) + " is not an even number from 2 to " +
            std::to_string(gtia::MaxDisplayWidth) + " (two pixels make a byte of sliced.bin)";
    return false;
  }
  if (h < 1 || h > gtia::MaxDisplayHeight) {
    error = "height " + std::to_string(h) + " is not from 1 to " + std::to_string(gtia::MaxDisplayHeight);
    return false;
  }
  width = w;
  height = h;
  return true;
}

bool ParsePixelAspect(std::string_view text, double& aspect, std::string& error) {
  if (text == "ntsc" || text == "NTSC") {
    aspect = NtscPixelAspect;
    return true;
  }
  if (text == "pal" || text == "PAL") {
    aspect = PalPixelAspect;
    return true;
  }
  double value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc() || end != text.data() + text.size() || !(value >= 0.25 && value <= 16)) {
    error = "'" + std::string(text) + "' is not a pixel aspect from 0.25 to 16, ntsc or pal";
    return false;
  }
  aspect = value;
  return true;
}

int RunGtia9(const std::vector<std::string>& arguments, Streams& streams) {
  const auto refuse = [&](const std::string& why) {
    streams.err << "gtia9: " << why << "\n" << "see gtia9 --help\n";
    return ExitUsage;
  };
  if (arguments.empty()) return refuse("no command given");
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    streams.out << HelpText();
    return ExitOk;
  }
  if (arguments[0] == "--version") {
    streams.out << "gtia9 " << GTIA9_VERSION << "\n";
    return ExitOk;
  }
  const auto& table = Subcommands();
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&](const Subcommand& subcommand) { return subcommand.name == arguments[0]; });
  if (found == table.end()) return refuse("no command '" + arguments[0] + "'");
  const Subcommand& subcommand = *found;

  Settings settings;
  settings.convert.progress = true;  // on a terminal
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      streams.out << SubcommandHelp(subcommand);
      return ExitOk;
    }
    // --name=value, --name value, -o value
    const size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
    const std::string name = argument.substr(0, equals);
    const OptionSpec* option = FindOption(subcommand, name);
    if (option == nullptr) return refuse(subcommand.name + ": no option " + name);
    std::string value;
    if (option->valueName.empty()) {
      if (equals != std::string::npos) return refuse(subcommand.name + ": " + name + " takes no value");
    } else if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      return refuse(subcommand.name + ": " + name + " needs a value, " + option->valueName);
    }
    std::string error;
    if (!option->apply(settings, value, error)) return refuse(subcommand.name + ": " + name + ": " + error);
  }
  const int count = static_cast<int>(operands.size());
  if (count < subcommand.minOperands || (subcommand.maxOperands >= 0 && count > subcommand.maxOperands)) {
    return refuse(subcommand.name + ": expects " + subcommand.operands + ", got " + std::to_string(count) +
                  (count == 1 ? " operand" : " operands"));
  }
  return subcommand.run(settings, operands, streams);
}

}  // namespace gtia9

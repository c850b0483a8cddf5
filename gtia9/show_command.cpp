// gtia9 show [options] DIR: a folder's display files drawn again, as a PNG or in the preview
// window.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <ostream>

#include "common/files.h"
#include "formats/display_files.h"
#include "gtia9/commands.h"
#include "gtia9/folder_record.h"
#include "gtia9/messages.h"
#include "gtia9/options.h"
#include "gtia9/palette_choice.h"
#include "convert/preview.h"

#if GTIA_WINDOW_FACE
#include "common/program.h"
#include "preview/preview_display.h"
#include "preview/window_face.h"
#endif

namespace gtia9 {

namespace {

struct ShowSettings {
  std::vector<std::string> operands;  // DIR
  std::string output;                 // the PNG to write; default DIR/preview.png
  bool window = false;                // the preview window instead of a PNG
  bool replace = false;               // DIR/preview.png may be drawn for another machine than the folder's
  MachineChoice machine;
};

bool SameMachine(const MachineChoice& a, const MachineChoice& b) {
  return a.machine == b.machine && a.chartPath == b.chartPath && a.palettePath == b.palettePath &&
         a.PixelAspect() == b.PixelAspect();
}

std::string Described(const MachineChoice& machine) {
  std::string text = machine.machine == gtia::Machine::Pal ? "PAL" : "NTSC";
  if (!machine.chartPath.empty()) text += " shape, the colours of " + machine.chartPath;
  if (!machine.palettePath.empty()) text += " shape, the colours of " + machine.palettePath;
  return text;
}

#if GTIA_WINDOW_FACE
// The decoded picture on morrit's preview screen, drawn line by line as morrit draws it, in a
// window until a key is pressed or the window is closed.
int ShowInWindow(const gtia::DecodedPicture& decoded, const gtia::Palette& palette, Streams& streams) {
  std::unique_ptr<gtia::PreviewFace> face = gtia::MakeWindowFace();
  if (!face) {
    PrintError(streams, "no window can be opened here (no graphical display)");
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
    std::array<int16_t, 16> registerColours{};
    std::vector<int16_t> outputPixels(static_cast<size_t>(decoded.width));
    for (int y = 0; y < std::min(decoded.height, gtia::ScreenHeight); ++y) {
      const auto& shown = decoded.lineRegisters[static_cast<size_t>(y)];
      for (size_t r = 0; r < registerColours.size(); ++r) registerColours[r] = static_cast<int16_t>(shown[r] / 2);
      for (size_t x = 0; x < outputPixels.size(); ++x) {
        outputPixels[x] = decoded.registerNumbers[static_cast<size_t>(y) * outputPixels.size() + x];
      }
      gtia::DrawPreviewLine(display, static_cast<int16_t>(y), static_cast<int16_t>(decoded.width), outputPixels,
                            registerColours);
    }
    gtia::WaitForKey(program, display);
  });
  return status == 0 ? ExitOk : ExitFailed;
}
#endif

int RunShow(const ShowSettings& settings, Streams& streams) {
  const std::filesystem::path folder = settings.operands[0];
  const auto files = gtia::ReadDisplayFiles(folder);
  if (!files) {
    PrintError(streams, files.error().Message());
    return ExitFailed;
  }
  // The folder's record says which machine it was made for; options given take its place.
  const auto record = ReadFolderRecord(folder);
  if (!record) {
    PrintError(streams, record.error().Message());
    return ExitFailed;
  }
  MachineChoice machine = settings.machine;
  if (*record && !settings.machine.given) machine = (*record)->machine;
  const std::filesystem::path output =
      settings.output.empty() ? folder / "preview.png" : std::filesystem::path(settings.output);
  if (*record && settings.machine.given && settings.output.empty() && !settings.window && !settings.replace &&
      !SameMachine(machine, (*record)->machine)) {
    PrintError(streams, gtia::Fail(output.string(), "is the preview of a picture made for " + Described((*record)->machine) +
                                                        "; give -o FILE.png to draw it for " + Described(machine) +
                                                        " elsewhere, or --replace to replace it")
                            .Message());
    return ExitFailed;
  }
  const auto palette = ChoosePalette(machine);
  if (!palette) {
    PrintError(streams, palette.error().Message());
    return ExitFailed;
  }
  const gtia::DecodedPicture decoded = gtia::DecodeDisplayFiles(*files);
  if (settings.window) {
#if GTIA_WINDOW_FACE
    return ShowInWindow(decoded, *palette, streams);
#else
    PrintError(streams, "no window can be opened: gtia9 was built without SDL2");
    return ExitFailed;
#endif
  }
  const gtia::RgbPicture shown = gtia::ColoursOfDecoded(decoded, *palette);
  const std::vector<uint8_t> png = gtia::PreviewPng(shown, machine.PixelAspect());
  if (png.empty()) {
    PrintError(streams, gtia::Fail(output.string(), "cannot be encoded").Message());
    return ExitFailed;
  }
  if (const gtia::Status written = gtia::WriteFileReplacing(output, png); !written) {
    PrintError(streams, written.error().Message());
    return ExitFailed;
  }
  const gtia::RgbPicture wide = gtia::WidePixelPicture(shown, machine.PixelAspect());
  streams.out << gtia::PrintableText(output.string()) << ": " << files->width << " x " << files->height
              << " display pixels, shown as " << wide.width << " x " << wide.height << "\n";
  return ExitOk;
}

}  // namespace

Command AddShowCommand(CLI::App& gtia9) {
  auto settings = std::make_shared<ShowSettings>();
  CLI::App* show = gtia9.add_subcommand("show", "draw a folder's display files as a PNG");
  show->footer(
      "Reads sliced.bin, sliced.pal and sliced.dli from DIR, replays them as the display does and\n"
      "writes the picture at the display's pixel shape, scaled up. The colours and the pixel shape\n"
      "are those the folder was made with (its settings.ini), unless options give others.");
  show->add_option("DIR", settings->operands, "The folder that holds the display files.")->type_name("");
  show->add_option("-o,--output", settings->output, "The PNG to write. Default: DIR/preview.png.")->type_name("FILE.png");
  AddFlag(*show, "--window", settings->window,
                 "Show the picture in the preview window instead, as morrit shows its screen (the first 80\n"
                 "pixels of the first 200 lines, four screen pixels each), until a key is pressed.");
  AddFlag(*show, "--replace", settings->replace,
          "Let DIR/preview.png be drawn for another machine than the one the folder was made for.");
  AddMachineOptions(*show, settings->machine);
  return {show, &settings->operands, "DIR", 1, 1, [settings](Streams& streams) { return RunShow(*settings, streams); }};
}

}  // namespace gtia9

// gtia9 show [options] DIR: a folder's display files drawn again at the machine's pixel shape,
// as a PNG, in a window or in the terminal.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

#include "common/files.h"
#include "formats/display_files.h"
#include "formats/png.h"
#include "gtia9/commands.h"
#include "gtia9/options.h"
#include "gtia9/palette_choice.h"
#include "gtia9/preview.h"
#include "preview/terminal_picture.h"

#if GTIA_WINDOW_FACE
#include "preview/picture_window.h"
#endif

namespace gtia9 {

namespace {

struct ShowSettings {
  std::vector<std::string> operands;  // DIR
  std::string output;                 // the PNG to write; default DIR/preview.png
  bool window = false;                // a window instead of a PNG
  bool terminal = false;              // the terminal instead of a PNG
  MachineChoice machine;
};

#if GTIA_WINDOW_FACE
// The window's title: the picture's name, which is its folder's ("kite — gtia9").
std::string WindowTitle(const std::filesystem::path& folder) {
  std::error_code unknown;  // the working folder is gone: the name as given
  std::filesystem::path whole = std::filesystem::absolute(folder, unknown).lexically_normal();
  if (unknown) whole = folder.lexically_normal();
  if (whole.filename().empty()) whole = whole.parent_path();  // "kite/" and "." name their folder
  const std::string name = gtia::PrintableText(whole.filename().string());
  return name.empty() ? "gtia9" : name + " \u2014 gtia9";
}

int ShowInWindow(const std::filesystem::path& folder, const RgbPicture& wide, Streams& streams) {
  auto window = gtia::PictureWindow::Open(WindowTitle(folder), wide);
  if (!window) {
    streams.err << "gtia9: " << window.error().Message() << "\n";
    return ExitFailed;
  }
  (*window)->WaitForClose();
  return ExitOk;
}
#else
int ShowInWindow(const std::filesystem::path&, const RgbPicture&, Streams& streams) {
  streams.err << "gtia9: no window can be opened: gtia9 was built without SDL2\n";
  return ExitFailed;
}
#endif

int RunShow(const ShowSettings& settings, Streams& streams) {
  const std::filesystem::path folder = settings.operands[0];
  const auto files = gtia::ReadDisplayFiles(folder);
  if (!files) {
    streams.err << "gtia9: " << files.error().Message() << "\n";
    return ExitFailed;
  }
  const auto palette = ChoosePalette(settings.machine);
  if (!palette) {
    streams.err << "gtia9: " << palette.error().Message() << "\n";
    return ExitFailed;
  }
  // The picture at the machine's pixel shape, as preview.png has it: what every view shows.
  const RgbPicture wide =
      WidePixelPicture(ColoursOfDecoded(gtia::DecodeDisplayFiles(*files), *palette), settings.machine.PixelAspect());
  if (settings.window) return ShowInWindow(folder, wide, streams);
  if (settings.terminal) {
    streams.out << gtia::TerminalPicture(wide, gtia::TerminalWidth(STDOUT_FILENO)) << std::flush;
    return ExitOk;
  }
  const std::filesystem::path output = settings.output.empty() ? folder / "preview.png" : std::filesystem::path(settings.output);
  const std::vector<uint8_t> png = gtia::EncodePng(wide.width, wide.height, wide.rgb);
  if (png.empty()) {
    streams.err << "gtia9: " << gtia::Fail(output.string(), "cannot be encoded").Message() << "\n";
    return ExitFailed;
  }
  if (const gtia::Status written = gtia::WriteFileReplacing(output, png); !written) {
    streams.err << "gtia9: " << written.error().Message() << "\n";
    return ExitFailed;
  }
  streams.out << gtia::PrintableText(output.string()) << ": " << files->width << " x " << files->height
              << " display pixels, shown as " << wide.width << " x " << wide.height << "\n";
  return ExitOk;
}

}  // namespace

Command AddShowCommand(CLI::App& gtia9) {
  auto settings = std::make_shared<ShowSettings>();
  CLI::App* show = gtia9.add_subcommand("show", "draw a folder's display files as a PNG, in a window or in the terminal");
  show->footer(
      "Reads sliced.bin, sliced.pal and sliced.dli from DIR, replays them as the display does and\n"
      "writes the picture at the display's pixel shape, scaled up, as preview.png has it; or shows\n"
      "that picture in a window or in the terminal.");
  show->add_option("DIR", settings->operands, "The folder that holds the display files.")->type_name("");
  show->add_option("-o,--output", settings->output, "The PNG to write. Default: DIR/preview.png.")->type_name("FILE.png");
  AddFlag(*show, "--window", settings->window,
          "Show the picture in a window instead, scaled with the window, until a key is pressed\n"
          "or the window is closed.");
  AddFlag(*show, "--terminal", settings->terminal,
          "Print the picture in the terminal instead (24-bit colour), as wide as the terminal.");
  show->get_option("--terminal")->excludes("--window");
  AddMachineOptions(*show, settings->machine);
  return {show, &settings->operands, "DIR", 1, 1, [settings](Streams& streams) { return RunShow(*settings, streams); }};
}

}  // namespace gtia9

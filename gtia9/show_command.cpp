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
#include "gtia9/folder_record.h"
#include "gtia9/messages.h"
#include "gtia9/options.h"
#include "gtia9/palette_choice.h"
#include "gtia9/run_files.h"
#include "convert/preview.h"
#include "preview/terminal_picture.h"

#if GTIA_WINDOW_FACE
#include "preview/picture_window.h"
#include "preview/sdl_library.h"
#endif

namespace gtia9 {

namespace {

// The parser fills this through references bound in AddShowCommand; RunShow reads it only after
// parsing has ended.
struct ShowSettings {
  std::vector<std::string> operands;  // DIR
  std::string output;                 // the PNG to write; default DIR/preview.png
  bool window = false;                // a window instead of a PNG
  bool terminal = false;              // the terminal instead of a PNG
  bool replace = false;               // DIR/preview.png may be drawn for another machine than the folder's
  // Its `given` decides in RunShow whether the options or the folder's record name the machine.
  MachineChoice machine;
};

// Compares what shapes the drawing and leaves `given` out, since that tells where a choice came
// from, not what it is. Paths are compared as text, so two spellings of one chart count as two
// machines.
bool SameMachine(const MachineChoice& a, const MachineChoice& b) {
  return a.machine == b.machine && a.chartPath == b.chartPath && a.palettePath == b.palettePath &&
         a.PixelAspect() == b.PixelAspect();
}

// Gives "PAL" alone for a machine's own colours, and "PAL shape, the colours of my.act" when a
// file supplies them.
std::string Described(const MachineChoice& machine) {
  std::string text = machine.machine == gtia::Machine::Pal ? "PAL" : "NTSC";
  if (!machine.chartPath.empty()) text += " shape, the colours of " + machine.chartPath;
  if (!machine.palettePath.empty()) text += " shape, the colours of " + machine.palettePath;
  return text;
}

#if GTIA_WINDOW_FACE
// The window's title: the picture's name, which is its folder's ("kite — gtia9").
std::string WindowTitle(const std::filesystem::path& folder) {
  std::error_code unknown;  // the working folder is gone: the name as given
  // The path is made absolute first because "." has no name of its own: in /pictures/kite it
  // becomes /pictures/kite/, whose empty last part the step below takes off.
  std::filesystem::path whole = std::filesystem::absolute(folder, unknown).lexically_normal();
  if (unknown) whole = folder.lexically_normal();
  if (whole.filename().empty()) whole = whole.parent_path();  // "kite/" and "." name their folder
  const std::string name = gtia::PrintableText(whole.filename().string());
  // The root folder still has no name after that step, so the title is then the program's name
  // alone.
  return name.empty() ? "gtia9" : name + " \u2014 gtia9";
}

// Blocks until the window is closed; failing to load SDL2 or to open the window is told on the
// error stream and gives ExitFailed.
int ShowInWindow(const std::filesystem::path& folder, const gtia::RgbPicture& wide, Streams& streams) {
  // SDL2 is loaded only for the window, and may not be installed: the other two views still serve.
  if (const auto sdl = gtia::LoadSdl(); !sdl) {
    PrintError(streams, sdl.error().Message() + ": install libsdl2-2.0-0, or use --terminal / -o FILE.png");
    return ExitFailed;
  }
  auto window = gtia::PictureWindow::Open(WindowTitle(folder), wide);
  if (!window) {
    PrintError(streams, window.error().Message());
    return ExitFailed;
  }
  (*window)->WaitForClose();
  return ExitOk;
}
#else
// Has the same signature as the real one, so RunShow needs no condition of its own and --window
// stays a known option that fails with a reason.
int ShowInWindow(const std::filesystem::path&, const gtia::RgbPicture&, Streams& streams) {
  PrintError(streams, "no window can be opened: gtia9 was built without SDL2");
  return ExitFailed;
}
#endif

// Settles the machine and makes the refusals before anything is drawn, then hands one picture to
// the window, the terminal or the PNG file. Each failure prints one message and returns
// ExitFailed.
int RunShow(const ShowSettings& settings, Streams& streams) {
  // operands[0] exists because the command is registered with one operand as both the least and
  // the most.
  const std::filesystem::path folder = settings.operands[0];
  const auto read = ReadDisplayFolder(folder);
  if (!read) {
    PrintError(streams, read.error().Message());
    return ExitFailed;
  }
  // Refers into `read`, which therefore has to live until the last use of `files`, in the closing
  // message.
  const gtia::DisplayFiles& files = read->files;
  // The folder's record says which machine it was made for; options given take its place.
  const std::optional<FolderRecord>& record = read->record;
  // The choice is taken whole from one side: a single machine option given sets aside everything
  // the record says, not only the matching part. Without a record the settings stand, defaults
  // included.
  MachineChoice machine = settings.machine;
  if (record && !settings.machine.given) machine = record->machine;
  const std::filesystem::path output =
      settings.output.empty() ? folder / "preview.png" : std::filesystem::path(settings.output);
  // Guards only the default DIR/preview.png: -o names a file the user picked, and the other two
  // views write none. For a folder recorded as PAL, --machine ntsc alone is refused, while
  // --machine pal with the recorded colours and shape goes on.
  if (record && settings.machine.given && settings.output.empty() && !settings.window && !settings.terminal && !settings.replace &&
      !SameMachine(machine, record->machine)) {
    PrintError(streams, gtia::Fail(output.string(), "is the preview of a picture made for " + Described(record->machine) +
                                                        "; give -o FILE.png to draw it for " + Described(machine) +
                                                        " elsewhere, or --replace to replace it")
                            .Message());
    return ExitFailed;
  }
  // Only this view writes a file, so only here can the run destroy what it reads. The chart and
  // palette paths may be empty and the output may be "-"; OverlappingFile passes over both.
  if (!settings.window && !settings.terminal) {
    std::vector<RunFile> inputs = DisplayFileInputs(folder);
    inputs.push_back({(folder / FolderRecordName).string(), "the folder's record"});
    inputs.push_back({machine.chartPath, "the chart"});
    inputs.push_back({machine.palettePath, "the palette file"});
    if (const auto overlap = OverlappingFile(inputs, {{output.string(), "the PNG to write"}})) {
      PrintError(streams, "show: " + *overlap);
      return ExitFailed;
    }
  }
  const auto palette = ChoosePalette(machine);
  if (!palette) {
    PrintError(streams, palette.error().Message());
    return ExitFailed;
  }
  // The picture at the machine's pixel shape, as preview.png has it: what every view shows.
  const gtia::RgbPicture display = gtia::ColoursOfDecoded(gtia::DecodeDisplayFiles(files), *palette);
  // The PNG road needs this too, though PreviewPng starts from `display`: the message at the end
  // takes the shown size from it.
  const gtia::RgbPicture wide = gtia::WidePixelPicture(display, machine.PixelAspect());
  if (settings.window) return ShowInWindow(folder, wide, streams);
  if (settings.terminal) {
    // The width is asked of the process's own standard output, whatever stream the text is sent
    // to.
    streams.out << gtia::TerminalPicture(wide, gtia::TerminalWidth(STDOUT_FILENO)) << std::flush;
    return ExitOk;
  }
  const std::vector<uint8_t> png = gtia::PreviewPng(display, machine.PixelAspect());
  // PreviewPng has no error value; an empty result is its sign of failure.
  if (png.empty()) {
    PrintError(streams, gtia::Fail(output.string(), "cannot be encoded").Message());
    return ExitFailed;
  }
  if (const gtia::Status written = WriteOutputFile(streams, output.string(), png); !written) {
    PrintError(streams, written.error().Message());
    return ExitFailed;
  }
  // With "-" the PNG itself has gone to standard output, and a line of text after it would become
  // part of the picture's bytes.
  if (!SaysResults(streams) || output == StandardOutputName) return ExitOk;
  streams.out << gtia::PrintableText(output.string()) << ": " << files.width << " x " << files.height
              << " display pixels, shown as " << wide.width << " x " << wide.height << "\n";
  return ExitOk;
}

}  // namespace

// The parser keeps references to the settings' fields, and the returned function runs long after
// this one has ended. Shared ownership, with a copy of the pointer in that function, keeps the
// fields alive for both.
Command AddShowCommand(CLI::App& gtia9) {
  auto settings = std::make_shared<ShowSettings>();
  CLI::App* show = gtia9.add_subcommand("show", "draw a folder's display files as a PNG, in a window or in the terminal");
  show->footer(
      "Reads sliced.bin, sliced.pal and sliced.dli from DIR, replays them as the display does and\n"
      "writes the picture at the display's pixel shape, scaled up, as preview.png has it; or shows\n"
      "that picture in a window or in the terminal. The colours and the pixel shape are those the\n"
      "folder was made with (its settings.ini), unless options give others.");
  show->add_option("DIR", settings->operands, "The folder that holds the display files.")->type_name("");
  show->add_option("-o,--output", settings->output, "The PNG to write; - writes it on standard output. Default: DIR/preview.png.")->type_name("FILE.png");
  AddFlag(*show, "--window", settings->window,
          "Show the picture in a window instead, scaled with the window, until a key is pressed\n"
          "or the window is closed.");
  AddFlag(*show, "--terminal", settings->terminal,
          "Print the picture in the terminal instead (24-bit colour), as wide as the terminal.");
  // CLI11 refuses the two together, so the order in which RunShow tests them makes no difference.
  show->get_option("--terminal")->excludes("--window");
  AddFlag(*show, "--replace", settings->replace,
          "Let DIR/preview.png be drawn for another machine than the one the folder was made for.");
  AddMachineOptions(*show, settings->machine);
  // The two 1s are the least and the most operands. DIR is bound to a vector, so a second folder
  // is counted and refused with a message rather than lost.
  return {show, &settings->operands, "DIR", 1, 1, [settings](Streams& streams) { return RunShow(*settings, streams); }};
}

}  // namespace gtia9

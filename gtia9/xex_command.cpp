// gtia9 xex DIR: picture.xex and picture.car for the Atari from a folder's display files.
#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "formats/display_files.h"
#include "gtia9/commands.h"
#include "gtia9/folder_record.h"
#include "gtia9/messages.h"
#include "gtia9/convert.h"
#include "gtia9/output_folder.h"
#include "gtia9/run_files.h"
#include "viewer/viewer_image.h"

namespace gtia9 {

namespace {

// Builds both images in memory before it opens the folder, so a picture that is refused changes
// nothing there. A failed Write returns before Commit is reached.
gtia::Status MakeViewerFiles(const std::filesystem::path& folder, const gtia::DisplayFiles& files, Streams& streams) {
  // The builders name just the file at fault, such as sliced.dli; the folder is put in front, so
  // the user reads atari/photo/sliced.dli.
  const auto inFolder = [&](const gtia::Error& error) { return gtia::Fail((folder / error.file).string(), error.reason); };
  const auto xex = gtia::BuildXex(files);
  if (!xex) return inFolder(xex.error());
  const auto cartridge = gtia::BuildCartridge(files);
  if (!cartridge) return inFolder(cartridge.error());
  auto output = OutputFolder::Open(folder, [&](const std::filesystem::path&) { PrintNote(streams, WaitingNote(folder)); });
  if (!output) return output.error();
  if (gtia::Status written = output->Write("picture.xex", *xex); !written) return written;
  if (gtia::Status written = output->Write("picture.car", *cartridge); !written) return written;
  return output->Commit(OutputFolder::Set::Added);
}

}  // namespace

Command AddXexCommand(CLI::App& gtia9) {
  // CLI11 fills this vector when it parses, after this function has returned. The callback's copy
  // of the pointer keeps it alive, and the raw pointer in the Command relies on that.
  auto operands = std::make_shared<std::vector<std::string>>();
  CLI::App* xex =
      gtia9.add_subcommand("xex", "make picture.xex and picture.car for the Atari from a folder's display files");
  xex->footer("The viewer shows the picture until a key is pressed. It shows at most 96 x 239 pixels.");
  xex->add_option("DIR", *operands, "The folder that holds the display files.")->type_name("");
  return {xex, operands.get(), "DIR", 1, 1, [operands](Streams& streams) {
            const std::filesystem::path folder = (*operands)[0];
            // Checked before reading or writing, so that an output cannot replace one of the files
            // it is made from.
            if (const auto overlap =
                    OverlappingFile(DisplayFileInputs(folder),
                                    {{(folder / "picture.xex").string(), "the program to write"},
                                     {(folder / "picture.car").string(), "the cartridge to write"}})) {
              PrintError(streams, "xex: " + *overlap);
              return ExitFailed;
            }
            const auto read = ReadDisplayFolder(folder);
            // A failed read becomes a Status too, so one branch reports both kinds of failure.
            // Past that branch `read` holds a value, which the lines below rely on.
            const gtia::Status made = read ? MakeViewerFiles(folder, read->files, streams) : gtia::Status(read.error());
            if (!made) {
              PrintError(streams, made.error().Message());
              return ExitFailed;
            }
            // Just a warning: the files are already written and the status stays ExitOk.
            if (gtia::XexNeeds48K(read->files)) PrintWarning(streams, Needs48KWarning(folder / "picture.xex"));
            if (!SaysResults(streams)) return ExitOk;
            // A folder without a record does not tell its machine, so the line then ends in
            // "pixels for the Atari".
            streams.out << gtia::PrintableText((folder / "picture.xex").string()) << ", picture.car: "
                        << read->files.width << " x " << read->files.height << " pixels for the "
                        << (!read->record ? "" : read->record->machine.machine == gtia::Machine::Pal ? "PAL " : "NTSC ")
                        << "Atari\n";
            return ExitOk;
          }};
}

}  // namespace gtia9

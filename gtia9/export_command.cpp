// gtia9 export DIR --asm [-o OUTDIR]: a folder's display files as the coder's kit, the source
// folder of kit/coder_kit.h, in DIR/asm or OUTDIR.
#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "formats/display_files.h"
#include "gtia9/command_line.h"
#include "gtia9/commands.h"
#include "gtia9/convert.h"
#include "gtia9/folder_record.h"
#include "gtia9/messages.h"
#include "gtia9/options.h"
#include "gtia9/output_folder.h"
#include "kit/coder_kit.h"

namespace gtia9 {

namespace {

// Every file is made before the folder is touched, and the folder takes them all or none.
gtia::Status WriteCoderKit(const std::filesystem::path& folder, const gtia::DisplayFiles& files,
                           const std::filesystem::path& output) {
  // BuildCoderKit names only the file at fault, so the source folder is put in front of it for the
  // message. Errors in writing come from the output folder and are passed on as they are.
  const auto kit = gtia::BuildCoderKit(files);
  if (!kit) return gtia::Fail((folder / kit.error().file).string(), kit.error().reason);
  auto written = OutputFolder::Open(output);
  if (!written) return written.error();
  for (const gtia::KitFile& file : *kit) {
    if (gtia::Status put = written->Write(file.name, file.bytes); !put) return put;
  }
  // Added, where convert commits with Whole: OUTDIR may hold a program's own sources, and the
  // files that are not part of the kit have to stay.
  return written->Commit(OutputFolder::Set::Added);
}

}  // namespace

// Follows the same pattern as AddConvertCommand: the options refer into State, and the handler's
// copy of the shared pointer keeps it alive. The handler reads operands[0] without a test, so it
// relies on the count of exactly one operand given in the returned Command.
Command AddExportCommand(CLI::App& gtia9) {
  struct State {
    std::vector<std::string> operands;
    bool coderKit = false;
    std::string output;
  };
  auto state = std::make_shared<State>();
  CLI::App* command = gtia9.add_subcommand("export", "write a folder's display files as sources for a program of one's own");
  command->footer(
      "--asm writes the source folder that convert --asm writes (docs/coder-kit.md): the picture\n"
      "for the ca65 assembler, the display list, the viewer's interrupt kernel, a program that\n"
      "shows the picture, its linker configuration, and picture.h for cc65 C programs. Files of\n"
      "the same names are replaced; the folder's other files are left alone.");
  command->add_option("DIR", state->operands, "The folder that holds the display files.")->type_name("");
  AddFlag(*command, "--asm", state->coderKit,
          "Write the picture as a source folder for ca65 (at most 96 x 239): DIR/asm, or OUTDIR.");
  command->add_option("-o,--output", state->output, "The folder to write. Default: DIR/asm.")->type_name("OUTDIR");
  return {command, &state->operands, "DIR", 1, 1, [state](Streams& streams) {
            // --asm is the only kind of export, yet it has to be asked for. The test comes before
            // the folder is read, so leaving it out is a usage error even when DIR does not exist.
            if (!state->coderKit) {
              PrintUsageError(streams, "export: say what to write: --asm", "export");
              return ExitUsage;
            }
            const std::filesystem::path folder = state->operands[0];
            const std::filesystem::path output =
                state->output.empty() ? folder / CoderKitFolderName : std::filesystem::path(state->output);
            // A settings.ini that cannot be read is refused as gtia9 xex refuses it.
            const auto read = ReadDisplayFolder(folder);
            // A failed read is turned into a Status, so both failures leave through the one test
            // below. Once `made` is good, `read` is known to hold a value, and the message after
            // it may use read->files.
            const gtia::Status made = read ? WriteCoderKit(folder, read->files, output) : gtia::Status(read.error());
            if (!made) {
              PrintError(streams, made.error().Message());
              return ExitFailed;
            }
            if (SaysResults(streams)) {
              streams.out << gtia::PrintableText(output.string()) << ": picture.s, show.s, picture.cfg, picture.h: "
                          << read->files.width << " x " << read->files.height << " pixels\n";
            }
            return ExitOk;
          }};
}

}  // namespace gtia9

// gtia9 convert's batch: every picture converted, several at once, each reported in the order
// given, a failing one named without stopping the others.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gtia9/commands.h"
#include "gtia9/convert.h"
#include "gtia9/palette_choice.h"

namespace gtia9 {

// The folder of each picture under `outputFolder`: the file name without its extension, or with
// it ("photo-jpg") when two pictures would share a name, and a number after that ("photo-2")
// where the name is taken: by another picture of the run (under that name, or as a link to the
// same folder), by something that is not a folder, by a folder that is not known to be gtia9's
// (the user's own files are never replaced), or by a folder that holds one of `inputs` (the
// run's pictures, chart or palette) under one of the names gtia9 writes, which would replace
// it. A name that the number would make longer than a file name may be is shortened to make
// room for it.
std::vector<std::filesystem::path> PictureFolders(const std::vector<std::string>& pictures,
                                                  const std::filesystem::path& outputFolder,
                                                  const std::vector<std::string>& inputs = {});

// What the options ask for that cannot be met, found before any picture is converted: --xex or
// --car with a size the viewer cannot show, standard input ("-") given twice, an output folder
// that is a file, a report that cannot be written. The message names the option. `usage`: the
// command line itself is at fault (exit status 2), not a file.
struct Refusal {
  std::string why;
  bool usage = false;
};
std::optional<Refusal> CheckConvertRequest(const std::vector<std::string>& pictures,
                                           const gtia::ConvertSettings& settings, const BatchSettings& batch);

// Converts every picture with the colours of `machine`, printing one line of figures per picture
// on standard output (in the order given) and each failure on standard error. Returns ExitOk
// when all were converted, ExitFailed when any failed or the report could not be written.
int RunConvert(const std::vector<std::string>& pictures, const gtia::ConvertSettings& settings,
               const MachineChoice& machine, const BatchSettings& batch, Streams& streams);

}  // namespace gtia9

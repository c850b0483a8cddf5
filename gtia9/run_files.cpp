/*
 * Compares paths only, touching none of the files: the first clash found gives a sentence naming
 * both files with their roles, which the caller prints before refusing to start.
 */
#include "gtia9/run_files.h"

#include "common/files.h"
#include "common/result.h"
#include "gtia9/commands.h"

namespace gtia9 {

namespace {

std::string Named(const RunFile& file) { return gtia::PrintableText(file.path) + " (" + file.role + ")"; }

// An option that was not given has an empty path, so callers may list every candidate unfiltered.
bool IsFile(const RunFile& file) { return !file.path.empty() && file.path != StandardOutputName; }

}  // namespace

std::optional<std::string> OverlappingFile(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    const RunFile& output = outputs[i];
    if (!IsFile(output)) continue;
    for (const RunFile& input : inputs) {
      if (IsFile(input) && gtia::SameFile(output.path, input.path)) {
        return Named(output) + " is the same file as " + Named(input) + ": it would be written over; give another name";
      }
    }
    // Looking only at earlier outputs tests each pair once and no output against itself: output 2
    // meets 0 and 1.
    for (size_t j = 0; j < i; ++j) {
      if (IsFile(outputs[j]) && gtia::SameFile(output.path, outputs[j].path)) {
        return Named(output) + " is the same file as " + Named(outputs[j]) +
               ": one would be written over the other; give another name";
      }
    }
  }
  return std::nullopt;
}

}  // namespace gtia9

// The files a command reads and the files it writes, looked at before it starts: no output may
// be one of the run's inputs or another of its outputs, whatever names lead to them (links, "..",
// another spelling of the same folder). common/files.h's SameFile tells.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace gtia9 {

struct RunFile {
  std::string path;  // as the user gave it, or as the command made it; "-" is no file
  std::string role;  // what it is to the run: "the chart (--chart)", "the output (-o)"
};

// The refusal, naming both files, when an output would be written over an input or over another
// output; none when every output is a file of its own.
std::optional<std::string> OverlappingFile(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs);

}  // namespace gtia9

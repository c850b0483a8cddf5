// gtia9's command line, read with CLI11: the subcommands (commands.h) with their options, from
// which both the parsing and the help are made.
#pragma once

#include <string>
#include <vector>

#include "gtia9/commands.h"

namespace gtia9 {

// Runs gtia9 with `arguments` (without the program name). Returns the exit status.
int RunGtia9(const std::vector<std::string>& arguments, Streams& streams);

// A refused command line: "gtia9: WHY", then the usage line of `command` (of gtia9 itself when
// it is empty or not a command) and where its whole help is.
void PrintUsageError(Streams& streams, const std::string& why, const std::string& command);

// The whole help text (`gtia9 --help`).
std::string HelpText();

// Every subcommand with the long names of its options, as the help describes them.
struct SubcommandDescription {
  std::string name;
  std::vector<std::string> options;  // "--size", ...
  std::string help;                  // `gtia9 help NAME`
};
std::vector<SubcommandDescription> DescribeCommandLine();

}  // namespace gtia9

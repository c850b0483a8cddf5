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

// The line that says what gtia9 does, at the top of its help.
inline constexpr const char* Gtia9Summary = "From any picture to the display files of the Atari's nine-colour GTIA mode.";

// One option of a subcommand, as the command line holds it.
struct OptionDescription {
  std::vector<std::string> names;  // the short names, then the long ones: "-o", "--output"
  std::string value;               // what it takes: "DIR", "crop|pad|stretch"; empty for a flag
  std::vector<std::string> words;  // the words it takes, when `value` lists them: "crop", "pad", ...
  std::string help;                // as `gtia9 help` prints it, line breaks included
};

// Every subcommand with the long names of its options, as the help describes them, and what the
// manual page and the shell's completion are made from (manual.h).
struct SubcommandDescription {
  std::string name;
  std::vector<std::string> options;  // "--size", ...
  std::string help;                  // `gtia9 help NAME`
  std::string summary;               // its line in the list of commands
  std::string operands;              // "PICTURE...", "DIR", "[PALETTE.act]"; empty: none
  std::string footer;                // what it does, below its options in the help
  std::vector<OptionDescription> optionDescriptions;  // every option, --help included
};
std::vector<SubcommandDescription> DescribeCommandLine();

}  // namespace gtia9

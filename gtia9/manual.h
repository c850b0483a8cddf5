// gtia9's manual page and its bash completion, written from the command line's own description
// (DescribeCommandLine), so that an option appears in both as soon as it is added. The build runs
// `gtia9 --man` and `gtia9 --completion bash` and installs what they print as
// share/man/man1/gtia9.1 and share/bash-completion/completions/gtia9.
#pragma once

#include <string>
#include <vector>

#include "gtia9/command_line.h"

namespace gtia9 {

// The manual page, in troff with the man(7) macros: NAME, SYNOPSIS, DESCRIPTION, the options of
// every command, then a section for each subcommand with its own options, EXIT STATUS,
// ENVIRONMENT, FILES and SEE ALSO.
std::string ManualPage(const std::vector<SubcommandDescription>& commands);

// A bash completion script: the subcommands, each one's options, the words after an option that
// takes one of a few, directories after an option or operand that takes a DIR, files otherwise.
// Sourcing it defines the function _gtia9 and completes the command gtia9 with it.
std::string BashCompletion(const std::vector<SubcommandDescription>& commands);

}  // namespace gtia9

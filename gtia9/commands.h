// gtia9's subcommands. Each one is defined in a file of its own (convert_command.cpp,
// show_command.cpp, ...) by a function that adds it, with its options and their help, to the
// command line, and gives back what runs it once the command line has been read.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace gtia9 {

// Exit statuses.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;  // a picture, a file or a folder failed
inline constexpr int ExitUsage = 2;   // the command line was refused

// "-" in place of a file: standard input for a picture to read, standard output for the one file
// a command writes.
inline constexpr const char* StandardInputName = "-";
inline constexpr const char* StandardOutputName = "-";

// How much gtia9 says: -q only errors, -v also the stages of the work.
enum class Verbosity { Quiet, Normal, Verbose };

struct Streams {
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;  // draw the progress bar
  Verbosity verbosity = Verbosity::Normal;
};

struct Command {
  CLI::App* app = nullptr;
  // The operands, filled as the command line is read (those after "--" included), and how many
  // the subcommand takes; maxOperands -1: any number. nullptr: it takes none.
  std::vector<std::string>* operands = nullptr;
  std::string operandName;
  int minOperands = 0, maxOperands = 0;
  std::function<int(Streams&)> run;  // runs the subcommand with the settings that were read
};

Command AddConvertCommand(CLI::App& gtia9);
Command AddShowCommand(CLI::App& gtia9);
Command AddChartCommand(CLI::App& gtia9);
Command AddXexCommand(CLI::App& gtia9);
Command AddExportCommand(CLI::App& gtia9);
Command AddPaletteCommand(CLI::App& gtia9);

}  // namespace gtia9

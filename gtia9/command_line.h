// The command line of gtia9: a table of subcommands, each with a table of options, from which
// both the parsing and `gtia9 --help` are made. A new subcommand is one entry in Subcommands()
// (command_line.cpp); a new option of a subcommand is one entry in its option list.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "gtia9/convert.h"

namespace gtia9 {

// Exit statuses.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;  // a picture, a file or a folder failed
inline constexpr int ExitUsage = 2;   // the command line was refused

// Everything the options of all subcommands set.
struct Settings {
  ConvertSettings convert;
  std::string showOutput;  // gtia9 show: the PNG to write (default DIR/preview.png)
  bool showWindow = false; // gtia9 show: the preview window instead of a PNG
  std::string chartOutput = "colors3.bmp";
};

struct OptionSpec {
  std::string name;       // "--size"
  std::string shortName;  // "-o", or empty
  std::string valueName;  // "WxH"; empty for an option that takes no value
  std::string help;       // lines of help, without indentation
  // Applies the option; false with `error` set refuses the value.
  std::function<bool(Settings&, std::string_view value, std::string& error)> apply;
};

struct Streams {
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;  // draw the progress bar
};

struct Subcommand {
  std::string name;      // "convert"
  std::string operands;  // "PICTURE..."
  std::string summary;   // one line
  std::string details;   // paragraphs after the usage line, or empty
  int minOperands = 0, maxOperands = 0;  // maxOperands -1: any number
  std::vector<OptionSpec> options;
  std::function<int(Settings&, const std::vector<std::string>& operands, Streams&)> run;
};

const std::vector<Subcommand>& Subcommands();

// The whole help text (`gtia9 --help`) and one subcommand's (`gtia9 convert --help`).
std::string HelpText();
std::string SubcommandHelp(const Subcommand& subcommand);

// Runs gtia9 with `arguments` (without the program name). Returns the exit status.
int RunGtia9(const std::vector<std::string>& arguments, Streams& streams);

// Parsers of option values, shared by the options and tested on their own.
bool ParseSize(std::string_view text, int& width, int& height, std::string& error);
bool ParsePixelAspect(std::string_view text, double& aspect, std::string& error);

}  // namespace gtia9

/*
 * Turns the arguments into the run of one subcommand and an exit status, and makes the help and
 * the option descriptions from the same CLI11 definitions. RunGtia9 first answers requests that
 * need no subcommand, then parses, lets the configuration file fill what was left unset, adds the
 * operands after "--", checks their number and runs the command. Help, descriptions and usage
 * errors build a CommandLine of their own, so they do not depend on the state of a parse.
 */
#include "gtia9/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>

#include "common/result.h"
#include "gtia9/configuration.h"
#include "gtia9/manual.h"
#include "gtia9/messages.h"

#ifndef GTIA9_VERSION
#define GTIA9_VERSION "unknown"
#endif

namespace gtia9 {

namespace {

// The options hold references to the members below, so an instance must stay where it was built
// and outlive both the parse and the run.
struct CommandLine {
  CLI::App app{Gtia9Summary, "gtia9"};
  std::vector<Command> commands;
  bool quiet = false, verbose = false;
  std::string config;

  CommandLine() {
    app.set_help_flag("-h,--help", "Print this help and exit.");
    app.get_formatter()->column_width(32);
    // This order is also the order of the help and of DescribeCommandLine.
    commands = {AddConvertCommand(app), AddShowCommand(app), AddChartCommand(app), AddPaletteCommand(app),
                AddXexCommand(app), AddExportCommand(app)};
    for (Command& command : commands) {
      CLI::App& sub = *command.app;
      sub.set_help_flag("-h,--help", "Print this help and exit.");
      // Every subcommand's flags write the same two variables. With overriding disabled,
      // --quiet=false is refused; the excludes link below refuses -q together with -v, and
      // ReadConfiguration consults it too.
      CLI::Option* quietFlag = sub.add_flag("-q,--quiet", quiet, "Print only errors.")->disable_flag_override();
      sub.add_flag("-v,--verbose", verbose, "Also print the stages of the work, and the settings used.")
          ->disable_flag_override()
          ->excludes(quietFlag);
      sub.add_option("--config", config,
                     "Read the user's defaults from FILE, in place of\n" + std::string(ConfigurationFileHelp) +
                         "; the command line's options\ntake their place.")
          ->type_name("FILE");
    }
  }

  // The pointer leads into `commands`, so it is valid only as long as this CommandLine.
  const Command* Find(const std::string& name) const {
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&](const Command& command) { return command.app->get_name() == name; });
    return found == commands.end() ? nullptr : &*found;
  }
};

// The argument is the parent's name, which CLI11 puts before the subcommand's in the usage line.
std::string SubcommandHelp(const Command& command) { return command.app->help("gtia9"); }

constexpr const char* Gtia9Usage = "usage: gtia9 COMMAND [options] OPERANDS...   (gtia9 --help lists the commands)";

}  // namespace

void PrintUsageError(Streams& streams, const std::string& why, const std::string& name) {
  PrintError(streams, why);
  // Built afresh so that a caller such as RunChart needs only the command's name, not the parser
  // in use.
  const CommandLine line;
  const Command* command = line.Find(name);
  if (command == nullptr) {
    streams.err << Gtia9Usage << "\n";
    return;
  }
  streams.err << "usage: gtia9 " << name << " [options]" << (command->operandName.empty() ? "" : " ")
              << command->operandName << "   (gtia9 help " << name << " for its options)\n";
}

std::string HelpText() {
  CommandLine line;
  std::string text =
      "usage: gtia9 COMMAND [options] OPERANDS...\n"
      "       gtia9 --help | --version | help [COMMAND]\n\n" +
      std::string(Gtia9Summary) + "\n\nCommands:\n";
  for (const Command& command : line.commands) {
    std::string name = command.app->get_name() + " " + command.operandName;
    // "chart [PALETTE.act]" has 19 characters and is padded to 22; a name of 22 or more gets one
    // space, so it never touches its description.
    name.resize(std::max<size_t>(name.size() + 1, 22), ' ');
    text += "  " + name + command.app->get_description() + "\n";
  }
  for (const Command& command : line.commands) text += "\n" + SubcommandHelp(command);
  text += "\nExit status: 0 when everything was done, 1 when a picture or a file failed, 2 for a command\n"
          "line that was refused.\n";
  return text;
}

std::vector<SubcommandDescription> DescribeCommandLine() {
  CommandLine line;
  std::vector<SubcommandDescription> description;
  for (const Command& command : line.commands) {
    SubcommandDescription sub{command.app->get_name(), {}, SubcommandHelp(command), command.app->get_description(),
                              command.operandName, command.app->get_footer(), {}};
    for (const CLI::Option* option : command.app->get_options()) {
      for (const std::string& name : option->get_lnames()) {
        // --help is kept out of this list but is still described below.
        if (name != "help") sub.options.push_back("--" + name);
      }
      if (!option->nonpositional()) continue;  // an operand
      OptionDescription described;
      for (const std::string& name : option->get_snames()) described.names.push_back("-" + name);
      for (const std::string& name : option->get_lnames()) described.names.push_back("--" + name);
      // A flag expects 0 items, so it has no value to name.
      if (option->get_items_expected_max() > 0) described.value = option->get_type_name();
      // A choice's type name lists its words: "crop|pad|stretch" (options.h, AddWordOption).
      if (described.value.find('|') != std::string::npos) described.words = CLI::detail::split(described.value, '|');
      described.help = option->get_description();
      sub.optionDescriptions.push_back(std::move(described));
    }
    description.push_back(std::move(sub));
  }
  return description;
}

int RunGtia9(const std::vector<std::string>& given, Streams& streams) {
  // -q and -v may come before the command too.
  std::vector<std::string> arguments = given;
  const auto isVerbosity = [](const std::string& a) { return a == "-q" || a == "--quiet" || a == "-v" || a == "--verbose"; };
  size_t leading = 0;
  while (leading < arguments.size() && isVerbosity(arguments[leading])) ++leading;
  // `-q -v chart a.act` has two leading flags and becomes `chart -q -v a.act`, since the flags
  // belong to the subcommands. With flags alone nothing moves, and the first is refused as an
  // unknown command.
  if (leading > 0 && leading < arguments.size()) {
    std::rotate(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(leading),
                arguments.begin() + static_cast<std::ptrdiff_t>(leading) + 1);
  }
  const auto refuse = [&](const std::string& why, const std::string& command = {}) {
    PrintUsageError(streams, why, command);
    return ExitUsage;
  };
  if (arguments.empty()) return refuse("no command given");
  // Not in the help: the build writes the installed manual page and completion with these.
  if (arguments[0] == "--man" || arguments[0] == "--completion") {
    if (arguments[0] == "--man" && arguments.size() == 1) {
      streams.out << ManualPage(DescribeCommandLine());
      return ExitOk;
    }
    if (arguments.size() == 2 && arguments[1] == "bash") {
      streams.out << BashCompletion(DescribeCommandLine());
      return ExitOk;
    }
    return refuse(arguments[0] == "--man" ? "--man: expects no operand" : "--completion: expects bash");
  }
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    streams.out << HelpText();
    return ExitOk;
  }
  if (arguments[0] == "--version") {
    streams.out << "gtia9 " << GTIA9_VERSION << "\n";
    return ExitOk;
  }
  CommandLine line;
  if (arguments[0] == "help") {
    if (arguments.size() == 1) {
      streams.out << HelpText();
      return ExitOk;
    }
    const Command* command = line.Find(arguments[1]);
    if (command == nullptr || arguments.size() > 2) {
      return refuse(arguments.size() > 2 ? "help: expects [COMMAND]" : "no command '" + arguments[1] + "'");
    }
    streams.out << SubcommandHelp(*command);
    return ExitOk;
  }
  const Command* command = line.Find(arguments[0]);
  if (command == nullptr) return refuse("no command '" + arguments[0] + "'");

  // "--" ends the options: what follows are operands, whatever they look like.
  const auto end = std::find(arguments.begin() + 1, arguments.end(), std::string("--"));
  // CLI11 takes arguments from the back of the vector, so they are handed over last first. The
  // part from "--" on is held back: for `chart -- -a.act` the parser sees `chart` alone.
  std::vector<std::string> reversed(arguments.begin(), end);
  std::reverse(reversed.begin(), reversed.end());
  try {
    line.app.parse(reversed);
    // The user's defaults: read once the command line is known, for what it left unset.
    if (const gtia::Status read = ReadConfiguration(*command->app, line.config); !read) {
      return refuse(command->app->get_name() + ": " + read.error().Message(), command->app->get_name());
    }
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so it has to be caught first, or --help would end as a
    // refusal.
    streams.out << SubcommandHelp(*command);
    return ExitOk;
  } catch (const CLI::ParseError& error) {
    return refuse(command->app->get_name() + ": " + error.what(), command->app->get_name());
  }
  // Read after the configuration, which may have set either flag; with neither, the caller's
  // verbosity stays.
  if (line.quiet) streams.verbosity = Verbosity::Quiet;
  if (line.verbose) streams.verbosity = Verbosity::Verbose;
  std::vector<std::string> none;
  // A command that takes no operands gets an empty list, so that words after "--" are still
  // counted and refused.
  std::vector<std::string>& operands = command->operands != nullptr ? *command->operands : none;
  if (end != arguments.end()) operands.insert(operands.end(), end + 1, arguments.end());
  const int count = static_cast<int>(operands.size());
  // Counted here because the held-back operands never went through the parser: `chart a.act --
  // b.act` makes 2, over chart's maximum of 1.
  if (count < command->minOperands || (command->maxOperands >= 0 && count > command->maxOperands)) {
    return refuse(command->app->get_name() + ": expects " + (command->operandName.empty() ? "no operand" : command->operandName) +
                      ", got " + std::to_string(count) + (count == 1 ? " operand" : " operands"),
                  command->app->get_name());
  }
  return command->run(streams);
}

}  // namespace gtia9

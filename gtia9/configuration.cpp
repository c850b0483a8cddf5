/*
 * Finds the user's configuration file and gives its values to the options that the command line
 * left unset. ReadConfiguration must run after the parse, as it tells a set option by its count;
 * it stores values through the options themselves, so they land in the same settings as those of
 * the command line. Having no file is a success, while an unreadable file, a bad value or an
 * unknown key that concerns the command is an error.
 */
#include "gtia9/configuration.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/files.h"

namespace gtia9 {

namespace {

// The commands whose options a key outside a section serves.
bool TakesUnsectionedKeys(const std::string& command) {
  return command == "convert" || command == "chart" || command == "palette";
}

bool AnyCommandTakes(const CLI::App& command, const std::string& key) {
  const CLI::App* gtia9 = command.get_parent();
  if (gtia9 == nullptr) return false;
  // The empty filter asks for every subcommand; without an argument, get_subcommands lists just
  // those that were parsed.
  for (const CLI::App* other : gtia9->get_subcommands({})) {
    if (other->get_option_no_throw("--" + key) != nullptr) return true;
  }
  return false;
}

}  // namespace

std::string ConfigurationPath(const std::string& given) {
  // A file named by --config or GTIA9_CONFIG is returned unchecked, so a missing one becomes a
  // read error; only the default place may lack a file.
  if (!given.empty()) return given;
  if (const char* named = std::getenv("GTIA9_CONFIG")) return named;
  std::filesystem::path folder;
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    folder = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folder = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  const std::filesystem::path path = folder / "gtia9" / "config.ini";
  std::error_code code;
  return std::filesystem::exists(path, code) ? path.string() : std::string();
}

gtia::Status ReadConfiguration(CLI::App& command, const std::string& given) {
  const std::string path = ConfigurationPath(given);
  if (path.empty()) return gtia::Success();
  const auto bytes = gtia::ReadWholeFile(path, 1 << 20);
  if (!bytes) return bytes.error();
  std::istringstream text(std::string(bytes->begin(), bytes->end()));
  std::vector<CLI::ConfigItem> items;
  try {
    items = CLI::ConfigINI().from_config(text);
  } catch (const CLI::ParseError& error) {
    return gtia::Fail(path, error.what());
  }
  const std::string name = command.get_name();
  for (const CLI::ConfigItem& item : items) {
    const bool unsectioned = item.parents.empty() || (item.parents.size() == 1 && item.parents[0] == "default");
    // For chart, keys outside a section and those in [chart] apply; show takes only its own
    // section.
    const bool forThis = unsectioned ? TakesUnsectionedKeys(name) : item.parents.size() == 1 && item.parents[0] == name;
    // CLI11 marks where a section opens and closes with items named "++" and "--".
    if (!forThis || item.name == "config" || item.name == "++" || item.name == "--") continue;
    CLI::Option* option = command.get_option_no_throw("--" + item.name);
    if (option == nullptr) {
      if (!unsectioned) return gtia::Fail(path, "'" + item.name + "' is not an option of gtia9 " + name);
      // A key outside a section may be meant for another command, so it is an error only when no
      // command has it.
      if (!AnyCommandTakes(command, item.name)) return gtia::Fail(path, "'" + item.name + "' is not an option of gtia9");
      continue;  // an option of another command
    }
    // The command line's own choice wins, also over what it excludes.
    if (option->count() > 0) continue;
    bool excluded = false;
    // The parser's own check of exclusions is over by now: with -v given, `quiet` in the file
    // would otherwise leave both set.
    for (const CLI::Option* other : option->get_excludes()) excluded = excluded || other->count() > 0;
    if (excluded) continue;
    try {
      option->add_result(item.inputs);
      // add_result just stores the text; the callback converts it and writes the bound variable,
      // which the finished parse will not do again.
      option->run_callback();
    } catch (const CLI::Error& error) {
      return gtia::Fail(path, item.name + ": " + error.what());
    }
  }
  return gtia::Success();
}

}  // namespace gtia9

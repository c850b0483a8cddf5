// The user's defaults: a configuration file of the options that the user would otherwise type on
// every command, read after the command line, which takes their place.
//
//   # ~/.config/gtia9/config.ini
//   machine = pal           # for every command that takes it but show and xex
//   [convert]
//   border = fixed          # for gtia9 convert only
//
// The file is $GTIA9_CONFIG when that is set (empty: none), else
// $XDG_CONFIG_HOME/gtia9/config.ini, else ~/.config/gtia9/config.ini; a default file that is
// missing is no error. Keys are the options' long names without "--"; a flag takes true or
// false. Keys outside a section serve convert, chart and palette: show and xex take the machine
// of the folder they read (its settings.ini), unless a [show] section says otherwise.
#pragma once

#include <string>

#include "common/result.h"

namespace CLI {
class App;
}

namespace gtia9 {

inline constexpr const char* ConfigurationFileHelp = "$XDG_CONFIG_HOME/gtia9/config.ini or ~/.config/gtia9/config.ini";

// The configuration file to read: `given` if not empty (it must exist), else the default one
// (empty when there is none).
std::string ConfigurationPath(const std::string& given);

// Sets what the configuration file at ConfigurationPath(given) says of `command`'s options that
// the command line left unset. Errors name the file.
gtia::Status ReadConfiguration(CLI::App& command, const std::string& given);

}  // namespace gtia9

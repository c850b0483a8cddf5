// A program run inside a test: its console captured, its keys from a file descriptor of the test's.
#pragma once

#include <string>

#include "common/program.h"

namespace gtia::testing {

// Program options that capture the console into `console` and read keys from `keyInput`.
ProgramOptions CapturingOptions(std::string moduleName, int width, std::string& console, int keyInput = -1);

}  // namespace gtia::testing

/*
 * Builds options for a non-interactive program run whose console text lands in a string.
 */
#include "tests/support/capturing_options.h"

#include <string_view>
#include <utility>

namespace gtia::testing {

ProgramOptions CapturingOptions(std::string moduleName, int width, std::string& console, int keyInput) {
  ProgramOptions options;
  options.moduleName = std::move(moduleName);
  options.consoleWidth = width;
  // Captures by reference, so the string must outlive the options and their copies.
  options.consoleSink = [&console](std::string_view text) { console.append(text); };
  options.keyInput = keyInput;
  options.interactive = false;
  return options;
}

}  // namespace gtia::testing

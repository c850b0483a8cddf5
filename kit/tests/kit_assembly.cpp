/*
 * Writes the kit to disk, runs shell commands on it and parses what the tools leave. WriteKit
 * creates the folder that RunIn changes into. Failures are recorded without ending the test, so
 * callers check RunIn's result before reading its output.
 */
#include "kit/tests/kit_assembly.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace gtia::testing {

bool HaveCc65() { return RunCommand("command -v ca65 ld65 cc65 >/dev/null 2>&1") == 0; }

void WriteKit(const std::filesystem::path& folder, const std::vector<KitFile>& kit) {
  std::filesystem::create_directories(folder);
  for (const KitFile& file : kit) WriteFile(folder / file.name, file.bytes);
}

bool RunIn(const std::filesystem::path& folder, const std::string& command) {
  // The braces send the output of every command in an && chain to the log.
  const std::string line = "cd '" + folder.string() + "' && { " + command + "; } > tools.log 2>&1";
  if (RunCommand(line) == 0) return true;
  std::ifstream log(folder / "tools.log");
  std::stringstream text;
  text << log.rdbuf();
  ADD_FAILURE() << command << "\n" << text.str();
  return false;
}

std::map<std::string, uint16_t> ReadLabels(const std::filesystem::path& file) {
  std::map<std::string, uint16_t> labels;
  std::ifstream lines(file);
  std::string kind, address, name;
  while (lines >> kind >> address >> name) {
    // A line "al 002000 .Start" gives Start = 0x2000, without the dot.
    if (!name.empty() && name[0] == '.') labels[name.substr(1)] = static_cast<uint16_t>(std::stoul(address, nullptr, 16));
  }
  return labels;
}

LoadedXex LoadXex(const Bytes& xex) {
  LoadedXex loaded;
  size_t at = 0;
  const auto word = [&xex](size_t i) { return static_cast<uint16_t>(xex[i] | xex[i + 1] << 8); };
  while (at + 4 <= xex.size()) {
    if (word(at) == 0xFFFF) at += 2;
    if (at + 4 > xex.size()) break;
    const uint16_t first = word(at), last = word(at + 2);
    at += 4;
    // The last address is inclusive: 0x2000..0x2003 needs four bytes.
    if (last < first || at + (last - first + 1u) > xex.size()) {
      ADD_FAILURE() << "a segment of " << first << ".." << last << " is cut short";
      return loaded;
    }
    // A 16-bit counter would wrap and never end on a segment reaching 0xFFFF.
    for (uint32_t address = first; address <= last; ++address) loaded.memory[address] = xex[at++];
  }
  // Stays 0 when no segment fills 0x2E0 and 0x2E1.
  loaded.runAddress = static_cast<uint16_t>(loaded.memory[0x2E0] | loaded.memory[0x2E1] << 8);
  return loaded;
}

}  // namespace gtia::testing

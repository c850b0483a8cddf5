// What the kit's tests share: the kit's folder written and assembled with ca65 and ld65, and the
// .xex that ld65 makes loaded into a 64 KiB memory as DOS loads it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kit/coder_kit.h"
#include "tests/support/test_support.h"
#include "viewer/tests/fixtures.h"

namespace gtia::testing {

bool HaveCc65();

void WriteKit(const std::filesystem::path& folder, const std::vector<KitFile>& kit);

// Runs `command` in `folder` (ca65, ld65 ...), failing the test with its output when it fails.
bool RunIn(const std::filesystem::path& folder, const std::string& command);

// ld65's label file (-Ln): every label's address.
std::map<std::string, uint16_t> ReadLabels(const std::filesystem::path& file);

struct LoadedXex {
  Memory memory{};
  uint16_t runAddress = 0;
};
// Loads a DOS binary-load file's segments; fails the test on one that is cut short.
LoadedXex LoadXex(const Bytes& xex);

}  // namespace gtia::testing

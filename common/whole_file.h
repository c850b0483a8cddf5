// Reading a whole file at once, for the tools that take their inputs as they are (palette files,
// charts, pictures, display files).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gtia {

// The file's bytes. On failure returns nothing and sets `error` to "PATH: why" (no such file,
// a folder, permission denied, a read error, or longer than `largest` bytes).
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, std::string& error,
                                                  uint64_t largest = uint64_t{1} << 31);

}  // namespace gtia

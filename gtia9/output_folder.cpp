#include "gtia9/output_folder.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gtia9 {

namespace {

// Unique among the runs and threads that may write into one folder at once.
std::string TemporarySuffix() {
  static std::atomic<unsigned> counter{0};
  return ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

bool WriteAll(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = path.string() + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int writeErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = path.string() + ": " + std::strerror(written ? errno : writeErrno);
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

OutputFolder::OutputFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code code;
  created_ = std::filesystem::create_directories(folder_, code);
  if (code || !std::filesystem::is_directory(folder_)) {
    error_ = folder_.string() + ": " + (code ? code.message() : std::string("not a folder"));
  }
}

OutputFolder::~OutputFolder() {
  if (committed_) return;
  std::error_code ignored;
  for (const auto& [temporary, final] : staged_) std::filesystem::remove(temporary, ignored);
  if (created_ && std::filesystem::is_empty(folder_, ignored)) std::filesystem::remove(folder_, ignored);
}

std::filesystem::path OutputFolder::Stage(const std::string& name) {
  const std::filesystem::path final = folder_ / name;
  std::filesystem::path temporary = folder_ / (name + TemporarySuffix());
  staged_.emplace_back(temporary, final);
  return temporary;
}

std::filesystem::path OutputFolder::StagedPath(const std::string& name) const {
  for (const auto& [temporary, final] : staged_) {
    if (final.filename() == name) return temporary;
  }
  return {};
}

bool OutputFolder::Write(const std::string& name, std::span<const uint8_t> bytes) {
  return WriteAll(Stage(name), bytes, error_);
}

bool OutputFolder::Commit() {
  // What would stop a rename part-way is looked for first, so a folder is not left holding
  // new files beside old ones where it can be helped.
  for (const auto& [temporary, final] : staged_) {
    std::error_code code;
    if (std::filesystem::is_directory(final, code)) {
      error_ = final.string() + ": is a folder";
      return false;
    }
  }
  for (const auto& [temporary, final] : staged_) {
    std::error_code code;
    std::filesystem::rename(temporary, final, code);
    if (code) {
      error_ = final.string() + ": " + code.message();
      return false;
    }
  }
  committed_ = true;
  return true;
}

bool WriteFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error) {
  const std::filesystem::path temporary = path.string() + TemporarySuffix();
  if (!WriteAll(temporary, bytes, error)) {
    error = path.string() + ": " + error.substr(error.rfind(": ") + 2);
    return false;
  }
  std::error_code code;
  std::filesystem::rename(temporary, path, code);
  if (code) {
    std::filesystem::remove(temporary, code);
    error = path.string() + ": " + code.message();
    return false;
  }
  return true;
}

}  // namespace gtia9

#include "gtia9/output_folder.h"

#include "common/files.h"

namespace gtia9 {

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
  std::filesystem::path temporary = gtia::TemporaryBeside(final);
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
  const gtia::Status written = gtia::WriteNewFile(Stage(name), bytes, folder_ / name);
  if (!written) error_ = written.error().Message();
  return written.ok();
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

}  // namespace gtia9

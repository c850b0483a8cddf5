#include "gtia9/output_folder.h"

#include <cstdio>

#include "common/files.h"

namespace gtia9 {

gtia::Result<OutputFolder> OutputFolder::Open(std::filesystem::path folder) {
  std::error_code code;
  const bool created = std::filesystem::create_directories(folder, code);
  if (code) return gtia::Fail(folder.string(), code.message());
  if (!std::filesystem::is_directory(folder, code)) return gtia::Fail(folder.string(), "not a folder");
  return OutputFolder(std::move(folder), created);
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : folder_(std::move(other.folder_)),
      staged_(std::move(other.staged_)),
      committed_(other.committed_),
      created_(other.created_) {
  other.staged_.clear();
  other.committed_ = true;  // the moved-from object owns nothing
}

OutputFolder::~OutputFolder() {
  if (committed_) return;
  std::error_code ignored;
  for (const auto& [temporary, final] : staged_) std::filesystem::remove(temporary, ignored);
  if (created_ && std::filesystem::is_empty(folder_, ignored)) std::filesystem::remove(folder_, ignored);
}

gtia::Status OutputFolder::Write(const std::string& name, std::span<const uint8_t> bytes) {
  const std::filesystem::path final = folder_ / name;
  const std::filesystem::path temporary = gtia::TemporaryBeside(final);
  if (gtia::Status written = gtia::WriteNewFile(temporary, bytes, final); !written) return written;
  staged_.emplace_back(temporary, final);
  return gtia::Success();
}

gtia::Status OutputFolder::Commit() {
  // What would stop a rename part-way is looked for first, so a folder is not left holding
  // new files beside old ones where it can be helped.
  for (const auto& [temporary, final] : staged_) {
    std::error_code code;
    if (std::filesystem::is_directory(final, code)) return gtia::Fail(final.string(), "is a folder");
  }
  for (const auto& [temporary, final] : staged_) {
    std::error_code code;
    std::filesystem::rename(temporary, final, code);
    if (code) return gtia::Fail(final.string(), code.message());
  }
  committed_ = true;
  return gtia::Success();
}

}  // namespace gtia9

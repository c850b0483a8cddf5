// A picture's output folder, written all or nothing: every file goes to a temporary name
// beside its final one, and only when all are written are they renamed into place. A folder
// whose work fails keeps the files it had before, and no temporary file stays behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace gtia9 {

class OutputFolder {
 public:
  // Creates `folder` (and its parents) if need be.
  static gtia::Result<OutputFolder> Open(std::filesystem::path folder);
  OutputFolder(OutputFolder&& other) noexcept;
  OutputFolder& operator=(OutputFolder&&) = delete;
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  // Removes the temporary files of an uncommitted folder, and the folder itself when this made
  // it and it is left empty.
  ~OutputFolder();

  const std::filesystem::path& Path() const { return folder_; }

  // Writes `bytes` as `name`, under a temporary name until Commit; an error names `name` in
  // the folder.
  gtia::Status Write(const std::string& name, std::span<const uint8_t> bytes);
  // Renames every written file into place.
  gtia::Status Commit();

 private:
  OutputFolder(std::filesystem::path folder, bool created) : folder_(std::move(folder)), created_(created) {}

  std::filesystem::path folder_;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> staged_;  // temporary, final
  bool committed_ = false;
  bool created_ = false;  // the folder did not exist before: an uncommitted one is removed if empty
};

}  // namespace gtia9

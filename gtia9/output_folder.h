// A picture's output folder, written all or nothing: every file goes to a temporary name
// beside its final one, and only when all are written are they renamed into place. A folder
// whose work fails keeps the files it had before, and no temporary file stays behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace gtia9 {

class OutputFolder {
 public:
  // Creates `folder` (and its parents) if needed; on failure Ok() is false and Error() says why.
  explicit OutputFolder(std::filesystem::path folder);
  // Removes the temporary files of an uncommitted folder, and the folder itself when this made
  // it and it is left empty.
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::filesystem::path& Path() const { return folder_; }

  // The temporary path under which `name` is to be written; it is renamed to `name` by Commit.
  std::filesystem::path Stage(const std::string& name);
  // The temporary path of a name already staged (empty if it is not).
  std::filesystem::path StagedPath(const std::string& name) const;
  // Writes `bytes` as `name` (staged); false with Error() set on failure.
  bool Write(const std::string& name, std::span<const uint8_t> bytes);
  // Renames every staged file into place; false with Error() set on failure.
  bool Commit();

 private:
  std::filesystem::path folder_;
  std::string error_;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> staged_;  // temporary, final
  bool committed_ = false;
  bool created_ = false;  // the folder did not exist before: an uncommitted one is removed if empty
};

}  // namespace gtia9

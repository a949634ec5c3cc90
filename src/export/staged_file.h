#pragma once
// A file written beside its final name and moved there in one step once complete, so a reader never sees
// half a file and a failed write leaves an older file of that name as it was.
#include <string>

namespace quillet {

class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Removes the staged file unless it was committed.
  ~StagedFile();

  // Creates an empty file of a fresh name in the folder of `target` (with the usual permissions).
  bool Create(const std::string& target, std::string* error);
  const std::string& path() const { return staged_; }
  // Moves the staged file onto the target.
  bool Commit(std::string* error);

 private:
  std::string target_;
  std::string staged_;
};

}  // namespace quillet

#pragma once
// The invoice files the service keeps from uploads, one per digest, in a folder of its own beside its
// database. They are served without a token at "/upload/<md5>.<ofd|pdf>": the digest is what makes the
// address unguessable, and only names of that exact form, for files in that folder, are ever served.
// Safe on any thread.
#include <optional>
#include <string>

namespace quillet::server {

inline constexpr const char* kStoredFilesRoute = "/upload/";

class StoredFiles {
 public:
  // `folder` is created when the first file is stored.
  explicit StoredFiles(std::string folder) : folder_(std::move(folder)) {}

  // Keeps `bytes` (an "ofd" or "pdf" file) under their digest `md5` (lower case, as the caller worked out
  // and checked it), once: a file already there is left as it is. Gives the service path
  // ("/upload/<md5>.<ext>"), or nullopt when the type is not one of the two or the file cannot be written.
  std::optional<std::string> Store(const std::string& bytes, const std::string& md5,
                                   const std::string& extension) const;
  // The local path of a served name, when it is a stored-file name and that file is a regular file of
  // the folder; nullopt otherwise.
  std::optional<std::string> Find(const std::string& name) const;

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

// The folder of stored files for a database file: "<database>.files" beside it.
std::string StoredFilesFolderFor(const std::string& databasePath);

}  // namespace quillet::server

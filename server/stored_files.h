#pragma once
// The invoice files the service keeps from uploads, one per digest, in a folder of its own beside its
// database. They are served without a token at "/upload/<md5>.<ofd|pdf>": the digest is what makes the
// address unguessable, and only names of that exact form, for files in that folder, are ever served.
// Safe on any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quillet::server {

inline constexpr const char* kStoredFilesRoute = "/upload/";

// A file written whole under a name of its own beside its place in the folder, so that it is kept only
// together with what refers to it: Keep() moves it into place; otherwise it is removed when dropped.
class StagedFile {
 public:
  StagedFile(std::string part, std::string path, std::string servicePath);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Moves the file into place (a file already there stays as it is); false when it could not be.
  bool Keep();
  // "/upload/<md5>.<ext>"
  const std::string& servicePath() const { return servicePath_; }

 private:
  std::string part_, path_, servicePath_;
  bool kept_ = false;
};

class StoredFiles {
 public:
  // `folder` is created when the first file is stored.
  explicit StoredFiles(std::string folder) : folder_(std::move(folder)) {}

  // Keeps `bytes` (an "ofd" or "pdf" file) under their digest `md5` (lower case, as the caller worked out
  // and checked it), once: a file already there is left as it is. Gives the service path
  // ("/upload/<md5>.<ext>"), or nullopt when the type is not one of the two or the file cannot be written.
  std::optional<std::string> Store(const std::string& bytes, const std::string& md5,
                                   const std::string& extension) const;
  // Writes `bytes` as Store() does but keeps them only when the staged file is kept. Null when the type
  // is not one of the two or the file cannot be written; *error is then errno (ENOSPC: the disk is full)
  // or 0.
  std::unique_ptr<StagedFile> Stage(const std::string& bytes, const std::string& md5, const std::string& extension,
                                    int* error) const;
  // Writes `bytes` to a new private scratch file of the folder, for a reader that takes a path; the
  // caller removes it. "" with *error set (errno, or 0) when it cannot be written.
  std::string WriteScratchFile(const std::string& bytes, int* error) const;
  // Removes scratch and half-written files, which only a service that ended abruptly leaves behind, when
  // they are at least `olderThanSeconds` old (a folder shared with running instances holds theirs too).
  // Returns how many.
  int RemoveLeftovers(int64_t olderThanSeconds = 0) const;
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

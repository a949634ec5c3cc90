/*
 * Keeps files in one folder under names made from their MD5 and extension, so equal content shares
 * one file. Stage writes new content under a part name and Keep puts it in place; a StagedFile
 * destroyed without a successful Keep deletes its part. Scratch files live in the same folder
 * under their own prefix. RemoveLeftovers clears both temporary kinds, while Find gives out
 * finished files only.
 */
#include "server/stored_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "common/app_paths.h"
#include "common/stored_file_name.h"

namespace quillet::server {
namespace {

// RemoveLeftovers knows temporary files by these two marks alone, so a finished file's name must
// contain neither.
constexpr const char* kScratchPrefix = "scratch-";
constexpr const char* kPartMark = ".part-";

// Writes all of `bytes` to the open file and closes it; errno of the first failure, or 0.
int WriteAndClose(int fd, const std::string& bytes) {
  int error = 0;
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so EIO stands in for it and ends the loop.
      error = n < 0 ? errno : EIO;
      break;
    }
    done += size_t(n);
  }
  // close can report a delayed write error; an earlier error takes precedence.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

StagedFile::StagedFile(std::string part, std::string path, std::string servicePath)
    : part_(std::move(part)), path_(std::move(path)), servicePath_(std::move(servicePath)) {}

StagedFile::~StagedFile() {
  if (!kept_) std::remove(part_.c_str());
}

bool StagedFile::Keep() {
  if (kept_) return true;
  struct stat info {};
  // Another upload of the same file may have put it in place first: the same bytes, so either serves.
  if (lstat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    std::remove(part_.c_str());
    kept_ = true;
    return true;
  }
  // Both names are in one folder, so the rename is atomic and a reader never finds a half-written
  // file under the final name.
  kept_ = std::rename(part_.c_str(), path_.c_str()) == 0;
  return kept_;
}

// Null with *error at 0 means the name was refused; otherwise *error holds the errno.
std::unique_ptr<StagedFile> StoredFiles::Stage(const std::string& bytes, const std::string& md5,
                                               const std::string& extension, int* error) const {
  *error = 0;
  const std::optional<std::string> name = StoredFileName(md5, extension);
  if (!name) return nullptr;
  if (!MakeDirs(folder_)) {
    *error = errno;
    return nullptr;
  }
  const std::string path = folder_ + "/" + *name;
  // Process id and counter keep parts of the same file apart between processes and threads, such
  // as .part-1234-0 and .part-1234-1.
  static std::atomic<unsigned> counter{0};
  const std::string part = path + kPartMark + std::to_string(getpid()) + "-" + std::to_string(counter++);
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  if ((*error = WriteAndClose(fd, bytes)) != 0) {
    std::remove(part.c_str());
    return nullptr;
  }
  return std::make_unique<StagedFile>(part, path, std::string(kStoredFilesRoute) + *name);
}

std::optional<std::string> StoredFiles::Store(const std::string& bytes, const std::string& md5,
                                              const std::string& extension) const {
  const std::optional<std::string> name = StoredFileName(md5, extension);
  if (!name) return std::nullopt;
  // The name stands for the content, so a file already there saves the write.
  if (Find(*name)) return std::string(kStoredFilesRoute) + *name;
  int error = 0;
  std::unique_ptr<StagedFile> staged = Stage(bytes, md5, extension, &error);
  if (!staged || !staged->Keep()) return std::nullopt;
  return staged->servicePath();
}

// Returns the path, or "" with the errno in *error. On success the file stays until the caller or
// RemoveLeftovers deletes it.
std::string StoredFiles::WriteScratchFile(const std::string& bytes, int* error) const {
  *error = 0;
  if (!MakeDirs(folder_)) {
    *error = errno;
    return "";
  }
  // mkostemp replaces the X's in place, so path holds the real name afterwards.
  std::string path = folder_ + "/" + kScratchPrefix + "XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return "";
  }
  if ((*error = WriteAndClose(fd, bytes)) != 0) {
    ::unlink(path.c_str());
    return "";
  }
  return path;
}

int StoredFiles::RemoveLeftovers(int64_t olderThanSeconds) const {
  DIR* dir = opendir(folder_.c_str());
  if (!dir) return 0;
  int removed = 0;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(kScratchPrefix, 0) != 0 && name.find(kPartMark) == std::string::npos) continue;
    const std::string path = folder_ + "/" + name;
    struct stat info {};
    // With 3600, a file changed 3599 seconds ago stays, as it may still be in use. Zero or less
    // skips the age test and takes every temporary file.
    if (olderThanSeconds > 0 && (lstat(path.c_str(), &info) != 0 || now - info.st_mtime < olderThanSeconds)) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

std::optional<std::string> StoredFiles::Find(const std::string& name) const {
  // Exactly "<md5>.<ofd|pdf>" in lower case: no folder part, no other file of the folder.
  const std::optional<std::string> checked = StoredFileNameOf(name);
  if (!checked || *checked != name) return std::nullopt;
  const std::string path = folder_ + "/" + name;
  struct stat info {};
  // lstat: a link placed in the folder is not followed out of it.
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return path;
}

// The folder sits beside the database: data/q.db gives data/q.db.files.
std::string StoredFilesFolderFor(const std::string& databasePath) { return databasePath + ".files"; }

}  // namespace quillet::server

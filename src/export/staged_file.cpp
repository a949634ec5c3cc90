/*
 * Reserves a hidden, uniquely named file in the target's folder, lets the caller fill it through
 * path(), and renames it over the target. Callers run Create, write and close the file, then
 * Commit. A non-empty staged_ means a file still waits to be committed, and the destructor removes
 * it.
 */
#include "export/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillet {
namespace {

std::atomic<unsigned> next_stage{0};

std::string Describe(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + std::strerror(err);
}

}  // namespace

StagedFile::~StagedFile() {
  if (!staged_.empty()) std::remove(staged_.c_str());
}

bool StagedFile::Create(const std::string& target, std::string* error) {
  target_ = target;
  const size_t slash = target.rfind('/');
  // Keeps the slash: "/a/b.csv" splits into "/a/" and "b.csv". Staying in one folder matters
  // because rename cannot cross file systems.
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // O_EXCL with the process id and a counter: no other writer, in this process or another, shares it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate =
        folder + "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(next_stage.fetch_add(1)) + ".part";
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      staged_ = std::move(candidate);
      return true;
    }
    // Only a name already taken is worth another try.
    if (errno != EEXIST) {
      if (error) *error = Describe("无法写入", target, errno);
      return false;
    }
  }
  if (error) *error = Describe("无法写入", target, EEXIST);
  return false;
}

bool StagedFile::Commit(std::string* error) {
  if (staged_.empty()) return false;
  if (std::rename(staged_.c_str(), target_.c_str()) != 0) {
    if (error) *error = Describe("无法保存", target_, errno);
    return false;
  }
  // Leaves the destructor nothing to remove and makes a second Commit return false.
  staged_.clear();
  return true;
}

}  // namespace quillet

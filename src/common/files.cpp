/*
 * Reads whole files and takes paths apart. Size, bytes and digest all open their file through
 * OpenRegular, so they refuse the same things, and the handle it returns closes itself on each way
 * out. Contents are read in 64 KB blocks: ReadFileBytes gathers them in memory, while FileMd5Hex
 * feeds them to the digest and never holds the whole file.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "codecs.h"
#include "log.h"

namespace quillet {
namespace {
// unique_ptr calls its deleter only for a non-null pointer, so fclose never gets null.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Opens a regular file for reading. Devices, pipes and folders are refused, and without blocking on
// them: /dev/zero or a FIFO would otherwise be read (or waited on) for ever.
FilePtr OpenRegular(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The open descriptor is examined, not the path, so the answer holds for the very file that is
  // read even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = ::fdopen(fd, "rb");
  // fdopen takes over the descriptor only when it succeeds; after a failure it must be closed
  // here.
  if (!f) ::close(fd);
  return FilePtr(f);
}
}  // namespace

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), R_OK) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t FileSize(const std::string& path) {
  FilePtr f = OpenRegular(path);
  if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return 0;
  long pos = std::ftell(f.get());
  // ftell gives -1 on failure, which ends up as 0 like an empty file.
  return pos > 0 ? uint64_t(pos) : 0;
}

std::string FileNameOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtensionOf(std::string_view path) {
  std::string name = FileNameOf(path);
  // The last dot counts: "a.tar.gz" gives "gz", and "name." gives an empty text.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::optional<std::string> ReadFileBytes(const std::string& path, uint64_t maxBytes) {
  FilePtr f = OpenRegular(path);
  if (!f) return std::nullopt;
  std::string data;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f.get())) > 0) {
    // Tested before appending, so the data never outgrows the limit; a file of exactly maxBytes
    // still passes.
    if (data.size() + n > maxBytes) return std::nullopt;
    data.append(block, n);
  }
  // fread returns 0 at the end and on an error alike; without this test a partly read file would
  // pass as whole.
  if (std::ferror(f.get())) return std::nullopt;
  return data;
}

std::string FileToBase64(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  return bytes ? Base64Encode(*bytes) : std::string();
}

std::optional<std::string> FileMd5Hex(const std::string& path) {
  FilePtr f = OpenRegular(path);
  if (!f) {
    LogLine("files", "fopen " + path + " failed");
    return std::nullopt;
  }
  Md5Digest md5;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f.get())) > 0) md5.Update(block, n);
  if (std::ferror(f.get())) {
    LogLine("files", "fopen " + path + " failed");
    return std::nullopt;
  }
  return md5.FinishHex();
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  // Folds "." and ".." by text alone, so "a/../b" becomes "b" under the current directory even
  // where "a" is a link.
  return ec ? path : abs.lexically_normal().string();
}

}  // namespace quillet

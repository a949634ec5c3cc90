#include "library/history_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/codecs.h"
#include "common/files.h"
#include "library/folder_import.h"

namespace quillet {
namespace {

// The file's bytes when it is a regular file within the registration bounds. One open for size and
// content; O_NONBLOCK so a fifo given by mistake cannot hang the window.
std::optional<std::string> ReadRegistrable(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > kMinRegisteredSize &&
      uint64_t(st.st_size) < kMaxRegisteredSize) {
    std::string bytes(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    // a file that shrank while read is taken as unreadable
    if (got == bytes.size()) result = std::move(bytes);
  }
  close(fd);
  return result;
}

}  // namespace

bool RegisterFile(const LocalStore& store, const std::string& path) {
  auto bytes = ReadRegistrable(path);
  if (!bytes) return false;
  std::string digest = Md5Hex(*bytes);
  if (store.HasFile(digest)) return false;
  return store.AddFile(digest, AnsiToUtf8(path), ToUpperAscii(ExtensionOf(path)));
}

std::optional<HistoryEntry> HistoryList::AddToHistory(const std::string& path) {
  if (!known_.insert(path).second) return std::nullopt;
  paths_.push_back(path);
  RegisterFile(store_, path);
  return HistoryEntry{"file_" + std::to_string(paths_.size()), FileNameOf(path), path};
}

std::vector<std::string> HistoryList::ImportFolder(
    const std::string& folder,
    const std::function<void(const std::string& path, const std::optional<HistoryEntry>& entry)>& onFile) {
  std::vector<std::string> accepted;
  WalkInvoiceFolder(folder, [&](const std::string& path) {
    accepted.push_back(path);
    auto entry = AddToHistory(path);
    if (onFile) onFile(path, entry);
  });
  return accepted;
}

}  // namespace quillet

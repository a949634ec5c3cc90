#include "library/history_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/codecs.h"
#include "common/files.h"
#include "library/folder_import.h"

namespace quillet {
namespace {

// The digest of the file when it is a regular file within the registration bounds. One open for size
// and content; O_NONBLOCK so a fifo given by mistake cannot hang the window.
std::optional<std::string> RegistrableDigest(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> digest;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > kMinRegisteredSize &&
      uint64_t(st.st_size) < kMaxRegisteredSize) {
    Md5Digest md5;
    bool ok = true;
    uint64_t left = uint64_t(st.st_size);
    unsigned char block[65536];
    while (ok && left > 0) {
      ssize_t n = read(fd, block, size_t(std::min<uint64_t>(left, sizeof block)));
      if (n < 0 && errno == EINTR) continue;
      // a file that shrank while read is taken as unreadable
      ok = n > 0 && md5.Update(block, size_t(n));
      if (ok) left -= uint64_t(n);
    }
    std::string hex = ok ? md5.FinishHex() : std::string();
    if (!hex.empty()) digest = std::move(hex);
  }
  close(fd);
  return digest;
}

}  // namespace

bool RegisterFile(const LocalStore& store, const std::string& path) {
  auto digest = RegistrableDigest(path);
  if (!digest || store.HasFile(*digest)) return false;
  return store.AddFile(*digest, AnsiToUtf8(path), ToUpperAscii(ExtensionOf(path)));
}

std::optional<HistoryEntry> HistoryList::AddToHistory(const std::string& path) {
  if (known_.count(path)) return std::nullopt;
  RegisterFile(store_, path);
  return AddRegistered(path);
}

std::optional<HistoryEntry> HistoryList::AddRegistered(const std::string& path) {
  if (!known_.insert(path).second) return std::nullopt;
  paths_.push_back(path);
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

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
#include "library/held_store_connection.h"

namespace quillet {
namespace {

// The digest of the file when it is a regular file within the registration bounds, else why not. One
// open for size and content; O_NONBLOCK so a fifo given by mistake cannot hang the window.
struct Digest {
  std::string hex;
  Registration failure = Registration::kAdded;
};

Digest RegistrableDigest(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {{}, Registration::kUnreadable};
  Digest digest{{}, Registration::kUnreadable};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    digest.failure = Registration::kUnreadable;
  } else if (uint64_t(st.st_size) <= kMinRegisteredSize) {
    digest.failure = Registration::kTooSmall;
  } else if (uint64_t(st.st_size) >= kMaxRegisteredSize) {
    digest.failure = Registration::kTooLarge;
  } else {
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
    digest.hex = ok ? md5.FinishHex() : std::string();
    if (!digest.hex.empty()) digest.failure = Registration::kAdded;
  }
  close(fd);
  return digest;
}

}  // namespace

Registration RegisterFile(const LocalStore& store, const std::string& path) {
  const Digest digest = RegistrableDigest(path);
  if (digest.failure != Registration::kAdded) return digest.failure;
  // The look-up and the insert share one connection: the thread's held one when a walk holds it, else
  // one opened here for both (opening one per statement was a quarter of a large import's time).
  const HeldStoreConnection held(store.DbPath());
  if (store.HasFile(digest.hex)) return Registration::kKnown;
  if (store.AddFile(digest.hex, AnsiToUtf8(path), ToUpperAscii(ExtensionOf(path)))) return Registration::kAdded;
  // another thread may have added the same content meanwhile
  return store.HasFile(digest.hex) ? Registration::kKnown : Registration::kNotStored;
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
  const HeldStoreConnection held(store_.DbPath());
  WalkInvoiceFolder(folder, [&](const std::string& path) {
    accepted.push_back(path);
    auto entry = AddToHistory(path);
    if (onFile) onFile(path, entry);
  });
  return accepted;
}

}  // namespace quillet

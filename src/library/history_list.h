#pragma once
// The logic of the main window's history list: the invoice files opened in this run, in order, each
// registered in the local library when it qualifies. The window builds one entry per HistoryEntry.
// No Qt; meant for the UI thread (not synchronised).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "library/local_store.h"

namespace quillet {

// What the window needs for one list entry.
struct HistoryEntry {
  std::string name;  // "file_N": N = number of paths after this one was added (file_1 first)
  std::string text;  // the file name
  std::string path;  // the full path, shown as the tooltip and opened on click
};

// Files registered in the library are larger than 1 KiB and smaller than 400 KiB (bounds exclusive).
inline constexpr uint64_t kMinRegisteredSize = 1024;
inline constexpr uint64_t kMaxRegisteredSize = 409600;

class HistoryList {
 public:
  HistoryList() = default;
  explicit HistoryList(LocalStore store) : store_(std::move(store)) {}

  // Adds the path and registers the file (digest not yet known, size in bounds). A path already listed
  // (exact text) changes nothing and gives nullopt; other spellings of one file are separate entries.
  std::optional<HistoryEntry> AddToHistory(const std::string& path);
  // The same for a file whose registration was already done (the folder import registers on its worker).
  std::optional<HistoryEntry> AddRegistered(const std::string& path);

  // Adds every OFD and PDF file below the folder (see WalkInvoiceFolder), calling `onFile` after each
  // with the path and its new entry (nullopt when already listed), so the window can make each one
  // current. Returns the accepted paths in order.
  std::vector<std::string> ImportFolder(
      const std::string& folder,
      const std::function<void(const std::string& path, const std::optional<HistoryEntry>& entry)>& onFile = {});

  const std::vector<std::string>& Paths() const { return paths_; }
  const LocalStore& Store() const { return store_; }

 private:
  LocalStore store_;
  std::vector<std::string> paths_;
  std::unordered_set<std::string> known_;
};

// What registering a file did: whether it is in the library now, and why not.
enum class Registration {
  kAdded,       // a new row
  kKnown,       // a file of the same content is in the library already
  kTooSmall,    // kMinRegisteredSize or less
  kTooLarge,    // kMaxRegisteredSize or more
  kUnreadable,  // not a regular file, or reading it failed
  kNotStored,   // the library refused the row
};
inline bool InLibrary(Registration r) { return r == Registration::kAdded || r == Registration::kKnown; }

// Registers the file in the store unless its size is out of bounds, it cannot be read, or its digest is
// known already.
Registration RegisterFile(const LocalStore& store, const std::string& path);

}  // namespace quillet

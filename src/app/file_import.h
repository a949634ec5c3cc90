#pragma once
// One file of a folder import: does it open (never asking for a password), and does the library take
// it. The plain folder import and the one-step folder verification both go through here, so a file left
// out is named with the same reason by either. No Qt; any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/history_list.h"
#include "library/local_store.h"

namespace quillet {

struct ImportFailure {
  std::string path;
  std::string reason;
};

struct FileImport {
  bool opened = false;   // the file opens as a document
  std::string reason;    // why it is not in the library; empty when it is (added, or its content was there)
  bool changed = false;  // in the library, and its signatures say it was changed after signing
};

FileImport ImportFile(const LocalStore& store, const std::string& path);

// One line per failure: name, reason and folder; after `limit` lines a last line "…… 等 N 个" (N: all of
// them).
std::string ImportFailureList(const std::vector<ImportFailure>& failures, size_t limit = SIZE_MAX);

// Why a file that opens is not in the library; empty for a registration that put it there.
std::string RegistrationReason(Registration registration);

}  // namespace quillet

/*
 * Takes one file through probe, registration and signature check, and puts a failure of the first
 * two into words for the user. Each step runs only if the one before it succeeded. Registration
 * must come before the check, because a verdict is recorded only for a digest the library already
 * holds.
 */
#include "app/file_import.h"

#include "app/document_probe.h"
#include "app/file_signatures.h"
#include "common/files.h"
#include "library/held_store_connection.h"

namespace quillet {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string ImportFailureList(const std::vector<ImportFailure>& failures, size_t limit) {
  std::string text;
  for (size_t i = 0; i < failures.size(); ++i) {
    // With limit 2 and 5 failures, two lines are followed by one giving the full count, 5; exactly
    // 2 failures get no such line.
    if (i == limit) return text + "…… 等 " + std::to_string(failures.size()) + " 个\n";
    text += FileNameOf(failures[i].path) + "：" + failures[i].reason + "（" + FolderOf(failures[i].path) + "）\n";
  }
  return text;
}

std::string RegistrationReason(Registration r) {
  switch (r) {
    case Registration::kAdded:
    case Registration::kKnown:
      break;
    case Registration::kTooSmall:
      return "文件太小（不超过 1 KB），不存入发票库";
    case Registration::kTooLarge:
      return "文件太大（400 KB 及以上），不存入发票库";
    case Registration::kUnreadable:
      return "文件读取失败";
    case Registration::kNotStored:
      return "发票库写入失败";
  }
  return {};
}

FileImport ImportFile(const LocalStore& store, const std::string& path) {
  FileImport result;
  const OpenFailure failure = ProbeDocument(path).failure;
  if (failure != OpenFailure::kNone) {
    result.reason = OpenFailureReason(failure);
    return result;
  }
  result.opened = true;
  // registering and keeping the signature verdict share one connection to the library
  const HeldStoreConnection held(store.DbPath());
  result.reason = RegistrationReason(RegisterFile(store, path));
  // An empty reason covers kKnown as well as kAdded, so importing a file again also checks its
  // signatures again.
  if (result.reason.empty()) {
    // Only the verdict is kept and counted here: no trusted roots are read for each file.
    const std::optional<SignaturesResult> signatures = CheckAndRecordSignatures(store, path, TrustRoots());
    // A file that could not be read for the check counts as not changed.
    result.changed = signatures && signatures->verdict == SignatureVerdict::kChanged;
  }
  return result;
}

}  // namespace quillet

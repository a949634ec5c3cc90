#pragma once
// "Import a folder" as a job for the window's job runner: the worker walks the folder, checks that each
// OFD and PDF file opens (never asking for a password) and registers it in the library with its signature
// verdict, handing on the files that open a batch at a time so the window lists them as they come; the
// window ends with one summary of what entered the library, what did not and why, and what a stop left
// unprocessed. No Qt; any thread.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/file_import.h"
#include "library/local_store.h"

namespace quillet {

// What an import did. total = imported + failures + Unprocessed().
struct ImportResult {
  bool stopped = false;
  int total = 0;                        // invoice files found below the folder
  int imported = 0;                     // files now in the library (added, or of a content it held already)
  int changed = 0;                      // of those, files whose signature shows a change after signing
  std::vector<ImportFailure> failures;  // files that did not enter the library, in name order
  int Unprocessed() const { return total - imported - int(failures.size()); }
};

// The overlay's text while an import runs.
inline constexpr const char* kImportingText = "正在导入发票…";
// Files checked between two reports: enough to keep the event queue short for 10,000 files.
inline constexpr int kImportBatch = 25;

struct ImportReports {
  // n of total files checked; after the walk and after every batch.
  std::function<void(int n, int total)> progress;
  // The batch's files that open, in name order (natural_order.h), whether or not the library took them.
  std::function<void(std::vector<std::string> opened)> opened;
};

// Imports the files below `folder`. Once `stop` is set no further file is taken: every file registered
// so far stays in the library, and the rest count as unprocessed.
ImportResult ImportFolderFiles(const std::string& folder, const LocalStore& store, const std::atomic<bool>* stop,
                               const ImportReports& reports);

// The summary's first lines: how the import ended, then "共 N 个文件: 已导入 I 张, 未导入 F 个, 未处理 P 个",
// then ChangedFilesLine when files were changed after signing.
std::string ImportSummary(const ImportResult& result);

}  // namespace quillet

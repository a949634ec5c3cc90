/*
 * Imports the files below a folder one after another in natural name order, on the calling thread,
 * and tallies each into an ImportResult. Paths that open collect in a local batch, which the
 * `report` lambda hands on just ahead of the progress count. ImportSummary later turns the
 * finished result into text.
 */
#include "app/folder_import_job.h"

#include <utility>

#include "app/file_signatures.h"
#include "app/natural_order.h"
#include "library/folder_import.h"

namespace quillet {

ImportResult ImportFolderFiles(const std::string& folder, const LocalStore& store, const std::atomic<bool>* stop,
                               const ImportReports& reports) {
  ImportResult result;
  // By name, so the file shown at the end (the first) is the one a person looks for first.
  std::vector<std::string> paths = ListInvoiceFiles(folder);
  SortNaturally(paths);
  result.total = int(paths.size());
  int checked = 0;
  std::vector<std::string> opened;
  const auto report = [&] {
    if (reports.opened && !opened.empty()) reports.opened(std::move(opened));
    // Leaves a known empty vector after the move, and drops the batch when there is no callback to
    // take it.
    opened.clear();
    if (reports.progress) reports.progress(checked, result.total);
  };
  report();
  for (const std::string& path : paths) {
    if (stop && stop->load()) {
      result.stopped = true;
      break;
    }
    FileImport file = ImportFile(store, path);
    if (file.opened) opened.push_back(path);
    if (file.reason.empty())
      ++result.imported;
    else
      result.failures.push_back({path, std::move(file.reason)});
    if (file.changed) ++result.changed;
    // With 60 files the counts reported are 0, 25, 50 and, from the call after the loop, 60.
    if (++checked % kImportBatch == 0) report();
  }
  // Reached after a stop too, so the last partial batch is not lost.
  report();
  return result;
}

std::string ImportSummary(const ImportResult& result) {
  return std::string(result.stopped ? "发票导入已停止" : "发票导入完成") + "\n共 " + std::to_string(result.total) +
         " 个文件: 已导入 " + std::to_string(result.imported) + " 张, 未导入 " +
         std::to_string(result.failures.size()) + " 个, 未处理 " + std::to_string(result.Unprocessed()) + " 个" +
         (result.changed > 0 ? "\n" + ChangedFilesLine(result.changed) : std::string());
}

}  // namespace quillet

#pragma once
// "查验文件夹": a folder imported into the library and every invoice in it verified, as one job. The
// import registers each file as the plain folder import does (file_import.h), on a thread of its own that
// runs ahead of the uploads; the verification is the library's extraction job in its verifying form
// (library_extraction.h), so a stop keeps its promise: no file is taken after it, every upload begun is
// awaited and recorded, and the files imported but not verified stay pending in the library (the import
// ends at the stop too; files it had not reached are not in the library).
//
// A file is not uploaded when the library knows it was verified already: its content was verified
// before, or another file of the same invoice (kind, code and number) was. Such files, the second copy of
// a content met twice in the folder, and a file the service verified that proves to be another copy of an
// invoice verified before it, count as copies ("重复"). No Qt; runs on a worker.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/file_import.h"
#include "invoice/library_extraction.h"
#include "library/local_store.h"
#include "service/service_addresses.h"

namespace quillet {

struct FolderCheckResult {
  ExtractionEnd end = ExtractionEnd::kDone;  // kStopped after a stop in either part
  std::string startedAt;                     // "YYYY-MM-DD HH:MM:SS" when the job began
  int total = 0;                             // OFD and PDF files found below the folder
  std::vector<std::string> opened;           // files that open, in walk order
  std::vector<std::string> agreed;           // 查验无误
  std::vector<ImportFailure> disagreed;      // 查验异常, with how
  std::vector<std::string> notFound;         // 查无此票
  std::vector<ImportFailure> copies;         // 重复, with what they copy
  std::vector<ImportFailure> notInvoices;    // 不是发票: not imported, or no invoice to the service
  int changed = 0;                           // imported files whose signatures say they were changed
  // The rest: not reached after a stop or an answer that ended the job.
  int Unprocessed() const;
};

// Called before each upload: the file's 1-based place among the files found, their count, and a line to
// show.
using FolderCheckProgress = std::function<void(int n, int total, const std::string& text)>;

FolderCheckResult CheckFolder(const std::string& folder, const LocalStore& store, const ServiceAddresses& addresses,
                              const std::string& token, const std::atomic<bool>* stop,
                              const FolderCheckProgress& progress);

// How the job ended, then "共 N 个文件: 查验无误 A 张, 查验异常 B 张, 查无此票 C 张, 重复 D 张, 不是发票 E 个,
// 未处理 P 个".
std::string FolderCheckSummary(const FolderCheckResult& result);
// The 查验异常, 重复 and 不是发票 files, each under its heading with its reason, at most `limit` lines
// a heading (then "…… 等 N 个").
std::string FolderCheckReasons(const FolderCheckResult& result, size_t limit = SIZE_MAX);

}  // namespace quillet

#include "app/folder_check.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "app/file_signatures.h"
#include "app/natural_order.h"
#include "common/codecs.h"
#include "common/dates.h"
#include "common/files.h"
#include "library/folder_import.h"
#include "library/invoice_index.h"

namespace quillet {
namespace {

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

std::string CopyReason(const std::string& earlierPath) {
  return "与 " + FileNameOf(earlierPath) + " 是同一张发票，已查验过";
}

// The library's row of the content points at a file that still holds it; a row whose file moved or
// changed is pointed at this copy, so the verification reads the file the user chose.
void KeepReadable(const LocalStore& store, const std::string& md5, const std::string& path) {
  const std::optional<FpRecord> row = store.FindFile(md5);
  const std::string utf8 = AnsiToUtf8(path);
  if (!row || row->path == utf8) return;
  if (FileMd5Hex(Utf8ToAnsi(row->path)) != md5) store.SetPath(md5, utf8);
}

}  // namespace

int FolderCheckResult::Unprocessed() const {
  return total - int(agreed.size() + disagreed.size() + notFound.size() + copies.size() + notInvoices.size());
}

namespace {

// A file the import hands to the verification: its digest, path and place in the walk.
struct ToVerify {
  std::string md5;
  std::string path;
  int position = 0;  // 1-based
};

// The import's files for the verification, as they come: the import runs ahead on a thread of its own
// while the uploads are on their way, so the job goes at the uploads' pace.
class ImportFeed {
 public:
  void Push(ToVerify item) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(std::move(item));
    }
    changed_.notify_one();
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    changed_.notify_one();
  }
  // The next file, waited for; nullopt once the import has ended and every file was taken.
  std::optional<ToVerify> Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    ToVerify item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ToVerify> items_;
  bool closed_ = false;
};

// Imports the files in walk order; those to verify go to the feed, the others into the result. Ends
// early once the stop flag is set; true when it did.
bool ImportFiles(const std::vector<std::string>& paths, const LocalStore& store, const std::atomic<bool>* stop,
                 FolderCheckResult& result, ImportFeed& feed) {
  const InvoiceIndex index(store);
  std::unordered_map<std::string, std::string> pathOf;  // digest → the first file of it in the folder
  for (size_t i = 0; i < paths.size(); ++i) {
    if (Stopped(stop)) return true;
    const std::string& path = paths[i];
    FileImport file = ImportFile(store, path);
    if (file.opened) result.opened.push_back(path);
    if (file.changed) ++result.changed;
    if (!file.reason.empty()) {
      result.notInvoices.push_back({path, std::move(file.reason)});
      continue;
    }
    const std::optional<std::string> md5 = FileMd5Hex(path);
    if (!md5) {
      result.notInvoices.push_back({path, "文件读取失败"});
      continue;
    }
    if (auto first = pathOf.find(*md5); first != pathOf.end()) {
      result.copies.push_back({path, "与 " + FileNameOf(first->second) + " 内容相同"});
      continue;
    }
    pathOf.emplace(*md5, path);
    // What the library knows already: a content verified before, or one of an invoice verified before.
    if (const std::optional<ExtractedInvoice> known = index.Find(*md5)) {
      if (known->checkState != 0) {
        result.copies.push_back({path, "已查验过"});
        continue;
      }
      if (const std::optional<FpRecord> earlier = index.VerifiedCopyOf(*known)) {
        result.copies.push_back({path, CopyReason(earlier->path)});
        continue;
      }
    }
    KeepReadable(store, *md5, path);
    feed.Push({*md5, path, int(i + 1)});
  }
  return false;
}

}  // namespace

FolderCheckResult CheckFolder(const std::string& folder, const LocalStore& store, const ServiceAddresses& addresses,
                              const std::string& token, const std::atomic<bool>* stop,
                              const FolderCheckProgress& progress) {
  FolderCheckResult result;
  result.startedAt = NowText();
  std::vector<std::string> paths = ListInvoiceFiles(folder);
  SortNaturally(paths);  // listed in the order the import lists them
  result.total = int(paths.size());
  // The import thread alone writes `imported` until it is joined.
  FolderCheckResult imported;
  ImportFeed feed;
  bool importStopped = false;
  std::thread importer([&] {
    importStopped = ImportFiles(paths, store, stop, imported, feed);
    feed.Close();
  });
  std::unordered_map<std::string, ToVerify> taken;  // digest → its file, on the job's side
  const LibraryExtraction job =
      LibraryExtraction::Verifying(store, addresses.fpExtractcheck, addresses.fpInfo, token, stop);
  const ExtractionResult verified = job.VerifyEach(
      [&]() -> std::optional<std::string> {
        std::optional<ToVerify> item = feed.Take();
        if (!item) return std::nullopt;
        const std::string md5 = item->md5;
        taken[md5] = std::move(*item);
        return md5;
      },
      result.total,
      [&](int, int, const FpRecord& row) {
        if (!progress) return;
        const ToVerify& item = taken[row.md5];
        progress(item.position, result.total,
                 "正在查验第 " + std::to_string(item.position) + "/" + std::to_string(result.total) + " 个文件：" +
                     FileNameOf(item.path));
      });
  // A job ended by the service (no answer, no quota, login expired) lets the import finish: its files wait
  // in the library for the next job. A stop ends the import too.
  feed.Close();
  importer.join();
  result.opened = std::move(imported.opened);
  result.notInvoices = std::move(imported.notInvoices);
  result.copies = std::move(imported.copies);
  result.end = verified.end;
  if (importStopped && result.end == ExtractionEnd::kDone) result.end = ExtractionEnd::kStopped;
  for (const FileCheck& check : verified.checks) {
    const auto at = taken.find(check.md5);
    const std::string path = at == taken.end() ? check.path : at->second.path;
    switch (check.verdict) {
      case FileCheck::Verdict::kAgrees:
        result.agreed.push_back(path);
        break;
      case FileCheck::Verdict::kDisagrees:
        result.disagreed.push_back({path, check.message.empty() ? "查验异常" : check.message});
        break;
      case FileCheck::Verdict::kUnknown:
        result.disagreed.push_back({path, "服务器的答复无法读取"});
        break;
      case FileCheck::Verdict::kNotFound:
        result.notFound.push_back(path);
        break;
      case FileCheck::Verdict::kCopy:
        result.copies.push_back({path, CopyReason(check.copyOf)});
        break;
      case FileCheck::Verdict::kRefused:
        result.notInvoices.push_back({path, check.message.empty() ? "文件解析出错" : check.message});
        break;
      case FileCheck::Verdict::kMissing:
        result.notInvoices.push_back({path, "文件已移走或已改变，未上传查验"});
        break;
    }
  }
  return result;
}

std::string FolderCheckSummary(const FolderCheckResult& r) {
  std::string head;
  switch (r.end) {
    case ExtractionEnd::kDone:
      head = "文件夹查验完成";
      break;
    case ExtractionEnd::kStopped:
      head = "文件夹查验已停止";
      break;
    case ExtractionEnd::kNoAnswer:
      head = "发票查验服务器异常！请稍后再试";
      break;
    case ExtractionEnd::kQuotaUsedUp:
      head = "查验次数不足，请充值后使用！";
      break;
    case ExtractionEnd::kLoginExpired:
      head = "登录已失效，请重新登录后再查验";
      break;
  }
  const auto n = [](size_t count) { return std::to_string(count); };
  return head + "\n共 " + n(r.total) + " 个文件: 查验无误 " + n(r.agreed.size()) + " 张, 查验异常 " +
         n(r.disagreed.size()) + " 张, 查无此票 " + n(r.notFound.size()) + " 张, 重复 " + n(r.copies.size()) +
         " 张, 不是发票 " + n(r.notInvoices.size()) + " 个, 未处理 " + std::to_string(r.Unprocessed()) + " 个" +
         (r.changed > 0 ? "\n" + ChangedFilesLine(r.changed) : std::string());
}

std::string FolderCheckReasons(const FolderCheckResult& r, size_t limit) {
  std::vector<ImportFailure> notFound;
  for (const std::string& path : r.notFound) notFound.push_back({path, "查无此票"});
  std::string text;
  const auto part = [&](const char* heading, const std::vector<ImportFailure>& files) {
    if (files.empty()) return;
    text += (text.empty() ? "" : "\n") + std::string(heading) + "\n" + ImportFailureList(files, limit);
  };
  part("查验异常:", r.disagreed);
  part("查无此票:", notFound);
  part("重复:", r.copies);
  part("不是发票:", r.notInvoices);
  return text;
}

}  // namespace quillet

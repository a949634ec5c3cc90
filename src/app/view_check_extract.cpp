/*
 * Runs invoice data extraction as a background job over the library list. Both buttons lead to
 * Start, which gives Jobs() a worker lambda and a completion callback. The worker builds a
 * LibraryExtraction and reports its progress; its ExtractionResult goes to Finished, which reloads
 * the list and then shows a box whose text EndText builds from Counts.
 */
#include "app/view_check_extract.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "library/local_store.h"
#include "service/session.h"
#include "ui/busy_overlay.h"
#include "ui/message_box.h"
#include "ui/row_table.h"

namespace quillet {
namespace {

std::string ProgressText(int current, int total) {
  return "总共提取" + std::to_string(total) + "张发票,当前处理第" + std::to_string(current) + "张";
}

}  // namespace

ViewCheckExtract::ViewCheckExtract(ServiceAddresses addresses, QWidget* owner)
    : LibraryWindow(true, owner), addresses_(std::move(addresses)) {}

void ViewCheckExtract::OnCreate() {
  // Start tests overlay_ for null because it is unset until this runs.
  overlay_ = new ui::BusyOverlay(this);
  Jobs().SetOverlay(overlay_);
  OnClick("bt_checkextract", [this] { ExtractTicked(); });
  OnClick("bt_extract", [this] { ExtractPending(); });
  LibraryWindow::OnCreate();
}

// The whole text must match, so an unknown choice gives -1, which sets no state.
int ViewCheckExtract::LoadStateFilter(const QString& choice) const {
  if (choice == QStringLiteral("未提取")) return 0;
  if (choice == QStringLiteral("提取成功")) return 1;
  if (choice == QStringLiteral("提取失败")) return 2;
  return -1;
}

bool ViewCheckExtract::ExtractTicked() {
  std::vector<std::string> digests;
  for (const LibraryRow& row : Table().CheckedRows()) digests.push_back(row.entry.file.md5);
  if (digests.empty()) {
    ui::ShowMessage(this, QString::fromUtf8(kNoneTicked), QString::fromUtf8(ui::kTitleColon), ui::MessageIcon::kError);
    return false;
  }
  return Start(std::move(digests), false);
}

bool ViewCheckExtract::ExtractPending() { return Start({}, true); }

// `digests` counts only when `pending` is false; a pending job passes it empty and
// LibraryExtraction finds the files itself.
bool ViewCheckExtract::Start(std::vector<std::string> digests, bool pending) {
  if (Jobs().Running() > 0) return false;  // one job at a time
  // Taken before the lambda's capture moves `digests` away, since the progress bar below still
  // needs the number.
  const int count = int(digests.size());
  // A local copy, so the worker lambda captures no `this`.
  const std::string url = addresses_.fpExtract;
  Jobs().StartStoppable<ExtractionResult>(
      CurrentSession().token,
      [digests = std::move(digests), pending, url](ui::JobContext& job) {
        const LibraryExtraction extraction(LocalStore(), url, job.Token(), job.StopFlag());
        auto progress = [&job](int current, int total) { job.Progress(current, total, ProgressText(current, total)); };
        return pending ? extraction.ExtractPending(progress) : extraction.ExtractSelected(digests, progress);
      },
      [this](ExtractionResult result) { Finished(result); });
  if (overlay_) {
    if (QProgressBar* bar = overlay_->progress()) {
      // The total of a pending job is not known yet, and a range of 0 to 0 makes Qt draw a busy
      // bar. With three ticked files the bar starts at 1 of 3.
      bar->setMaximum(pending ? 0 : count);
      bar->setValue(pending ? 0 : 1);
    }
    if (QLabel* text = overlay_->text())
      text->setText(QString::fromUtf8(pending ? "正在读取未提取的发票…" : ProgressText(1, count).c_str()));
  }
  return true;
}

// With total 10, extracted 6, failed 1 and missing 1, this gives 6 succeeded, 2 failed and 2
// untouched. The clamp keeps the last count from going negative.
ExtractionCounts ViewCheckExtract::Counts(const ExtractionResult& r) {
  ExtractionCounts c;
  c.total = r.total;
  c.succeeded = r.extracted;
  // A file that has gone or cannot be read was taken and did not give its data: it failed.
  c.failed = r.failed + r.missing;
  // The rest kept their state: never taken, or taken without an answer that says anything of the file.
  c.untouched = std::max(0, c.total - c.succeeded - c.failed);
  return c;
}

QString ViewCheckExtract::EndText(const ExtractionResult& r) {
  QString head;
  switch (r.end) {
    case ExtractionEnd::kDone:
      head = QStringLiteral("发票信息提取完成");
      break;
    case ExtractionEnd::kStopped:
      head = QStringLiteral("发票信息提取已停止");
      break;
    case ExtractionEnd::kNoAnswer:
      head = QStringLiteral("发票解析服务器异常！请稍后再试");
      break;
    case ExtractionEnd::kQuotaUsedUp:
      head = QStringLiteral("用户余额不足请充值后使用！");
      break;
    case ExtractionEnd::kLoginExpired:
      head = QStringLiteral("登录已失效，请重新登录后再提取");
      break;
  }
  const ExtractionCounts c = Counts(r);
  // The counts follow every kind of ending, since a job that broke off may have finished some
  // files.
  return head + QStringLiteral("\n共 %1 张: 成功 %2 张, 失败 %3 张, 未处理 %4 张")
                    .arg(c.total)
                    .arg(c.succeeded)
                    .arg(c.failed)
                    .arg(c.untouched);
}

void ViewCheckExtract::Finished(const ExtractionResult& result) {
  // Whatever ended the job, the files it finished are recorded: the list shows them.
  Load(1);
  // A stop is the user's own choice, so it gets the information icon like a full run; the other
  // endings show as errors.
  const bool done = result.end == ExtractionEnd::kDone || result.end == ExtractionEnd::kStopped;
  ui::ShowMessage(this, EndText(result), QString::fromUtf8(ui::kTitleColon),
                  done ? ui::MessageIcon::kInformation : ui::MessageIcon::kError);
}

}  // namespace quillet

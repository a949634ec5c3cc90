#include "app/folder_import_job.h"

#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "app/file_signatures.h"
#include "app/natural_order.h"
#include "common/files.h"
#include "library/folder_import.h"
#include "ui/mailbox.h"

namespace quillet {
namespace {

enum MailCode { kTotal = 1, kFiles, kDone };

// Files checked between two reports: enough to keep the event queue short for 10,000 files.
constexpr size_t kBatch = 25;

struct Batch {
  std::vector<std::string> opened;
  int imported = 0;
  int changed = 0;
  std::vector<ImportFailure> failures;
  int checked = 0;
};

}  // namespace

FolderImportJob::FolderImportJob(QWidget* owner, const std::string& folder, LocalStore store, Callbacks callbacks)
    : QObject(owner), callbacks_(std::move(callbacks)), mailbox_(ui::Mailbox::Create(this)) {
  showTimer_ = new QTimer(this);
  showTimer_->setSingleShot(true);
  connect(showTimer_, &QTimer::timeout, this, [this] { ShowProgress(); });
  showTimer_->start(kShowAfterMs);
  worker_ = std::thread(&FolderImportJob::Work, this, folder, std::move(store));
}

FolderImportJob::~FolderImportJob() {
  cancel_ = true;
  mailbox_->Close();
  if (worker_.joinable()) worker_.join();
  delete progress_.data();
}

void FolderImportJob::Stop() {
  cancel_ = true;
  // The worker ends within a file; a dialog left up could be shown again by its own timer.
  CloseProgress();
}

void FolderImportJob::ShowProgress() {
  auto* owner = qobject_cast<QWidget*>(parent());
  if (!running_ || cancel_ || progress_ || !owner) return;
  progress_ = new QProgressDialog(QString::fromUtf8("正在导入发票…"), QString::fromUtf8("停止"), 0, 0, owner);
  bar_ = new QProgressBar;
  progress_->setBar(bar_);  // the dialog owns it
  progress_->setWindowTitle(QStringLiteral("Quillet"));
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  bar_->setMaximum(result_.total);
  bar_->setValue(checked_);
  // The button and the dialog's ✕ cancel it; Escape may reach QDialog::reject instead.
  connect(progress_, &QProgressDialog::canceled, this, [this] { Stop(); });
  connect(progress_, &QDialog::rejected, this, [this] { Stop(); });
  progress_->show();
}

void FolderImportJob::CloseProgress() {
  showTimer_->stop();
  if (!progress_) return;
  // reset() also stops the dialog's own timer, which would show it again after the summary.
  progress_->reset();
  progress_->hide();
  progress_->deleteLater();
  progress_ = nullptr;
  bar_ = nullptr;
}

void FolderImportJob::Work(const std::string& folder, LocalStore store) {
  // By name, so the file shown at the end (the first) is the one a person looks for first.
  std::vector<std::string> paths = ListInvoiceFiles(folder);
  SortNaturally(paths);
  mailbox_->Post(kTotal, std::make_unique<ui::PayloadOf<int>>(int(paths.size())));
  auto batch = std::make_unique<ui::PayloadOf<Batch>>(Batch{});
  bool stopped = false;
  for (const std::string& path : paths) {
    if (cancel_) {
      stopped = true;
      break;
    }
    Batch& b = batch->value;
    FileImport file = ImportFile(store, path);
    if (file.opened) b.opened.push_back(path);
    if (file.reason.empty())
      ++b.imported;
    else
      b.failures.push_back({path, std::move(file.reason)});
    if (file.changed) ++b.changed;
    if (++b.checked == int(kBatch)) {
      mailbox_->Post(kFiles, std::move(batch));
      batch = std::make_unique<ui::PayloadOf<Batch>>(Batch{});
    }
  }
  mailbox_->Post(kFiles, std::move(batch));
  mailbox_->Post(kDone, std::make_unique<ui::PayloadOf<bool>>(stopped));
}

bool FolderImportJob::event(QEvent* event) {
  if (event->type() != ui::MailEvent::EventType()) return QObject::event(event);
  auto* mail = static_cast<ui::MailEvent*>(event);
  std::unique_ptr<ui::Payload> payload = mail->TakePayload();
  switch (mail->code()) {
    case kTotal:
      result_.total = static_cast<ui::PayloadOf<int>*>(payload.get())->value;
      if (bar_) bar_->setMaximum(result_.total);
      break;
    case kFiles: {
      Batch& batch = static_cast<ui::PayloadOf<Batch>*>(payload.get())->value;
      for (const std::string& path : batch.opened) {
        if (callbacks_.opened) callbacks_.opened(path);
      }
      result_.imported += batch.imported;
      result_.changed += batch.changed;
      for (ImportFailure& failure : batch.failures) result_.failures.push_back(std::move(failure));
      checked_ += batch.checked;
      if (bar_) bar_->setValue(checked_);
      break;
    }
    case kDone:
      running_ = false;
      result_.stopped = static_cast<ui::PayloadOf<bool>*>(payload.get())->value;
      CloseProgress();
      if (worker_.joinable()) worker_.join();
      if (callbacks_.finished) callbacks_.finished(result_);
      break;
  }
  return true;
}

std::string ImportSummary(const ImportResult& result) {
  return std::string(result.stopped ? "发票导入已停止" : "发票导入完成") + "\n共 " + std::to_string(result.total) +
         " 个文件: 已导入 " + std::to_string(result.imported) + " 张, 未导入 " +
         std::to_string(result.failures.size()) + " 个, 未处理 " + std::to_string(result.Unprocessed()) + " 个" +
         (result.changed > 0 ? "\n" + ChangedFilesLine(result.changed) : std::string());
}

}  // namespace quillet

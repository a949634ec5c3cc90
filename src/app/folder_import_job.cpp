#include "app/folder_import_job.h"

#include <QProgressDialog>
#include <QWidget>
#include <utility>

#include "app/document_probe.h"
#include "common/files.h"
#include "library/folder_import.h"
#include "library/history_list.h"
#include "ui/mailbox.h"

namespace quillet {
namespace {

enum MailCode { kTotal = 1, kFiles, kDone };

// Files checked between two reports: enough to keep the event queue short for 10,000 files.
constexpr size_t kBatch = 25;

struct Batch {
  std::vector<std::string> accepted;
  std::vector<ImportFailure> failures;
  int checked = 0;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

FolderImportJob::FolderImportJob(QWidget* owner, const std::string& folder, LocalStore store, Callbacks callbacks)
    : QObject(owner), callbacks_(std::move(callbacks)), mailbox_(ui::Mailbox::Create(this)) {
  progress_ = new QProgressDialog(QString::fromUtf8("正在导入发票…"), QString::fromUtf8("停止"), 0, 0, owner);
  progress_->setWindowTitle(QStringLiteral("Quillet"));
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setMinimumDuration(500);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  connect(progress_, &QProgressDialog::canceled, this, [this] { cancel_ = true; });
  worker_ = std::thread(&FolderImportJob::Work, this, folder, std::move(store));
}

FolderImportJob::~FolderImportJob() {
  cancel_ = true;
  mailbox_->Close();
  if (worker_.joinable()) worker_.join();
  delete progress_;
}

void FolderImportJob::Work(const std::string& folder, LocalStore store) {
  const std::vector<std::string> paths = ListInvoiceFiles(folder);
  mailbox_->Post(kTotal, std::make_unique<ui::PayloadOf<int>>(int(paths.size())));
  auto batch = std::make_unique<ui::PayloadOf<Batch>>(Batch{});
  for (const std::string& path : paths) {
    if (cancel_) break;
    const OpenFailure failure = ProbeDocument(path).failure;
    if (failure == OpenFailure::kNone) {
      RegisterFile(store, path);
      batch->value.accepted.push_back(path);
    } else {
      batch->value.failures.push_back({path, OpenFailureReason(failure)});
    }
    if (++batch->value.checked == int(kBatch)) {
      mailbox_->Post(kFiles, std::move(batch));
      batch = std::make_unique<ui::PayloadOf<Batch>>(Batch{});
    }
  }
  mailbox_->Post(kFiles, std::move(batch));
  mailbox_->Post(kDone);
}

bool FolderImportJob::event(QEvent* event) {
  if (event->type() != ui::MailEvent::EventType()) return QObject::event(event);
  auto* mail = static_cast<ui::MailEvent*>(event);
  std::unique_ptr<ui::Payload> payload = mail->TakePayload();
  switch (mail->code()) {
    case kTotal:
      progress_->setMaximum(static_cast<ui::PayloadOf<int>*>(payload.get())->value);
      break;
    case kFiles: {
      Batch& batch = static_cast<ui::PayloadOf<Batch>*>(payload.get())->value;
      for (const std::string& path : batch.accepted) {
        ++imported_;
        if (callbacks_.accepted) callbacks_.accepted(path);
      }
      for (ImportFailure& failure : batch.failures) failures_.push_back(std::move(failure));
      checked_ += batch.checked;
      progress_->setValue(checked_);
      break;
    }
    case kDone:
      running_ = false;
      progress_->hide();
      if (worker_.joinable()) worker_.join();
      if (callbacks_.finished) callbacks_.finished(imported_, failures_);
      break;
  }
  return true;
}

std::string ImportSummary(int imported, const std::vector<ImportFailure>& failures) {
  return std::to_string(imported) + " 张发票已导入, " + std::to_string(failures.size()) + " 个文件无法打开";
}

std::string ImportFailureList(const std::vector<ImportFailure>& failures, size_t limit) {
  std::string text;
  for (size_t i = 0; i < failures.size(); ++i) {
    if (i == limit) return text + "…… 另有 " + std::to_string(failures.size() - limit) + " 个\n";
    text += FileNameOf(failures[i].path) + "：" + failures[i].reason + "（" + FolderOf(failures[i].path) + "）\n";
  }
  return text;
}

}  // namespace quillet

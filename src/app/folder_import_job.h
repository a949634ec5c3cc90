#pragma once
// "Import a folder" off the UI thread: a worker walks the folder, checks that each OFD and PDF file
// opens (never asking for a password) and registers it in the library with its signature verdict; the window lists the
// files that open as they come, under a progress dialog, and ends with one summary of what entered the library, what
// did not and why, and what a stop left unprocessed.
//
// The dialog appears only when the work takes a moment, and never after the job ended. "停止", its ✕
// and Escape stop the worker before its next file: every file registered so far stays in the library.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/file_import.h"
#include "library/local_store.h"

class QProgressBar;
class QProgressDialog;
class QTimer;
class QWidget;

namespace quillet {

namespace ui {
class Mailbox;
}

// What an import did. total = imported + failures + Unprocessed().
struct ImportResult {
  bool stopped = false;
  int total = 0;                        // invoice files found below the folder
  int imported = 0;                     // files now in the library (added, or of a content it held already)
  int changed = 0;                      // of those, files whose signature shows a change after signing
  std::vector<ImportFailure> failures;  // files that did not enter the library, in name order
  int Unprocessed() const { return total - imported - int(failures.size()); }
};

class FolderImportJob : public QObject {
  Q_OBJECT

 public:
  // The progress dialog shows when the job is still running after this long.
  static constexpr int kShowAfterMs = 500;

  struct Callbacks {
    // Each file that opens, in name order (natural_order.h), whether or not the library took it: the window lists it.
    std::function<void(const std::string& path)> opened;
    // After the last file or a stop, with the progress dialog gone.
    std::function<void(const ImportResult& result)> finished;
  };

  // Starts at once; the progress dialog (modal to `owner`) appears when the work takes a moment.
  FolderImportJob(QWidget* owner, const std::string& folder, LocalStore store, Callbacks callbacks);
  // Stops the worker and waits for it; nothing is reported afterwards.
  ~FolderImportJob() override;

  bool Running() const { return running_; }
  // The worker takes no further file; the files it registered stay.
  void Stop();

 protected:
  bool event(QEvent* event) override;

 private:
  void Work(const std::string& folder, LocalStore store);
  void ShowProgress();
  // Takes the dialog away for good: neither its own timer nor ours can bring it back.
  void CloseProgress();

  Callbacks callbacks_;
  std::shared_ptr<ui::Mailbox> mailbox_;
  QPointer<QProgressDialog> progress_;
  QProgressBar* bar_ = nullptr;  // the dialog's, updated directly (QProgressDialog::setValue runs the loop)
  QTimer* showTimer_ = nullptr;
  std::atomic<bool> cancel_{false};
  bool running_ = true;
  ImportResult result_;
  int checked_ = 0;
  std::thread worker_;
};

// The summary's first lines: how the import ended, then "共 N 个文件: 已导入 I 张, 未导入 F 个, 未处理 P 个",
// then ChangedFilesLine when files were changed after signing.
std::string ImportSummary(const ImportResult& result);

}  // namespace quillet

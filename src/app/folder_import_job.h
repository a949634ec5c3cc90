#pragma once
// "Import a folder" off the UI thread: a worker walks the folder, checks that each OFD and PDF file
// opens (never asking for a password) and registers it in the library; the window lists the files as
// they come, under a progress dialog, and ends with one summary of what was imported and what not.
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "library/local_store.h"

class QProgressDialog;
class QWidget;

namespace quillet {

namespace ui {
class Mailbox;
}

struct ImportFailure {
  std::string path;
  std::string reason;
};

class FolderImportJob : public QObject {
  Q_OBJECT

 public:
  struct Callbacks {
    std::function<void(const std::string& path)> accepted;  // each file that opens, in walk order
    // After the last file (or a cancel): the failures in walk order.
    std::function<void(int imported, const std::vector<ImportFailure>& failures)> finished;
  };

  // Starts at once; the progress dialog (modal to `owner`) appears when the work takes a moment.
  FolderImportJob(QWidget* owner, const std::string& folder, LocalStore store, Callbacks callbacks);
  // Stops the worker and waits for it; nothing is reported afterwards.
  ~FolderImportJob() override;

  bool Running() const { return running_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void Work(const std::string& folder, LocalStore store);

  Callbacks callbacks_;
  std::shared_ptr<ui::Mailbox> mailbox_;
  QProgressDialog* progress_ = nullptr;
  std::atomic<bool> cancel_{false};
  bool running_ = true;
  int imported_ = 0;
  int checked_ = 0;
  std::vector<ImportFailure> failures_;
  std::thread worker_;
};

// "N 张发票已导入, M 个文件无法打开".
std::string ImportSummary(int imported, const std::vector<ImportFailure>& failures);
// One line per failure: name, reason and folder; after `limit` lines a last line "……" says how many more.
std::string ImportFailureList(const std::vector<ImportFailure>& failures, size_t limit = SIZE_MAX);

}  // namespace quillet

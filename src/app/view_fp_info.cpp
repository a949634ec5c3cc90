/*
 * Shows one invoice file in a modal window of its own. The two static lookups find the file by
 * record or by library digest, and ShowFound turns the outcome into the window or a warning. Run
 * creates, centres and runs the window, while OnCreate builds the document controller, binds the
 * controls to it and shows the file last.
 */
#include "app/view_fp_info.h"

#include <QLineEdit>
#include <QScrollArea>

#include "app/document_controller.h"
#include "app/invoice_file.h"
#include "app/print_command.h"
#include "app/view_keys.h"
#include "app/window_fitting.h"
#include "library/local_store.h"
#include "service/service_addresses.h"
#include "service/service_client.h"
#include "ui/busy_overlay.h"
#include "ui/message_box.h"

namespace quillet {
namespace {

ui::WindowOptions FpInfoOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("viewfpinfo.ui");
  options.class_name = QStringLiteral("pdfview");
  // A system close ends this window alone: the main window and its work stay.
  options.system_close = ui::SystemClose::kCloseWindow;
  return options;
}

bool ShowFound(QWidget* owner, const InvoiceFile& file) {
  switch (file.status) {
    case InvoiceFile::Status::kFound:
      ViewFpInfo::Run(owner, file.path);
      // True says only that the window was shown; the code Run returns when the modal window ends
      // is dropped.
      return true;
    case InvoiceFile::Status::kRefusedName:
      ui::ShowWarning(owner, QString::fromUtf8(ViewFpInfo::kBadFileName));
      return false;
    case InvoiceFile::Status::kMissing:
      // Leaves the switch for the missing-file warning below it.
      break;
  }
  ui::ShowWarning(owner, QString::fromUtf8(ViewFpInfo::kFileMissing));
  return false;
}

}  // namespace

ViewFpInfo::ViewFpInfo(std::string path, QWidget* owner) : ui::Window(FpInfoOptions(), owner), path_(std::move(path)) {}

// Defined here, where DocumentController is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
ViewFpInfo::~ViewFpInfo() = default;

bool ViewFpInfo::ShowRecordFile(QWidget* owner, const ServiceAddresses& service, const std::string& digest,
                                const std::string& servicePath) {
  const InvoiceFile file = FileOfRecord(LocalStore(), ServiceClient(), service.base, digest, servicePath);
  return ShowFound(owner, file);
}

bool ViewFpInfo::ShowLibraryFile(QWidget* owner, const std::string& digest) {
  return ShowFound(owner, FileOfLibrary(LocalStore(), digest));
}

int ViewFpInfo::Run(QWidget* owner, const std::string& path) {
  auto* window = new ViewFpInfo(path, owner);
  window->Create(QString::fromUtf8(kTitle), kWidth, kHeight);
  window->CenterWindow();
  // The pointer must not be used after this call; only the returned code may be.
  return window->ShowModal();  // the window deletes itself
}

void ViewFpInfo::OnCreate() {
  // Made here and not in the constructor, so Document() may be called only once the window has
  // been created.
  doc_ = std::make_unique<DocumentController>(this, kInvoiceWindowFit);
  overlay_ = new ui::BusyOverlay(this);
  // Verifying the file on display is the main window's; here the button waits for the records' jobs.
  if (QWidget* verify = FindControl("bt_cylist")) {
    verify->setEnabled(false);
    verify->setToolTip(QStringLiteral("即将推出"));
  }
  doc_->BindControls();
  InstallViewKeys({this, doc_.get(), FindControl<QScrollArea>("mainframe"), false});
  BindCaptionButtons();
  OnClick("closebtn", [this] { Close(); });
  OnClick("bt_print", [this] { PrintDocument(this, *doc_, overlay_); });
  doc_->ShowFile(path_);
}

}  // namespace quillet

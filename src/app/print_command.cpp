#include "app/print_command.h"

#include <QCoreApplication>
#include <QLabel>

#include "app/document_controller.h"
#include "app/print_view.h"
#include "ui/busy_overlay.h"
#include "ui/message_box.h"
#include "ui/password_dialog.h"

namespace quillet {
namespace {

constexpr int kOfdWidth = 300;
constexpr int kOtherWidth = 500;
constexpr int kHeight = 572;

// The printing's own PDF engine warns and asks for passwords through the window; it never replaces
// the window's page.
class PrintHost : public PdfHost {
 public:
  explicit PrintHost(ui::Window* window) : window_(window) {}
  void Warn(const std::string& text) override { ui::ShowWarning(window_, QString::fromUtf8(text.c_str())); }
  std::optional<std::string> PromptPassword(const std::string& path, const std::string& text) override {
    return ui::PromptPassword(window_, path, text);
  }
  void Present(const PdfEngine&) override {}

 private:
  ui::Window* window_;
};

}  // namespace

std::optional<PrintResult> PrintDocument(ui::Window* window, DocumentController& document, ui::BusyOverlay* overlay) {
  if (document.CurrentPath().empty()) {
    ui::ShowError(window, QStringLiteral("请打开一个文件后打印"));
    return std::nullopt;
  }
  PrintSettings settings;
  auto* view = new PrintView(&settings, window);
  view->Create(QString::fromUtf8(PrintView::kTitle), document.ShowsOfd() ? kOfdWidth : kOtherWidth, kHeight);
  view->CenterWindow();
  view->ShowModal();
  if (settings.printerName.empty()) return std::nullopt;

  if (overlay) {
    if (overlay->text()) overlay->text()->setText(QStringLiteral("正在打印…"));
    overlay->Show();
    // Let the overlay paint before the pages render on this thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  PrintHost host(window);
  const PrintResult result = PrintDocumentFile(document.CurrentPath(), settings, &host);
  if (overlay) overlay->Hide();

  const QString message = QString::fromUtf8(result.message.c_str());
  switch (result.status) {
    case PrintResult::Status::kPrinted:
      break;
    case PrintResult::Status::kPrinterNotConnected:
      ui::ShowMessage(window, message, QString::fromUtf8(ui::kTitleColon), ui::MessageIcon::kError);
      break;
    default:
      if (!message.isEmpty()) ui::ShowError(window, message);
      break;
  }
  return result;
}

}  // namespace quillet

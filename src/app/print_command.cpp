#include "app/print_command.h"

#include <QLabel>
#include <memory>
#include <mutex>
#include <vector>

#include "app/document_controller.h"
#include "app/print_view.h"
#include "print/document_pages.h"
#include "ui/busy_overlay.h"
#include "ui/job_runner.h"
#include "ui/message_box.h"
#include "ui/password_dialog.h"

namespace quillet {
namespace {

constexpr int kWidth = 820;
constexpr int kHeight = 600;
constexpr const char* kNoPages = "文件中没有可打印的页面";

// The PDF engine's host for the pages of a print. While the document opens (on the window's thread) it
// warns through the window and asks for the password, the kept one first; once the pages go to the
// worker, warnings are kept for the window to show when the job ends.
class PrintHost : public PdfHost {
 public:
  explicit PrintHost(ui::Window* window) : window_(window), asker_(window) {}
  void Warn(const std::string& text) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (window_)
      ui::ShowWarning(window_, QString::fromUtf8(text.c_str()));
    else
      later_.push_back(text);
  }
  std::optional<std::string> PromptPassword(const std::string& path, const std::string& text) override {
    if (!window_) return std::nullopt;  // never asked from the worker
    password_ = asker_(path, text);
    return password_;
  }
  void Present(const PdfEngine&) override {}

  // The document is open: from now on the host is the worker's.
  void Detach() {
    const std::lock_guard<std::mutex> lock(mutex_);
    window_ = nullptr;
  }
  std::vector<std::string> TakeWarnings() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(later_, {});
  }
  const std::optional<std::string>& password() const { return password_; }

 private:
  std::mutex mutex_;
  ui::Window* window_;
  ui::PasswordAsker asker_;
  std::optional<std::string> password_;
  std::vector<std::string> later_;
};

// The document's pages with the host that opened them; shared by the window and the worker, used by one
// thread at a time.
struct OpenPages {
  std::shared_ptr<PrintHost> host;
  std::unique_ptr<DocumentPages> pages;
};

std::shared_ptr<OpenPages> Open(ui::Window* window, const std::string& path, int dpi) {
  auto open = std::make_shared<OpenPages>();
  open->host = std::make_shared<PrintHost>(window);
  open->pages = std::make_unique<DocumentPages>(path, dpi, open->host.get());
  if (open->pages->Count() > 0 && open->host->password()) ui::RememberPassword(path, *open->host->password());
  return open;
}

void Tell(ui::Window* window, const PrintResult& result) {
  const QString message = QString::fromUtf8(result.message.c_str());
  switch (result.status) {
    case PrintResult::Status::kPrinted:
      break;
    case PrintResult::Status::kStopped:
      ui::ShowMessage(window, QStringLiteral("打印已停止，没有页面送到打印机。"));
      break;
    case PrintResult::Status::kUnreachable:
    case PrintResult::Status::kPaperNotOffered:
    case PrintResult::Status::kRefused:
      ui::ShowMessage(window, message, QString::fromUtf8(ui::kTitleColon), ui::MessageIcon::kError);
      break;
    default:
      if (!message.isEmpty()) ui::ShowError(window, message);
      break;
  }
}

}  // namespace

bool PrintDocument(ui::Window* window, DocumentController& document, ui::BusyOverlay* overlay, PrintDone done) {
  if (document.CurrentPath().empty()) {
    ui::ShowError(window, QStringLiteral("请打开一个文件后打印"));
    return false;
  }
  const std::string path = document.CurrentPath();
  const bool ofd = document.ShowsOfd();

  // The preview's pages, small; the password is asked here, once, if it was not given before.
  const std::shared_ptr<OpenPages> preview = Open(window, path, PrintView::kPreviewDpi);
  if (preview->pages->Count() < 1) {
    if (ofd) ui::ShowError(window, QString::fromUtf8(kNoPages));
    return false;
  }
  PrintSettings settings;
  auto* view = new PrintView(
      &settings, preview->pages->Count(), [preview](int number) { return preview->pages->Page(number); }, window);
  view->Create(QString::fromUtf8(PrintView::kTitle), kWidth, kHeight);
  view->CenterWindow();
  view->ShowModal();
  if (settings.printerName.empty()) return false;

  const PlanOutcome planned = PlanPrint(settings);
  if (!planned.plan) {
    Tell(window, planned.failure);
    if (done) done(planned.failure);
    return false;
  }
  // A PDF is opened here, where its password may still be asked; an OFD package, which asks nothing, is
  // read on the worker. Either is drawn there.
  std::shared_ptr<OpenPages> job;
  if (ofd) {
    job = std::make_shared<OpenPages>();
    job->host = std::make_shared<PrintHost>(nullptr);
  } else {
    job = Open(window, path, planned.plan->dpi);
    job->host->Detach();
    if (job->pages->Count() < 1) return false;  // the engine has said why
  }
  if (overlay) {
    window->Jobs().SetOverlay(overlay);
    if (QLabel* text = overlay->text()) text->setText(QStringLiteral("正在准备打印…"));
  }
  const PrintPlan plan = *planned.plan;
  const QPointer<ui::Window> owner(window);
  window->Jobs().StartStoppable<PrintResult>(
      std::string(),
      [plan, job, path](ui::JobContext& context) {
        if (!job->pages) job->pages = std::make_unique<DocumentPages>(path, plan.dpi, job->host.get());
        if (job->pages->Count() < 1) {
          PrintResult nothing;
          nothing.status = PrintResult::Status::kNothingToPrint;
          nothing.message = kNoPages;
          return nothing;
        }
        return PrintPages(
            plan, job->pages->Count(), [&job](int number) { return job->pages->Page(number); },
            [&context](int n, int total) {
              context.Progress(n - 1, total, "正在打印第 " + std::to_string(n) + "/" + std::to_string(total) + " 页…");
            },
            context.StopFlag());
      },
      [owner, job, done](PrintResult result) {
        if (!owner) return;
        for (const std::string& warning : job->host->TakeWarnings())
          ui::ShowWarning(owner, QString::fromUtf8(warning.c_str()));
        Tell(owner, result);
        if (done) done(result);
      });
  return true;
}

}  // namespace quillet

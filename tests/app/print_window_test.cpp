// The print settings window and the print button's command, over the built skin and the PDF queue of
// scripts/pdf-printer (skipped without it).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QTimer>

#include "app/print_command.h"
#include "app/print_view.h"
#include "app_test_env.h"
#include "print_test_queue.h"
#include "ui/busy_overlay.h"

namespace quillet::test {
namespace {

class AppPrint : public ViewFixture {
 protected:
  static void SetUpTestSuite() { UsePrivateCupsSettings(); }
};

// Answers the next print settings window once it runs: picks the choices and presses a button.
void AnswerPrintWindow(std::function<void(PrintView*)> answer) {
  QTimer::singleShot(0, [answer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* view = qobject_cast<PrintView*>(w); view && view->isVisible()) return answer(view);
    ADD_FAILURE() << "no print settings window";
  });
}

void Choose(PrintView* view, const char* combo, const QString& text) {
  auto* box = view->FindControl<QComboBox>(QString::fromLatin1(combo));
  ASSERT_NE(box, nullptr) << combo;
  const int index = box->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  box->setCurrentIndex(index);
}

void Press(PrintView* view, const char* name) {
  auto* button = view->FindControl<QAbstractButton>(QString::fromLatin1(name));
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

TEST_F(AppPrint, TheSettingsWindowFillsTheRecordOnlyWhenPrintIsPressed) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  struct Case {
    const char* button;
    const char* orientation;
    const char* paper;
    bool vertical, horizontal;
    PrintSettings expected;
  } cases[] = {
      {"bt_print", "横向", "A5", true, false, {kLandscape, kPdfQueue, "A5", 0, false, true}},
      {"bt_print", "纵向", "Letter", false, true, {kPortrait, kPdfQueue, "Letter", 0, true, false}},
      {"closebtn", "横向", "A5", true, true, {}},
  };
  for (const Case& c : cases) {
    PrintSettings settings;
    QPointer<PrintView> view = new PrintView(&settings, view_);
    ASSERT_TRUE(view->Create(QString::fromUtf8(PrintView::kTitle), 300, 572));
    auto* printers = view->FindControl<QComboBox>("comboxprint");
    ASSERT_NE(printers, nullptr);
    EXPECT_EQ(printers->currentText(), QString::fromLatin1(kPdfQueue)) << "the default printer is preselected";
    Choose(view, "pagexy", QString::fromUtf8(c.orientation));
    Choose(view, "pagetype", QString::fromLatin1(c.paper));
    view->FindControl<QCheckBox>("angleOption")->setChecked(c.vertical);
    view->FindControl<QCheckBox>("vangleOption")->setChecked(c.horizontal);
    Press(view, c.button);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull()) << "a closed window deletes itself";
    EXPECT_EQ(settings.printerName, c.expected.printerName) << c.button;
    EXPECT_EQ(settings.paperName, c.expected.paperName);
    EXPECT_EQ(settings.orientation, c.expected.orientation);
    EXPECT_EQ(settings.centreVertically, c.expected.centreVertically);
    EXPECT_EQ(settings.centreHorizontally, c.expected.centreHorizontally);
  }
}

TEST_F(AppPrint, PrintingWithoutADocumentSaysSo) {
  EXPECT_FALSE(Control("bt_print")->isEnabled());  // the main window's button waits for a document
  EXPECT_FALSE(PrintDocument(view_, view_->Document(), view_->Overlay()));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("请打开一个文件后打印"));
  EXPECT_EQ(boxes_[0].title, QStringLiteral("Quillet: 错误"));
}

TEST_F(AppPrint, ThePrintButtonPrintsEveryPageAndLeavesTheWindowsPage) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  const std::string pdf = WriteNumberedPdf(folder_ + "/three.pdf", 3, 300, 200);
  view_->OpenDocument(pdf);
  Settle();
  view_->Document().GoToPage(2);
  Settle();
  const float zoom = view_->Document().Zoom();
  const auto before = view_->Document().ShownImage();

  AnswerPrintWindow([&](PrintView* window) {
    Choose(window, "pagetype", "A4");
    Press(window, "bt_print");
  });
  const std::optional<PrintResult> result = PrintDocument(view_, view_->Document(), view_->Overlay());
  ASSERT_TRUE(result);
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].text.toStdString();
  EXPECT_EQ(result->status, PrintResult::Status::kPrinted);
  EXPECT_EQ(result->pages, 3);
  EXPECT_TRUE(WaitForJobPdf(folder, result->jobId)) << "the queue wrote the job";
  EXPECT_FALSE(view_->Overlay()->IsShown());
  EXPECT_EQ(view_->Document().CurrentPage(), 2);
  EXPECT_EQ(view_->Document().Zoom(), zoom);
  EXPECT_EQ(view_->Document().ShownImage(), before) << "the window's page is not drawn again";
}

TEST_F(AppPrint, AMissingPrinterSaysThePrinterIsNotConnected) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/one.pdf", 1, 300, 200));
  Settle();
  AnswerPrintWindow([](PrintView* window) {
    auto* printers = window->FindControl<QComboBox>("comboxprint");
    printers->setEditable(true);
    printers->setEditText(QStringLiteral("gone-printer"));
    Press(window, "bt_print");
  });
  PrintDocument(view_, view_->Document(), view_->Overlay());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("打印机未连接"));
  EXPECT_EQ(boxes_[0].title, QStringLiteral("Quillet:"));
  EXPECT_EQ(boxes_[0].icon, ui::MessageIcon::kError);
}

}  // namespace
}  // namespace quillet::test

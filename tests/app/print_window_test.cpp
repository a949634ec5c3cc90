// The 打印预览 window and the print button's command, over the built skin and the PDF queue of
// scripts/pdf-printer (skipped without it): the choices and the preview, printing as a job of the
// window, what the user is told, and the password of an encrypted file asked once.
#include <cups/cups.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "app/print_command.h"
#include "app/print_preview.h"
#include "app/print_view.h"
#include "app_test_env.h"
#include "pdf_fixtures.h"
#include "print/cups_printer.h"
#include "print_test_queue.h"
#include "ui/busy_overlay.h"
#include "ui/job_runner.h"
#include "ui/password_dialog.h"

namespace quillet::test {
namespace {

class AppPrint : public ViewFixture {
 protected:
  static void SetUpTestSuite() { UsePrivateCupsSettings(); }

  // Prints the document on display, answering the print window with `answer`, and runs the loop until
  // the job has ended. nullopt when no job was started.
  std::optional<PrintResult> PrintAndWait(std::function<void(PrintView*)> answer);
  std::optional<PrintResult> result_;
};

// Answers the next print window once it runs: picks the choices and presses a button.
void AnswerPrintWindow(std::function<void(PrintView*)> answer) {
  QTimer::singleShot(0, [answer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* view = qobject_cast<PrintView*>(w); view && view->isVisible()) return answer(view);
    ADD_FAILURE() << "no print window";
  });
}

std::optional<PrintResult> AppPrint::PrintAndWait(std::function<void(PrintView*)> answer) {
  result_.reset();
  AnswerPrintWindow(std::move(answer));
  if (!PrintDocument(view_, view_->Document(), view_->Overlay(), [this](const PrintResult& r) { result_ = r; }))
    return std::nullopt;
  if (!QTest::qWaitFor([this] { return result_.has_value(); }, 120000)) ADD_FAILURE() << "the print never ended";
  return result_;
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

void SetSpin(PrintView* view, const char* name, int value) {
  auto* box = view->FindControl<QSpinBox>(QString::fromLatin1(name));
  ASSERT_NE(box, nullptr) << name;
  box->setValue(value);
}

// A window over `count` blank previewed pages of 200 × 100 pixels.
QPointer<PrintView> OpenWindow(PrintSettings* settings, QWidget* owner, int count) {
  QPointer<PrintView> view = new PrintView(
      settings, count,
      [](int) {
        QImage page(200, 100, QImage::Format_RGB32);
        page.fill(Qt::black);
        return page;
      },
      owner);
  EXPECT_TRUE(view->Create(QString::fromUtf8(PrintView::kTitle), 820, 600));
  return view;
}

TEST_F(AppPrint, TheWindowFillsTheRecordOnlyWhenPrintIsPressed) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  struct Case {
    const char* button;
    const char* orientation;
    const char* paper;
    bool vertical, horizontal;
    int from, to, copies;
    PrintSettings expected;
  } cases[] = {
      {"bt_print", "横向", "A5", true, false, 1, 3, 1, {kLandscape, kPdfQueue, "A5", 0, false, true, 1, 3, 1}},
      {"bt_print", "纵向", "Letter", false, true, 2, 2, 4, {kPortrait, kPdfQueue, "Letter", 0, true, false, 2, 2, 4}},
      {"closebtn", "横向", "A5", true, true, 1, 3, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    PrintSettings settings;
    QPointer<PrintView> view = OpenWindow(&settings, view_, 3);
    auto* printers = view->FindControl<QComboBox>("comboxprint");
    ASSERT_NE(printers, nullptr);
    EXPECT_EQ(printers->currentText(), QString::fromLatin1(kPdfQueue)) << "the default printer is preselected";
    Choose(view, "pagexy", QString::fromUtf8(c.orientation));
    Choose(view, "pagetype", QString::fromLatin1(c.paper));
    view->FindControl<QCheckBox>("angleOption")->setChecked(c.vertical);
    view->FindControl<QCheckBox>("vangleOption")->setChecked(c.horizontal);
    SetSpin(view, "page_to", c.to);
    SetSpin(view, "page_from", c.from);
    SetSpin(view, "copies", c.copies);
    Press(view, c.button);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull()) << "a closed window deletes itself";
    EXPECT_EQ(settings.printerName, c.expected.printerName) << c.button;
    EXPECT_EQ(settings.paperName, c.expected.paperName);
    EXPECT_EQ(settings.orientation, c.expected.orientation);
    EXPECT_EQ(settings.centreVertically, c.expected.centreVertically);
    EXPECT_EQ(settings.centreHorizontally, c.expected.centreHorizontally);
    if (c.expected.printerName.empty()) continue;
    EXPECT_EQ(settings.firstPage, c.expected.firstPage);
    EXPECT_EQ(settings.lastPage, c.expected.lastPage);
    EXPECT_EQ(settings.copies, c.expected.copies);
  }
}

// The preview is the sheet as it comes out: paper and orientation, the page placed with the centring,
// page by page within the range, and the range and copies in words.
TEST_F(AppPrint, ThePreviewShowsTheSheetThePageRangeAndTheCopies) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  PrintSettings settings;
  QPointer<PrintView> view = OpenWindow(&settings, view_, 4);
  PrintPreview* preview = view->Preview();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->HasPage());
  EXPECT_EQ(view->PreviewPageNumber(), 1);

  Choose(view, "pagetype", "A4");
  Choose(view, "pagexy", QStringLiteral("纵向"));
  EXPECT_LT(preview->Paper().width(), preview->Paper().height());
  Choose(view, "pagexy", QStringLiteral("横向"));
  EXPECT_GT(preview->Paper().width(), preview->Paper().height()) << "the sheet turns with the orientation";

  // Centring moves the page to the middle of the sheet; without it the page sits at the top-left.
  auto* centre = view->FindControl<QCheckBox>("vangleOption");
  centre->setChecked(false);
  const double left = preview->Placement().target.x;
  centre->setChecked(true);
  const PrintRect centred = preview->Placement().target;
  EXPECT_GT(centred.x, left);
  EXPECT_NEAR(centred.x + centred.width / 2, preview->Paper().width() / 2, 2);

  SetSpin(view, "page_to", 3);
  SetSpin(view, "page_from", 2);
  SetSpin(view, "copies", 2);
  EXPECT_EQ(view->PreviewPageNumber(), 2) << "the preview follows the range";
  const QString words = view->FindControl<QLabel>("lb_preview_page")->text();
  EXPECT_TRUE(words.contains(QStringLiteral("打印第 2–3 页（2 页）× 2 份"))) << words.toStdString();
  EXPECT_FALSE(view->FindControl("bt_preview_prev")->isEnabled());
  Press(view, "bt_preview_next");
  EXPECT_EQ(view->PreviewPageNumber(), 3);
  EXPECT_FALSE(view->FindControl("bt_preview_next")->isEnabled()) << "page 4 is not printed";
  Press(view, "closebtn");
}

// With no printer at all (no print server answers), the window says what to do and 打印 stays disabled.
TEST_F(AppPrint, WithoutAPrinterTheWindowSaysSoAndPrintStaysDisabled) {
  const std::string nowhere = MakeTempDir("no-cups") + "/cups.sock";
  cupsSetServer(nowhere.c_str());
  PrintSettings settings;
  QPointer<PrintView> view = OpenWindow(&settings, view_, 1);
  cupsSetServer(nullptr);  // CUPS_SERVER again, for the tests that follow
  auto* message = view->FindControl<QLabel>("lb_noprinter");
  ASSERT_NE(message, nullptr);
  EXPECT_FALSE(message->isHidden());
  EXPECT_EQ(message->text(), QString::fromUtf8(PrintView::kNoPrinter));
  EXPECT_TRUE(message->text().contains(QStringLiteral("系统设置中添加打印机")));
  EXPECT_FALSE(view->FindControl("bt_print")->isEnabled());
  EXPECT_TRUE(view->Preview()->HasPage()) << "the document is still previewed";
  Press(view, "closebtn");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(settings.printerName.empty());
}

TEST_F(AppPrint, PrintingWithoutADocumentSaysSo) {
  EXPECT_FALSE(Control("bt_print")->isEnabled());  // the main window's button waits for a document
  EXPECT_FALSE(PrintDocument(view_, view_->Document(), view_->Overlay()));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("请打开一个文件后打印"));
  EXPECT_EQ(boxes_[0].title, QStringLiteral("Quillet: 错误"));
}

// The pages are drawn on a worker: the window's loop keeps running (a timer keeps ticking), the overlay
// says which page is being printed, and the window's own page and zoom stay as they were.
TEST_F(AppPrint, PrintingIsAJobAndTheWindowStaysResponsive) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  constexpr int kPages = 8;
  const std::string pdf = WriteNumberedPdf(folder_ + "/eight.pdf", kPages);
  view_->OpenDocument(pdf);
  Settle();
  view_->Document().GoToPage(2);
  Settle();
  const float zoom = view_->Document().Zoom();
  const auto before = view_->Document().ShownImage();

  std::optional<PrintResult> result;
  AnswerPrintWindow([](PrintView* window) {
    Choose(window, "pagetype", "A4");
    Press(window, "bt_print");
  });
  ASSERT_TRUE(PrintDocument(view_, view_->Document(), view_->Overlay(), [&](const PrintResult& r) { result = r; }));
  EXPECT_FALSE(result) << "the print button returns while the pages are drawn";
  EXPECT_EQ(view_->Jobs().Running(), 1);
  EXPECT_TRUE(view_->Overlay()->IsShown());

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(0);
  QStringList progress;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QString text = view_->Overlay()->text()->text();
        if (progress.isEmpty() || progress.back() != text) progress << text;
        return result.has_value();
      },
      120000));
  EXPECT_GT(ticks, 0) << "the window's loop ran while the job did";
  EXPECT_TRUE(progress.contains(QStringLiteral("正在打印第 %1/%1 页…").arg(kPages)))
      << progress.join('|').toStdString();

  EXPECT_TRUE(boxes_.empty()) << boxes_[0].text.toStdString();
  EXPECT_EQ(result->status, PrintResult::Status::kPrinted) << result->message;
  EXPECT_EQ(result->pages, kPages);
  EXPECT_TRUE(WaitForJobPdf(folder, result->jobId)) << "the queue wrote the job";
  EXPECT_FALSE(view_->Overlay()->IsShown());
  EXPECT_EQ(view_->Document().CurrentPage(), 2);
  EXPECT_EQ(view_->Document().Zoom(), zoom);
  EXPECT_EQ(view_->Document().ShownImage(), before) << "the window's page is not drawn again";
}

// 停止 on the overlay ends the print before it reaches the printer, and the user is told so.
TEST_F(AppPrint, StopEndsThePrintBeforeItIsSent) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  constexpr int kPages = 40;
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/forty.pdf", kPages));
  Settle();
  std::optional<PrintResult> result;
  AnswerPrintWindow([](PrintView* window) { Press(window, "bt_print"); });
  ASSERT_TRUE(PrintDocument(view_, view_->Document(), view_->Overlay(), [&](const PrintResult& r) { result = r; }));
  QPushButton* stop = view_->Overlay()->stopButton();
  ASSERT_NE(stop, nullptr);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return result || view_->Overlay()->text()->text().startsWith("正在打印第 1/"); }, 60000));
  ASSERT_FALSE(result) << "the job ended before it could be stopped";
  stop->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
  EXPECT_EQ(result->status, PrintResult::Status::kStopped);
  EXPECT_LT(result->pages, kPages);
  EXPECT_EQ(result->jobId, 0) << "nothing was sent";
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("打印已停止，没有页面送到打印机。"));
  EXPECT_FALSE(view_->Overlay()->IsShown());
}

TEST_F(AppPrint, TheUserIsToldWhyAPrinterDidNotPrint) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/one.pdf", 1, 300, 200));
  Settle();
  struct Case {
    const char* printer;  // typed over the list
    const char* paper;
    const char* words;
  } cases[] = {
      {"gone-printer", nullptr, "无法连接打印机“gone-printer”"},
      {nullptr, "Tabloid-Extra", "不提供“Tabloid-Extra”纸张"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    boxes_.clear();
    std::optional<PrintResult> result = PrintAndWait([&c](PrintView* window) {
      if (c.printer) {
        auto* printers = window->FindControl<QComboBox>("comboxprint");
        printers->setEditable(true);
        printers->setEditText(QString::fromUtf8(c.printer));
      }
      if (c.paper) {
        auto* papers = window->FindControl<QComboBox>("pagetype");
        papers->setEditable(true);
        papers->setEditText(QString::fromUtf8(c.paper));
      }
      Press(window, "bt_print");
    });
    EXPECT_FALSE(result) << "no job was started";
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].text.contains(QString::fromUtf8(c.words))) << boxes_[0].text.toStdString();
    EXPECT_FALSE(boxes_[0].text.contains(QStringLiteral("未连接")));
    EXPECT_EQ(boxes_[0].title, QStringLiteral("Quillet:"));
    EXPECT_EQ(boxes_[0].icon, ui::MessageIcon::kError);
  }
}

// One print's paper and orientation do not become the printer's defaults; Quillet keeps them as the
// next print's starting choice.
TEST_F(AppPrint, ChoicesHoldForTheirJobAndAreRememberedByQuilletOnly) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/one.pdf", 1, 300, 200));
  Settle();
  const std::optional<PrintResult> result = PrintAndWait([](PrintView* window) {
    Choose(window, "pagetype", "A5");
    Choose(window, "pagexy", QStringLiteral("横向"));
    Press(window, "bt_print");
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, PrintResult::Status::kPrinted) << result->message;
  EXPECT_FALSE(PrinterDefault(kPdfQueue, "media")) << "lpoptions untouched";
  EXPECT_FALSE(PrinterDefault(kPdfQueue, "orientation-requested"));

  PrintSettings settings;
  QPointer<PrintView> next = OpenWindow(&settings, view_, 1);
  EXPECT_EQ(next->FindControl<QComboBox>("pagetype")->currentText(), QStringLiteral("A5"));
  EXPECT_EQ(next->FindControl<QComboBox>("pagexy")->currentText(), QStringLiteral("横向"));
  EXPECT_EQ(next->FindControl<QSpinBox>("copies")->value(), 1) << "copies are for one print";
  Press(next, "closebtn");
}

// The password of an encrypted PDF is asked when it is opened, and neither printing it nor showing it
// again from the history asks again.
TEST_F(AppPrint, AnEncryptedPdfIsAskedForOnce) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  ui::ForgetPasswords();
  const std::string path = folder_ + "/locked.pdf";
  FixtureOptions options;
  options.userPassword = "s3cret";
  ASSERT_TRUE(WritePdf(path, {FixturePage{}}, options));
  int asked = 0;
  ui::PasswordHook previous = ui::SetPasswordHook([&](const std::string&) -> std::optional<std::string> {
    ++asked;
    return std::string("s3cret");
  });
  view_->OpenDocument(path);
  Settle();
  ASSERT_EQ(asked, 1);
  const std::optional<PrintResult> result = PrintAndWait([](PrintView* window) { Press(window, "bt_print"); });
  EXPECT_TRUE(result && result->status == PrintResult::Status::kPrinted);
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/other.pdf", 1));
  Settle();
  const std::shared_ptr<ListedEntry> entry = Entry("file_1");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->toolTip(), QString::fromStdString(path));
  entry->click();
  Settle();
  ui::SetPasswordHook(previous);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(view_->Document().CurrentPath(), path);
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].text.toStdString();
}

}  // namespace
}  // namespace quillet::test

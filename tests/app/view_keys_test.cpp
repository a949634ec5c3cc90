// The document windows' keys and wheel, and the small things desktop users look for: the file's name in the
// title and its entry marked, the updater's absence said, the open dialog's filters, the command line.
#include "app/view_keys.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "app/document_controller.h"
#include "app/startup.h"
#include "app/view_fp_info.h"
#include "app/zoom_table.h"
#include "app_test_env.h"

namespace quillet::test {
namespace {

// The main window, or an invoice file window over the same file: both answer the one key table.
enum class DocumentWindow { kMain, kInvoiceFile };

// The helpers share window_ and doc_, which Open sets to the window under test. Page, Step, Area
// and Wheel dereference them unchecked, so a test must call Open first; Key alone also works
// before it.
class AppViewKeys : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_));
    view_->activateWindow();
  }
  void TearDown() override {
    // A QPointer turns null when its window is destroyed, so this does nothing after a test that
    // has already closed the window.
    delete fileWindow_;
    ViewFixture::TearDown();
  }
  // `path` shown in the window `kind`, which is active and has its first page.
  ui::Window* Open(DocumentWindow kind, const std::string& path) {
    if (kind == DocumentWindow::kMain) {
      view_->OpenDocument(path);
      doc_ = &view_->Document();
      window_ = view_;
    } else {
      fileWindow_ = new ViewFpInfo(path, view_);
      fileWindow_->Create(QString::fromUtf8(ViewFpInfo::kTitle), ViewFpInfo::kWidth, ViewFpInfo::kHeight);
      fileWindow_->show();
      // EXPECT, not ASSERT: the ASSERT macros return without a value, which does not compile in a
      // function that returns a pointer.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(fileWindow_.data()));
      fileWindow_->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(fileWindow_.data()));
      doc_ = &fileWindow_->Document();
      window_ = fileWindow_;
    }
    // Keys and wheel turns count from a loaded page, so the wait comes before the window is handed
    // to the test.
    EXPECT_TRUE(WaitForPage(*doc_));
    return window_;
  }
  int Page() const { return doc_->CurrentPage(); }
  int Step() const { return window_->FindControl<QSlider>("slider")->value(); }
  QScrollArea* Area() const { return window_->FindControl<QScrollArea>("mainframe"); }
  void Key(const QKeySequence& keys) {
    // Before any Open the main window gets the keys. The cast gives both branches of the
    // conditional the common type QWidget*.
    QTest::keySequence(window_ ? window_ : static_cast<QWidget*>(view_.data()), keys);
    QApplication::processEvents();
    // A key may change the page or the zoom, so the next check waits for the page. A null doc_
    // skips the wait. A failed ASSERT here leaves Key only, and the calling test runs on.
    if (doc_) ASSERT_TRUE(WaitForPage(*doc_));
  }
  // One notch of a common wheel is 120, positive away from the user. The event goes to the middle
  // of the viewport and is handled before sendEvent returns. Unlike Key, this does not wait for
  // the page.
  void Wheel(int dy, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* viewport = Area()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
  }

  QPointer<ViewFpInfo> fileWindow_;
  ui::Window* window_ = nullptr;
  DocumentController* doc_ = nullptr;
};

// Every key of the table, by what a user sees happen, in both document windows.
TEST_F(AppViewKeys, BothDocumentWindowsAnswerTheKeyTable) {
  for (DocumentWindow kind : {DocumentWindow::kMain, DocumentWindow::kInvoiceFile}) {
    SCOPED_TRACE(kind == DocumentWindow::kMain ? "main window" : "invoice file window");
    ui::Window* window = Open(kind, WriteNumberedPdf(folder_ + "/five.pdf", 5, 200, 200));
    const int start = Step();
    // The rows build on each other and their order matters: each starts where the one before left
    // off. The page goes 1, 2, 5, 4, 1; the zoom then goes start+1, +2, +1, +2, +1, and Ctrl+0
    // brings it back to start. A row added in the middle shifts the values expected after it.
    struct Case {
      QKeySequence keys;
      int page;
      int step;
    } cases[] = {
        {QKeySequence(Qt::Key_PageDown), 2, start},
        {QKeySequence(Qt::Key_End), 5, start},
        {QKeySequence(Qt::Key_PageUp), 4, start},
        {QKeySequence(Qt::Key_Home), 1, start},
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), 1, start + 1},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), 1, start + 2},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), 1, start + 1},
        {QKeySequence(Qt::Key_Plus), 1, start + 2},
        {QKeySequence(Qt::Key_Minus), 1, start + 1},
        {QKeySequence(Qt::CTRL | Qt::Key_0), 1, start},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.keys.toString().toStdString());
      Key(c.keys);
      EXPECT_EQ(Page(), c.page);
      EXPECT_EQ(Step(), c.step);
    }
    Key(QKeySequence(Qt::Key_F11));
    EXPECT_TRUE(window->isFullScreen());
    Key(QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(window->isFullScreen());
    // F11 also has to leave full screen by itself, without Escape.
    Key(QKeySequence(Qt::Key_F11));
    Key(QKeySequence(Qt::Key_F11));
    EXPECT_FALSE(window->isFullScreen());
  }
  // Ctrl+W closes the invoice file window and leaves the main window open.
  doc_ = nullptr;
  // doc_ is cleared first because it points into the window this key closes; Key would otherwise
  // wait on a destroyed controller.
  Key(QKeySequence(Qt::CTRL | Qt::Key_W));
  QTest::qWait(0);
  // A deferred delete waits for an event loop to take it up. Sending it by hand destroys the
  // window now, so the QPointer can be checked on the next line.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(fileWindow_.isNull());
  EXPECT_TRUE(view_->isVisible());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(AppViewKeys, EveryActionHasAKeyAndCtrlOOpensTheDialog) {
  // The actions are listed by hand, so a new KeyAction is checked only once it is added here.
  for (KeyAction action : {KeyAction::kOpen, KeyAction::kCheckFolder, KeyAction::kPrint, KeyAction::kZoomIn,
                           KeyAction::kZoomOut, KeyAction::kActualSize, KeyAction::kPreviousPage, KeyAction::kNextPage,
                           KeyAction::kFirstPage, KeyAction::kLastPage, KeyAction::kFullScreen,
                           KeyAction::kLeaveFullScreen, KeyAction::kCloseWindow, KeyAction::kQuit}) {
    EXPECT_TRUE(
        std::any_of(ViewKeys().begin(), ViewKeys().end(), [&](const ViewKey& k) { return k.action == action; }));
  }
  // The dialog is modal; the test closes it as soon as it shows and looks at its filters.
  QStringList filters;
  // Armed before the key is sent, since Key does not return while the dialog runs; the callback
  // fires inside the dialog's own event loop.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
        filters = dialog->nameFilters();
        dialog->reject();
      }
  });
  Key(QKeySequence(Qt::CTRL | Qt::Key_O));
  ASSERT_EQ(filters.size(), 2);
  EXPECT_EQ(filters[0], QString::fromUtf8("发票文件 (*.ofd *.pdf)"));
  EXPECT_EQ(filters[1], QString::fromUtf8("所有文件 (*)"));
}

TEST_F(AppViewKeys, CtrlWheelZoomsAndTheWheelPastThePageTurnsIt) {
  for (DocumentWindow kind : {DocumentWindow::kMain, DocumentWindow::kInvoiceFile}) {
    SCOPED_TRACE(kind == DocumentWindow::kMain ? "main window" : "invoice file window");
    Open(kind, WriteNumberedPdf(folder_ + "/three.pdf", 3, 200, 200));
    const int start = Step();
    Wheel(120, Qt::ControlModifier);
    EXPECT_EQ(Step(), start + 1);
    Wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(Step(), start);
    // Wheel does not wait, so the page at the restored zoom must be there before the scroll range
    // is read.
    ASSERT_TRUE(WaitForPage(*doc_));
    // With no scroll range, a single notch is already past the edge: down turns to page 2, up
    // returns to page 1.
    ASSERT_EQ(Area()->verticalScrollBar()->maximum(), 0);  // the page fits
    Wheel(-120);
    EXPECT_EQ(Page(), 2);
    Wheel(120);
    EXPECT_EQ(Page(), 1);
  }
}

TEST_F(AppViewKeys, TitleNamesTheFileAndItsEntryIsMarked) {
  const std::string a = WriteNumberedPdf(folder_ + "/a.pdf", 1);
  const std::string b = WriteOfd(folder_ + "/b.ofd");
  // With no index given, the first file of the list is the one shown.
  view_->OpenFiles({a, b});
  Settle();
  EXPECT_EQ(view_->windowTitle(), QString::fromUtf8("a.pdf - Quillet"));
  EXPECT_TRUE(Entry("file_1")->font().bold());
  EXPECT_FALSE(Entry("file_2")->font().bold());
  // The mark has to move, not add up: file_1 loses its bold as file_2 gains it.
  Entry("file_2")->click();
  EXPECT_EQ(view_->windowTitle(), QString::fromUtf8("b.ofd - Quillet"));
  EXPECT_FALSE(Entry("file_1")->font().bold());
  EXPECT_TRUE(Entry("file_2")->font().bold());
}

TEST_F(AppViewKeys, TheWindowKeepsAMinimumSize) {
  // Qt holds a resize to the widget's minimum size, so the checks are against that bound and not
  // the size asked for.
  view_->resize(200, 100);
  EXPECT_GE(view_->width(), View::kMinimumWidth);
  EXPECT_GE(view_->height(), View::kMinimumHeight);
}

TEST_F(AppViewKeys, EveryFileOnTheCommandLineIsListedAndTheLastShown) {
  // The fixture's own window goes first; view_ then takes the one built from the command line.
  delete view_;
  const std::string a = WriteNumberedPdf(folder_ + "/a.pdf", 1);
  const std::string b = WriteOfd(folder_ + "/b.ofd");
  const std::string c = WriteNumberedPdf(folder_ + "/c.pdf", 2);
  // The first argument is the program's name, so four arguments give three entries.
  view_ = CreateMainWindow(CommandLineDocuments({"quillet", a, b, c}));
  Settle();
  EXPECT_EQ(EntryNames(), (QStringList{"file_1", "file_2", "file_3"}));
  EXPECT_EQ(view_->Document().CurrentPath(), c);
  EXPECT_EQ(view_->windowTitle(), QString::fromUtf8("c.pdf - Quillet"));
}

}  // namespace
}  // namespace quillet::test

// The window framework: notifications, frame behaviour, modal runs, close rules and self-deletion.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "ui_test_env.h"

namespace quillet::test {
namespace {

// Objects given to deleteLater are destroyed only when an event loop handles the request. The
// tests mostly run outside such a loop, so this sends the pending deletions at once.
void DeleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Each test gets a fresh 800 × 572 window over the small test skin, created but not yet shown.
// Tests that need focus, mouse input or real geometry call ShowAndWait first.
class UiWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseTestSkin());
    window_ = new RecordingWindow(TestSkin());
    ASSERT_TRUE(window_->Create("Quillet", 800, 572));
  }
  void TearDown() override {
    // The QPointer turns null when the window has already been destroyed, and deleting null does
    // nothing, so this also works after a window has deleted itself.
    delete window_.data();
    DeleteDeferred();
  }
  void ShowAndWait() {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    window_->activateWindow();
    // Keyboard focus belongs to the active window, so the focus and typing steps need activation
    // and not just exposure.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }
  QPointer<RecordingWindow> window_;
};

TEST_F(UiWindowTest, SignalsArriveAsNotificationsWithTheirTypeTexts) {
  ShowAndWait();
  auto* list = new QListWidget(window_->FindControl("ly_list"));
  list->setObjectName("lst_test");
  list->addItems({"a", "b", "c"});
  auto* link = new QLabel("<a href=\"https://example.org/x\">x</a>", window_->FindControl("ly_list"));
  link->setObjectName("lb_link");
  list->show();
  link->show();
  // The list and the link were added after Create, so their parent is passed here to have their
  // signals connected.
  window_->BindControls(window_->FindControl("ly_list"));
  auto* number = window_->FindControl<QLineEdit>("e_text");

  struct Case {
    const char* what;
    std::function<void()> act;
    // Index -1 and empty text are what a notification carries when its type has no row or text to
    // report.
    Received expected;
  };
  // The order of these cases matters. Typing puts the focus into e_text, and the next case moves
  // it to the list, which is what produces killfocus. The row cases rely on the three items added
  // above, so row 2 is the last one.
  const std::vector<Case> cases = {
      {"button click",
       [&] { QTest::mouseClick(window_->FindControl("bt_go"), Qt::LeftButton); },
       {"click", "bt_go", -1, ""}},
      {"typing",
       [&] {
         number->setFocus();
         QTest::keyClicks(number, "7");
       },
       {"textchanged", "e_text", -1, ""}},
      {"focus leaves the edit", [&] { list->setFocus(); }, {"killfocus", "e_text", -1, ""}},
      {"row chosen", [&] { list->setCurrentRow(2); }, {"itemselect", "lst_test", 2, ""}},
      {"row activated", [&] { emit list->itemActivated(list->item(1)); }, {"itemactivate", "lst_test", 1, ""}},
      {"link",
       [&] { emit link->linkActivated("https://example.org/x"); },
       {"link", "lb_link", -1, "https://example.org/x"}},
      {"list helper", [&] { window_->Emit("itemlookywj", list, 4); }, {"itemlookywj", "lst_test", 4, ""}},
  };
  for (const Case& c : cases) {
    // Clearing first keeps a notification from an earlier case from satisfying this one.
    window_->received.clear();
    c.act();
    QCoreApplication::processEvents();
    // The last notification of the expected type (focus changes may bring others along).
    auto it = std::find_if(window_->received.rbegin(), window_->received.rend(),
                           [&](const Received& r) { return r.type == c.expected.type; });
    // Reaching rend means that no notification of the type arrived, and the iterator must not be
    // dereferenced then, so the check is fatal.
    ASSERT_NE(it, window_->received.rend()) << c.what;
    const Received& got = *it;
    EXPECT_EQ(got.sender, c.expected.sender) << c.what;
    EXPECT_EQ(got.index, c.expected.index) << c.what;
    EXPECT_EQ(got.text, c.expected.text) << c.what;
  }
  // Text set by the program is not an edit by the user.
  window_->received.clear();
  // The edit holds a typed 7 by now, so setting 3 really changes its text. Silence therefore shows
  // that program changes are told apart from typing, and not that nothing changed.
  number->setText("3");
  EXPECT_TRUE(window_->received.empty());
}

TEST_F(UiWindowTest, WindowInitArrivesOnceWhenFirstShown) {
  ShowAndWait();
  window_->hide();
  // Showing the window again delivers a second show event, which must not repeat windowinit.
  window_->show();
  int inits = 0;
  // The comparison adds 1 for each match and 0 otherwise.
  for (const Received& r : window_->received) inits += r.type == "windowinit";
  EXPECT_EQ(inits, 1);
}

TEST_F(UiWindowTest, ControlsAddedLaterAreBoundWhenShown) {
  ShowAndWait();
  auto* entry = new QPushButton("b.ofd");
  entry->setObjectName("file_1");
  // The button was made without a parent. Adding it to the layout makes it a child of ly_list, and
  // from then on the window owns it.
  window_->FindControl("ly_list")->layout()->addWidget(entry);
  entry->show();
  QCoreApplication::processEvents();
  // Notifications from showing the window and the button are dropped, so only the click is
  // counted.
  window_->received.clear();
  QTest::mouseClick(entry, Qt::LeftButton);
  // Exactly one is expected: a button bound twice would report the click twice, and an unbound one
  // not at all.
  ASSERT_EQ(window_->received.size(), 1u);
  EXPECT_EQ(window_->received[0].sender, "file_1");
}

TEST_F(UiWindowTest, DebugLineGoesToStandardErrorWhenTheWindowLogs) {
  for (bool log : {true, false}) {
    ui::WindowOptions options = TestSkin();
    options.log_notifications = log;
    // The options are passed in at construction, so each setting needs its own window.
    auto* window = new RecordingWindow(options);
    ASSERT_TRUE(window->Create("Quillet", 800, 572));
    // Capture starts after Create, so the text contains only what the click writes.
    testing::internal::CaptureStderr();
    window->FindControl<QAbstractButton>("bt_go")->click();
    const std::string err = testing::internal::GetCapturedStderr();
    // Comparing the search result with log tests both directions: the line must appear when
    // logging is on and be absent when it is off.
    EXPECT_EQ(err.find("_______________click\n") != std::string::npos, log) << err;
    delete window;
  }
}

TEST_F(UiWindowTest, MaximiseFillsTheWorkAreaAndSwapsTheButtons) {
  ShowAndWait();
  QWidget* max = window_->FindControl("maxbtn");
  QWidget* restore = window_->FindControl("restorebtn");
  // The geometry is saved before maximising, as restoring must bring back both position and size.
  const QRect normal = window_->geometry();
  EXPECT_TRUE(max->isVisible());
  EXPECT_FALSE(restore->isVisible());

  QTest::mouseClick(max, Qt::LeftButton);
  // The window system may apply a new geometry with a delay, so the comparison is retried until it
  // holds or times out.
  QTRY_COMPARE(window_->geometry(), window_->screen()->availableGeometry());
  EXPECT_TRUE(window_->IsMaximized());
  EXPECT_FALSE(max->isVisible());
  EXPECT_TRUE(restore->isVisible());

  QTest::mouseClick(restore, Qt::LeftButton);
  EXPECT_FALSE(window_->IsMaximized());
  QTRY_COMPARE(window_->geometry(), normal);
  EXPECT_TRUE(max->isVisible());
  EXPECT_FALSE(restore->isVisible());
}

TEST_F(UiWindowTest, HitTestFindsBordersAndStaticCaptionControls) {
  ShowAndWait();
  using Hit = ui::Window::Hit;
  // HitTest takes window coordinates, so the centre of a control is mapped from its own
  // coordinates to those of the window.
  auto center = [&](const char* name) {
    QWidget* w = window_->FindControl(name);
    return w->mapTo(window_, w->rect().center());
  };
  struct Case {
    const char* what;
    QPoint pos;
    Hit hit;
  };
  // Pixels count from 0, so the last one of an 800 × 572 window is (799, 571). The caption rows
  // show that a label or empty space there acts as caption, while a button there stays clickable.
  const std::vector<Case> cases = {
      {"top-left corner", {1, 1}, Hit::kTopLeft},
      {"top edge", {400, 2}, Hit::kTop},
      {"right edge", {798, 300}, Hit::kRight},
      {"bottom-right corner", {799, 571}, Hit::kBottomRight},
      {"title label", center("lb_title"), Hit::kCaption},
      {"empty caption", {400, 6}, Hit::kCaption},
      {"button in the caption", center("bt_go"), Hit::kClient},
      {"close button", center("closebtn"), Hit::kClient},
      {"table", center("tb_rows"), Hit::kClient},
  };
  for (const Case& c : cases) {
    // The child under the point only feeds the failure message and may be null where no child
    // covers it.
    QWidget* at = window_->childAt(c.pos);
    EXPECT_EQ(window_->HitTest(c.pos), c.hit) << c.what << " " << (at ? at->metaObject()->className() : "none") << " "
                                              << (at ? at->objectName().toStdString() : "");
  }
  window_->Maximize();
  // The same point gave kTopLeft in the first case above, so the change comes from maximising
  // alone.
  EXPECT_EQ(window_->HitTest({1, 1}), Hit::kCaption) << "no resize borders while maximised";
}

TEST_F(UiWindowTest, DraggingALabelInTheCaptionMovesTheWindowAndAButtonThereStillClicks) {
  ShowAndWait();
  QWidget* title = window_->FindControl("lb_title");
  const QPoint from = title->rect().center();
  // Both points are in the label's coordinates. Their difference of (30, 20) is the distance the
  // window has to travel.
  const QPoint to = from + QPoint(30, 20);
  const QPoint before = window_->pos();
  QTest::mousePress(title, Qt::LeftButton, {}, from);
  // The move is built by hand so that it reports the left button as held and carries a global
  // position. As in any mouse move, no button is named as the one that changed.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(title->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(title, &move);
  QTest::mouseRelease(title, Qt::LeftButton, {}, to);
  EXPECT_EQ(window_->pos(), before + QPoint(30, 20));

  window_->received.clear();
  QTest::mouseClick(window_->FindControl("bt_go"), Qt::LeftButton);
  ASSERT_EQ(window_->received.size(), 1u);
  EXPECT_EQ(window_->received[0].sender, "bt_go");
  // Clicking the button must leave the window where the drag put it.
  EXPECT_EQ(window_->pos(), before + QPoint(30, 20));
}

TEST_F(UiWindowTest, RoundCornersAreKeptAtEverySize) {
  ShowAndWait();
  // The sizes start at the created one, then go below and above it, so a mask kept from an earlier
  // size is caught. At 1000 × 700 the middle of the right edge is (999, 350), which lies outside a
  // mask made for a width of 700.
  for (QSize wanted : {QSize(800, 572), QSize(700, 460), QSize(1000, 700)}) {
    window_->resize(wanted);
    QCoreApplication::processEvents();
    const QSize size = window_->size();
    EXPECT_EQ(size, wanted);
    const QRegion mask = window_->mask();
    // An empty region means that no mask is set at all, and the checks below would then say
    // nothing about rounding.
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(size.width() - 1, size.height() - 1)));
    EXPECT_TRUE(mask.contains(QPoint(size.width() / 2, 0)));
    EXPECT_TRUE(mask.contains(QPoint(size.width() - 1, size.height() / 2)));
    EXPECT_TRUE(mask.contains(QPoint(size.width() / 2, size.height() - 1)));
  }
}

TEST_F(UiWindowTest, ShowModalReturnsTheCloseCodeAndTheWindowDeletesItself) {
  // Zero and 42 show that the code itself is returned, not just accepted or refused.
  for (int code : {1, 0, 42}) {
    auto* dialog = new RecordingWindow(TestSkin(), window_);
    ASSERT_TRUE(dialog->Create("child", 500, 572));
    dialog->CenterWindow();
    QPointer<RecordingWindow> alive(dialog);
    // ShowModal blocks until the dialog closes, so the close is queued beforehand and runs once
    // the modal loop starts. Passing the dialog as context drops the call if the dialog is
    // destroyed first.
    QTimer::singleShot(0, dialog, [dialog, code] { dialog->Close(code); });
    EXPECT_EQ(dialog->ShowModal(), code);
    // The dialog's own deletion is deferred, so it has to be flushed before the pointer is
    // checked.
    DeleteDeferred();
    EXPECT_TRUE(alive.isNull());
  }
}

// A system close request: only the main window ends the program; a child closes alone; both stop their
// jobs; a window that swallows the request stays.
TEST(UiSystemClose, FollowsTheWindowsRule) {
  ASSERT_TRUE(UseTestSkin());
  struct Case {
    ui::SystemClose rule;
    bool program_ends;
    bool window_closes;
    int stop_job_calls;
  };
  const std::vector<Case> cases = {
      {ui::SystemClose::kQuitApplication, true, true, 1},
      {ui::SystemClose::kCloseWindow, false, true, 1},
      {ui::SystemClose::kIgnore, false, false, 0},
  };
  // A normal quit gives 0, so a different value shows that the loop was ended by the sentinel and
  // not by the window.
  constexpr int kStillRunning = 7;
  // Otherwise Qt would quit with 0 once the window closed, and the kCloseWindow row would look
  // like kQuitApplication.
  QApplication::setQuitOnLastWindowClosed(false);  // the test's window is the only one
  for (const Case& c : cases) {
    auto* window = new RecordingWindow(TestSkin(c.rule));
    ASSERT_TRUE(window->Create("Quillet", 800, 572));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QPointer<RecordingWindow> alive(window);
    // The start value -1 cannot be mistaken for a count, so it reveals a queued call that did not
    // run.
    int stop_calls = -1;
    // The request travels the platform's path (the window manager's close message).
    QTimer::singleShot(0, [window, &stop_calls] {
      window->windowHandle()->close();
      // The count is copied at once because the window may be gone by the time exec returns.
      stop_calls = window->stop_job_calls;
    });
    QTimer sentinel;
    sentinel.setSingleShot(true);
    QObject::connect(&sentinel, &QTimer::timeout, [] { QCoreApplication::exit(kStillRunning); });
    // Rows that do not end the program would leave exec running for good. After 300 ms the
    // sentinel ends it with 7, while a quitting window returns 0 earlier.
    sentinel.start(300);
    const int exit_code = QApplication::exec();
    sentinel.stop();
    EXPECT_EQ(exit_code, c.program_ends ? 0 : kStillRunning);
    EXPECT_EQ(stop_calls, c.stop_job_calls);
    DeleteDeferred();
    EXPECT_EQ(alive.isNull(), c.window_closes);
    // Under kIgnore the window is still there and is freed here. In the other rows the pointer is
    // already null.
    delete alive.data();
  }
  // The setting belongs to the whole application, so it is put back for the tests that follow.
  QApplication::setQuitOnLastWindowClosed(true);
}

}  // namespace
}  // namespace quillet::test

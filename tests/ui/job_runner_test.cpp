// The job layer: typed results on the window's thread, progress in the overlay, jobs stopped with their
// window, mail held back while a box runs, and a modal run ended from outside.
#include "ui/job_runner.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "ui/busy_overlay.h"
#include "ui/message_box.h"
#include "ui_test_env.h"

namespace quillet::test {
namespace {

void DeleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class UiJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseTestSkin());
    window_ = new RecordingWindow(TestSkin());
    ASSERT_TRUE(window_->Create("jobs", 500, 400));
    overlay_ = new ui::BusyOverlay(window_);
    window_->Jobs().SetOverlay(overlay_);
  }
  void TearDown() override {
    delete window_.data();
    DeleteDeferred();
  }
  QPointer<RecordingWindow> window_;
  ui::BusyOverlay* overlay_ = nullptr;
};

TEST_F(UiJobTest, TheResultReachesItsTypedHandlerAndProgressTheOverlay) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  std::optional<std::string> got;
  QThread* handler_thread = nullptr;
  window_->Jobs().Start<std::string>(
      "token-1",
      [released](ui::JobContext& job) {
        job.Progress(1, 4, "第一步");
        released.wait();
        return job.Token() + ":done";
      },
      [&](std::string result) {
        got = result;
        handler_thread = QThread::currentThread();
      });
  EXPECT_TRUE(overlay_->IsShown());
  QTRY_COMPARE(overlay_->progress()->value(), 1);
  EXPECT_EQ(overlay_->progress()->maximum(), 4);
  EXPECT_EQ(overlay_->text()->text(), QString::fromUtf8("第一步"));
  release->set_value();
  QTRY_VERIFY(got.has_value());
  EXPECT_EQ(*got, "token-1:done");
  EXPECT_EQ(handler_thread, QCoreApplication::instance()->thread());
  EXPECT_FALSE(overlay_->IsShown());
  EXPECT_EQ(window_->Jobs().Running(), 0);
}

// A long job offers "停止": the button and Escape set its stop flag, and its handler still gets what the
// job did up to the stop. A plain job offers none, and Escape leaves it running.
TEST_F(UiJobTest, StopAndEscapeStopALongJobWhoseHandlerStillRuns) {
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.data()));
  enum class Way { kButton, kEscape };
  for (Way way : {Way::kButton, Way::kEscape}) {
    auto steps = std::make_shared<std::atomic<int>>(0);
    std::optional<int> got;
    window_->Jobs().StartStoppable<int>(
        {},
        [steps](ui::JobContext& job) {
          while (!job.Stopped()) {
            ++*steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          return steps->load();
        },
        [&](int n) { got = n; });
    ASSERT_TRUE(overlay_->IsShown());
    ASSERT_NE(overlay_->stopButton(), nullptr);
    EXPECT_TRUE(overlay_->stopButton()->isVisible());
    EXPECT_EQ(overlay_->stopButton()->text(), QString::fromUtf8("停止"));
    QTRY_VERIFY(steps->load() > 0);
    if (way == Way::kButton)
      QTest::mouseClick(overlay_->stopButton(), Qt::LeftButton);
    else
      QTest::keyClick(window_.data(), Qt::Key_Escape);
    QTRY_VERIFY(got.has_value());
    EXPECT_GT(*got, 0) << int(way);
    EXPECT_FALSE(overlay_->IsShown());
    EXPECT_EQ(window_->Jobs().Running(), 0);
  }

  auto release = std::make_shared<std::atomic<bool>>(false);
  bool delivered = false;
  window_->Jobs().Start<int>(
      {},
      [release](ui::JobContext&) {
        while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return 1;
      },
      [&](int) { delivered = true; });
  EXPECT_FALSE(overlay_->stopButton()->isVisible());
  QTest::keyClick(window_.data(), Qt::Key_Escape);
  *release = true;
  QTRY_VERIFY(delivered);
}

// Close(), a system close and the window's destruction stop the job, wait for it, and drop its result.
TEST_F(UiJobTest, ClosingOrDestroyingTheWindowStopsItsJob) {
  enum class End { kClose, kSystemClose, kDestroy };
  for (End end : {End::kClose, End::kSystemClose, End::kDestroy}) {
    if (!window_) SetUp();
    auto saw_stop = std::make_shared<std::atomic<bool>>(false);
    auto delivered = std::make_shared<bool>(false);
    window_->Jobs().Start<int>(
        {},
        [saw_stop](ui::JobContext& job) {
          while (!job.Stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          *saw_stop = true;
          return 1;
        },
        [delivered](int) { *delivered = true; });
    switch (end) {
      case End::kClose:
        window_->Close();
        break;
      case End::kSystemClose:
        window_->close();
        break;
      case End::kDestroy:
        delete window_.data();
        break;
    }
    EXPECT_TRUE(saw_stop->load()) << int(end);  // waited for the worker
    QCoreApplication::processEvents();
    DeleteDeferred();
    EXPECT_FALSE(*delivered) << int(end);
    EXPECT_TRUE(window_.isNull()) << int(end);
  }
}

TEST_F(UiJobTest, AWorkerBusyPastTheBoundEndsUnseen) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto delivered = std::make_shared<bool>(false);
  window_->Jobs().Start<int>(
      {},
      [released](ui::JobContext&) {
        released.wait();
        return 2;
      },
      [delivered](int) { *delivered = true; });
  EXPECT_FALSE(window_->Jobs().Shutdown(20));
  EXPECT_EQ(window_->Jobs().Start<int>(
                {}, [](ui::JobContext&) { return 3; }, [delivered](int) { *delivered = true; }),
            0u);
  release->set_value();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  QCoreApplication::processEvents();
  EXPECT_FALSE(*delivered);
}

// A box's own loop (an engine warning in the middle of opening a file) delivers no worker mail; it
// arrives once the box is gone.
TEST_F(UiJobTest, MailWaitsWhileABoxRunsAndArrivesAfterIt) {
  size_t mail_inside = 99;
  bool result_inside = true;
  bool result = false;
  std::promise<void> posted;
  ui::MessageHook previous = ui::SetMessageHook([&](const ui::MessageRequest&) {
    window_->mailbox()->Post(200);
    window_->Jobs().StartQuiet<int>(
        {}, [](ui::JobContext&) { return 1; }, [&](int) { result = true; });
    QTRY_COMPARE(window_->Jobs().Running(), 1);
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      QCoreApplication::processEvents();
    }
    mail_inside = window_->mail.size();
    result_inside = result;
  });
  ui::ShowWarning(window_, "warning");
  ui::SetMessageHook(previous);
  EXPECT_EQ(mail_inside, 0u);
  EXPECT_FALSE(result_inside);
  QTRY_VERIFY(result);
  ASSERT_EQ(window_->mail.size(), 1u);
  EXPECT_EQ(window_->mail[0].first, 200);
}

// The application's exit ends every loop, ShowModal's too; closing the window afterwards must not touch
// the finished run (AddressSanitizer: stack-use-after-return before).
TEST_F(UiJobTest, AModalRunEndedByExitLeavesNothingBehind) {
  auto* dialog = new RecordingWindow(TestSkin(), window_);
  ASSERT_TRUE(dialog->Create("child", 300, 200));
  QPointer<RecordingWindow> alive(dialog);
  int code = -1;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [] { QCoreApplication::exit(3); });
    code = dialog->ShowModal();
    ASSERT_FALSE(alive.isNull());
    dialog->Close(5);
  });
  EXPECT_EQ(QApplication::exec(), 3);
  EXPECT_EQ(code, ui::Window::kSystemCloseCode);
  DeleteDeferred();
  EXPECT_TRUE(alive.isNull());
}

}  // namespace
}  // namespace quillet::test

// Worker threads post to their window through the Mailbox; nothing leaks or dangles after the window dies.
#include "ui/mailbox.h"

#include <QPointer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <future>
#include <thread>

#include "ui_test_env.h"

namespace quillet::test {
namespace {

std::atomic<int> g_freed{0};

// A payload that counts its own destruction, on whichever thread it happens.
class CountedPayload : public ui::PayloadOf<std::string> {
 public:
  explicit CountedPayload(std::string text) : PayloadOf(std::move(text)) {}
  ~CountedPayload() override { ++g_freed; }
};

class UiMailboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseBuildSkin());
    g_freed = 0;
  }
};

TEST_F(UiMailboxTest, PostsFromAWorkerArriveOnTheWindowsThreadInOrder) {
  auto* window = new RecordingWindow();
  ASSERT_TRUE(window->Create("Quillet", 800, 572));
  std::thread worker([mailbox = window->mailbox()] {
    EXPECT_TRUE(mailbox->Post(4001));
    EXPECT_TRUE(mailbox->Post(200, std::make_unique<CountedPayload>("answer")));
    EXPECT_TRUE(mailbox->Post(210725, std::make_unique<CountedPayload>("done")));
  });
  worker.join();
  QTRY_COMPARE(window->mail.size(), size_t(3));
  EXPECT_EQ(window->mail[0], std::make_pair(4001, std::string()));
  EXPECT_EQ(window->mail[1], std::make_pair(200, std::string("answer")));
  EXPECT_EQ(window->mail[2], std::make_pair(210725, std::string("done")));
  EXPECT_EQ(g_freed, 2) << "the window's handler owns and frees each payload";
  delete window;
}

TEST_F(UiMailboxTest, AWorkerThatOutlivesItsWindowHasItsPostsDroppedAndFreed) {
  auto* window = new RecordingWindow();
  ASSERT_TRUE(window->Create("Quillet", 800, 572));
  std::promise<void> window_gone;
  std::shared_future<void> gone = window_gone.get_future().share();
  std::atomic<int> dropped{0};
  std::thread worker([mailbox = window->mailbox(), gone, &dropped] {
    gone.wait();
    for (int i = 0; i < 100; ++i) {
      if (!mailbox->Post(200, std::make_unique<CountedPayload>("late"))) ++dropped;
    }
  });
  window->Close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  window_gone.set_value();
  worker.join();
  EXPECT_EQ(dropped, 100);
  EXPECT_EQ(g_freed, 100);
}

TEST_F(UiMailboxTest, PostsQueuedBeforeTheWindowDiedAreFreedUndelivered) {
  auto* window = new RecordingWindow();
  ASSERT_TRUE(window->Create("Quillet", 800, 572));
  auto mailbox = window->mailbox();
  std::thread worker([mailbox] {
    for (int i = 0; i < 10; ++i) mailbox->Post(200, std::make_unique<CountedPayload>("queued"));
  });
  worker.join();
  delete window;  // before the UI thread ran its event loop
  EXPECT_EQ(g_freed, 10);
  EXPECT_FALSE(mailbox->IsOpen());
  QCoreApplication::processEvents();
  EXPECT_EQ(g_freed, 10);
}

TEST_F(UiMailboxTest, PostsRacingTheWindowsDeathNeitherCrashNorLeak) {
  auto* window = new RecordingWindow();
  ASSERT_TRUE(window->Create("Quillet", 800, 572));
  std::atomic<bool> go{false};
  std::atomic<int> posted{0};
  std::thread worker([mailbox = window->mailbox(), &go, &posted] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) posted += mailbox->Post(1, std::make_unique<CountedPayload>("x"));
  });
  go = true;
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  delete window;
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(g_freed, 2000) << "every payload freed once: delivered, dropped with its event, or refused";
  EXPECT_LE(posted, 2000);
}

}  // namespace
}  // namespace quillet::test

// Worker threads post to their window through the Mailbox; nothing leaks or dangles after the window dies.
#include "ui/mailbox.h"

#include <QPointer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "ui_test_env.h"

namespace quillet::test {
namespace {

// Atomic because payloads are destroyed on the window's thread or on a worker, depending on how
// each post ends.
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
    ASSERT_TRUE(UseTestSkin());
    g_freed = 0;
  }
};

TEST_F(UiMailboxTest, PostsFromAWorkerArriveOnTheWindowsThreadInOrder) {
  auto* window = new RecordingWindow(TestSkin());
  ASSERT_TRUE(window->Create("Quillet", 800, 572));
  // The worker captures the mailbox and not the window, so it never touches the widget from its
  // own thread.
  std::thread worker([mailbox = window->mailbox()] {
    EXPECT_TRUE(mailbox->Post(4001));
    EXPECT_TRUE(mailbox->Post(200, std::make_unique<CountedPayload>("answer")));
    EXPECT_TRUE(mailbox->Post(210725, std::make_unique<CountedPayload>("done")));
  });
  // All three posts are made before any event is processed; the wait below then runs the loop that
  // delivers them.
  worker.join();
  QTRY_COMPARE(window->mail.size(), size_t(3));
  EXPECT_EQ(window->mail[0], std::make_pair(4001, std::string()));
  EXPECT_EQ(window->mail[1], std::make_pair(200, std::string("answer")));
  EXPECT_EQ(window->mail[2], std::make_pair(210725, std::string("done")));
  EXPECT_EQ(g_freed, 2) << "the window's handler owns and frees each payload";
  delete window;
}

// However the window ends, mail queued before the end and mail posted after it are freed undelivered,
// and the mailbox refuses every later post.
TEST_F(UiMailboxTest, MailAroundTheWindowsEndIsFreedUndelivered) {
  struct Case {
    const char* what;
    std::function<void(RecordingWindow*, QWidget* owner)> end;
  };
  const std::vector<Case> cases = {
      {"Close", [](RecordingWindow* w, QWidget*) { w->Close(); }},
      {"deleted", [](RecordingWindow* w, QWidget*) { delete w; }},
      {"its owner deleted", [](RecordingWindow*, QWidget* owner) { delete owner; }},
  };
  for (const Case& c : cases) {
    g_freed = 0;
    auto* owner = new QWidget;
    // In the third case the owner is already gone by the end of the pass, so this pointer is null
    // and the last delete does nothing; in the other two it frees the owner.
    QPointer<QWidget> owner_alive(owner);
    auto* window = new RecordingWindow(TestSkin(), owner);
    ASSERT_TRUE(window->Create("Quillet", 800, 572));
    QPointer<RecordingWindow> alive(window);
    auto mailbox = window->mailbox();
    std::thread before([mailbox] {
      for (int i = 0; i < 10; ++i) mailbox->Post(200, std::make_unique<CountedPayload>("queued"));
    });
    // No events run between this join and the window's end, so the ten mails are still queued when
    // it comes.
    before.join();
    c.end(window, owner);
    std::atomic<int> refused{0};
    std::thread after([mailbox, &refused] {
      // Each refused post adds 1, since Post returns false then.
      for (int i = 0; i < 10; ++i) refused += !mailbox->Post(200, std::make_unique<CountedPayload>("late"));
    });
    after.join();
    QCoreApplication::sendPostedEvents();
    // The window may outlive Close() until its deferred delete runs; while it does, it must have
    // received no mail.
    if (alive) {
      EXPECT_TRUE(alive->mail.empty()) << c.what;
    }
    // Deferred deletes are requested by type because the plain call above does not run them here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << c.what;
    EXPECT_FALSE(mailbox->IsOpen()) << c.what;
    EXPECT_EQ(refused, 10) << c.what;
    // Ten queued before the end and ten posted after it.
    EXPECT_EQ(g_freed, 20) << c.what;
    delete owner_alive.data();
  }
}

TEST_F(UiMailboxTest, PostsRacingTheWindowsDeathNeitherCrashNorLeak) {
  auto* window = new RecordingWindow(TestSkin());
  ASSERT_TRUE(window->Create("Quillet", 800, 572));
  std::atomic<bool> go{false};
  std::atomic<int> posted{0};
  // The worker spins until go is set, so its posts overlap the event processing and the delete
  // below.
  std::thread worker([mailbox = window->mailbox(), &go, &posted] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) posted += mailbox->Post(1, std::make_unique<CountedPayload>("x"));
  });
  go = true;
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  // Deleted before the join on purpose: joining first would end the race this test is about. The
  // join must still come before go and posted leave scope, because the worker holds references to
  // them.
  delete window;
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(g_freed, 2000) << "every payload freed once: delivered, dropped with its event, or refused";
  // How many posts are accepted depends on timing, so only the upper bound holds; the exact check
  // is the freed count.
  EXPECT_LE(posted, 2000);
}

}  // namespace
}  // namespace quillet::test

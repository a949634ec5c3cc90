// Batch workers write state changes while the window registers files: every write must land.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "library/local_store.h"
#include "store_test_util.h"

namespace quillet {
namespace {

std::string Digest(const char* prefix, int n) { return prefix + std::to_string(n); }

// Rows "a0" to "a149" and "b0" to "b149" exist before the threads start, so each state change has
// a row to hit. Each worker touches its own prefix alone, which makes the final counts exact: 150
// rows in state 1, 150 in state 2 and 300 inserts left at 0.
TEST(LocalStoreConcurrency, TwoWritingThreadsAndInsertsLoseNoUpdate) {
  LocalStore store(test::FreshDbPath());
  constexpr int kPerWorker = 150;
  constexpr int kInserts = 300;
  for (int i = 0; i < kPerWorker; ++i) {
    ASSERT_TRUE(store.AddFile(Digest("a", i), "/a.pdf", "PDF"));
    ASSERT_TRUE(store.AddFile(Digest("b", i), "/b.pdf", "PDF"));
  }

  std::atomic<int> failures{0};
  std::atomic<bool> go{false};
  auto worker = [&](const char* prefix, int state) {
    // A store object per worker, on the same file, so the writes compete between separate stores
    // instead of sharing one object.
    LocalStore own(store.DbPath());
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kPerWorker; ++i) {
      if (!own.SetLoadState(Digest(prefix, i), state)) ++failures;
      if (i % 2 == 0 && !own.ClearExists(Digest(prefix, i))) ++failures;
      if (!own.FindFile(Digest(prefix, i))) ++failures;
      own.CountPending();
    }
  };
  std::thread first(worker, "a", 1);
  std::thread second(worker, "b", 2);
  go = true;
  int inserted = 0;
  for (int i = 0; i < kInserts; ++i) inserted += store.AddFile(Digest("new", i), "/new.ofd", "OFD") ? 1 : 0;
  first.join();
  second.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(inserted, kInserts);
  FileFilter filter;
  filter.pageSize = 1000;
  filter.loadState = 1;
  EXPECT_EQ(store.CountFiles(filter), kPerWorker);
  filter.loadState = 2;
  EXPECT_EQ(store.CountFiles(filter), kPerWorker);
  filter.fileType = "OFD";
  filter.loadState = 0;
  EXPECT_EQ(store.CountFiles(filter), kInserts);
  // Even values of i clear the flag: 75 rows per worker, 150 for both, which happens to equal
  // kPerWorker.
  EXPECT_EQ(test::RawColumn(store.DbPath(), "SELECT count(*) FROM FP WHERE ISEX=0"),
            std::vector<std::string>{std::to_string(kPerWorker)});
  // The preloaded rows have all left state 0, so the pending ones are exactly the new inserts.
  EXPECT_EQ(store.CountPending(), kInserts);
}

}  // namespace
}  // namespace quillet

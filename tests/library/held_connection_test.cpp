// A job's thread keeps one connection open for its store operations; other threads go on as before.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "library/invoice_index.h"
#include "library/local_store.h"
#include "library/store_connection.h"
#include "store_test_util.h"

namespace quillet {
namespace {

// Gives 32 characters, the length of an MD5 in hex. Only the last digit of n counts, so values
// from 0 to 9 stay distinct.
std::string Digest(int n) { return std::string(31, 'a') + std::to_string(n % 10); }

TEST(HeldStoreConnection, TheThreadsOperationsShareItAndEveryWriteLands) {
  LocalStore store(test::FreshDbPath());
  const std::string other = test::FreshDbPath();
  {
    // The enclosing block limits the hold: the checks after it run on connections of their own.
    const HeldStoreConnection held(store.DbPath());
    ASSERT_TRUE(held.Held());
    // Borrowing depends on both path and thread: another database, or the same one from another
    // thread, gets its own connection.
    EXPECT_TRUE(StoreConnection(store.DbPath()).Borrowed());
    EXPECT_FALSE(StoreConnection(other).Borrowed());
    EXPECT_FALSE(HeldStoreConnection(store.DbPath()).Held()) << "one per thread";
    std::thread([&] { EXPECT_FALSE(StoreConnection(store.DbPath()).Borrowed()); }).join();

    // The same statements again and again, and writes from another thread's own connections meanwhile.
    std::thread writer([&] {
      LocalStore own(store.DbPath());
      for (int i = 0; i < 20; ++i) EXPECT_TRUE(own.AddFile("b" + std::to_string(i), "/b.pdf", "PDF"));
    });
    InvoiceIndex index(store);
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(store.AddFile(Digest(i), "/a" + std::to_string(i) + ".pdf", "PDF"));
      ExtractedInvoice data;
      data.md5 = Digest(i);
      data.number = "0000" + std::to_string(i);
      // Odd digits are recorded as failed (state 2), even ones as extracted (state 1).
      EXPECT_TRUE(i % 2 ? index.RecordFailed(Digest(i), "not an invoice") : index.RecordExtracted(data));
      EXPECT_EQ(store.FindFile(Digest(i))->isLoad, i % 2 ? 2 : 1);
    }
    writer.join();
    // Counted after the join, so the writer's 20 files and the 10 added here are all in.
    EXPECT_EQ(store.CountFiles(FileFilter{}), 30);
  }
  // Failures leave a row in FPDATA too, hence 10 rows, though only the 5 even digits have ISLOAD
  // 1.
  EXPECT_EQ(test::RawColumn(store.DbPath(), "SELECT count(*) FROM FPDATA"), std::vector<std::string>{"10"});
  EXPECT_EQ(test::RawColumn(store.DbPath(), "SELECT count(*) FROM FP WHERE ISLOAD=1"), std::vector<std::string>{"5"});
  EXPECT_FALSE(StoreConnection(store.DbPath()).Borrowed());
}

// The held connection keeps statements for reuse. Were the inner query given the one still being
// stepped, it would disturb the outer loop's position; with its own, each of 3 outer rows sees all
// 3 rows, which makes 9.
TEST(HeldStoreConnection, AStatementRunInsideTheRowsOfTheSameOneGetsItsOwn) {
  LocalStore store(test::FreshDbPath());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(store.AddFile(Digest(i), "/a.pdf", "PDF"));
  const HeldStoreConnection held(store.DbPath());
  StoreConnection conn(store.DbPath());
  const char* sql = "SELECT MD5 FROM FP ORDER BY ID";
  int outer = 0;
  int inner = 0;
  {
    Statement rows(conn, sql);
    while (rows.Step() == SQLITE_ROW) {
      ++outer;
      Statement again(conn, sql);
      while (again.Step() == SQLITE_ROW) ++inner;
    }
  }
  EXPECT_EQ(outer, 3);
  EXPECT_EQ(inner, 9);
  Statement reused(conn, sql);
  EXPECT_EQ(reused.Step(), SQLITE_ROW);
  EXPECT_EQ(reused.Text(0), Digest(0)) << "a kept statement starts from the first row";
}

// With a schema version one above the known one, the hold is refused, a read does not borrow, and
// a connection for writing is not Ok.
TEST(HeldStoreConnection, ALibraryOfANewerVersionIsNotHeld) {
  const std::string db = test::FreshDbPath();
  test::RawExec(db,
                "CREATE TABLE FP (ID INTEGER PRIMARY KEY, MD5 TEXT, PATH TEXT, FILETYPE TEXT, OPENDATE TEXT,"
                " ISLOAD INTEGER DEFAULT 0, ISEX INTEGER DEFAULT 1);"
                "PRAGMA user_version=" +
                    std::to_string(kStoreSchemaVersion + 1));
  const HeldStoreConnection held(db);
  EXPECT_FALSE(held.Held());
  EXPECT_FALSE(StoreConnection(db, StoreAccess::kRead).Borrowed());
  EXPECT_FALSE(StoreConnection(db, StoreAccess::kWrite).Ok());
}

}  // namespace
}  // namespace quillet

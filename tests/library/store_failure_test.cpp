// Library writes that fail reach the user once per run with the folder and the cause; a library of a
// newer version is read but never written.
#include "library/store_failure.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/files.h"
#include "library/local_store.h"
#include "library/store_connection.h"
#include "store_test_util.h"

namespace quillet {
namespace {

// What the handler was last given, and how often it was called.
struct Told {
  int count = 0;
  std::string folder;
  std::string cause;
};

// Reads in binary so that comparisons are byte for byte; a file that cannot be opened gives an
// empty string.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StoreFailureTest : public ::testing::Test {
 protected:
  void SetUp() override { StartRun(); }
  // A new run of the program: the next failure is told again.
  void StartRun() {
    told_ = {};
    // Installing a handler is also what arms the report again: the second case below expects a
    // count of 1 although the first one has already been told.
    SetStoreFailureHandler([this](const std::string& folder, const std::string& cause) {
      ++told_.count;
      told_.folder = folder;
      told_.cause = cause;
    });
  }
  // The handler captures this fixture, which gtest destroys after the test, so it must not stay
  // installed.
  void TearDown() override { SetStoreFailureHandler(nullptr); }
  Told told_;
};

TEST_F(StoreFailureTest, AnUnusableLibraryFileIsToldOnceWithItsFolderAndKeptAsItWas) {
  struct Case {
    const char* what;
    std::string content;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"random bytes", std::string(8192, '\x5a'), "已损坏"},
      {"a text file", "not a database, but somebody's notes\n", "已损坏"},
  };
  for (const Case& c : cases) {
    StartRun();
    const std::string db = test::FreshDbPath();
    { std::ofstream(db, std::ios::binary) << c.content; }
    // The stream above sits in its own block so that the content is flushed and closed before the
    // store opens the file.
    LocalStore store(db);
    // An insert, an update and a user record all fail, yet together they may produce one report.
    EXPECT_FALSE(store.AddFile(std::string(32, 'a'), "/tmp/a.ofd", "OFD")) << c.what;
    EXPECT_FALSE(store.SetLoadState(std::string(32, 'a'), 1)) << c.what;
    EXPECT_FALSE(store.SaveUser("13800000000", "t", "r")) << c.what;
    EXPECT_EQ(told_.count, 1) << c.what << ": once per run, not once per write";
    EXPECT_EQ(told_.folder, std::filesystem::path(db).parent_path().string()) << c.what;
    EXPECT_NE(told_.cause.find(c.cause), std::string::npos) << c.what << ": " << told_.cause;
    EXPECT_EQ(Bytes(db), c.content) << c.what << ": nothing existing is lost";
  }
}

TEST_F(StoreFailureTest, ALibraryOfANewerVersionIsReadButNeverWritten) {
  const std::string db = test::FreshDbPath();
  const std::string digest(32, 'b');
  // The file is marked as newer by its user_version, five above the supported one; the extra
  // column stands for a schema this program does not know.
  test::RawExec(db,
                "CREATE TABLE FP (ID INTEGER PRIMARY KEY, MD5 TEXT, PATH TEXT, FILETYPE TEXT, OPENDATE TEXT,"
                " ISLOAD INTEGER DEFAULT 0, ISEX INTEGER DEFAULT 1, SIGNATURE TEXT, SOMETHING_NEW TEXT);"
                "CREATE TABLE USERINFO (username TEXT, token TEXT, resh_token TEXT, createdate TEXT);"
                "INSERT INTO FP (MD5, PATH, FILETYPE, OPENDATE) VALUES ('" +
                    digest +
                    "', '/tmp/b.pdf', 'PDF', '2026-01-02 03:04:05');"
                    "PRAGMA user_version=" +
                    std::to_string(kStoreSchemaVersion + 5));
  // Taken after RawExec has closed its connection and before the store opens the file.
  const std::string before = Bytes(db);

  LocalStore store(db);
  ASSERT_TRUE(store.FindFile(digest));
  EXPECT_EQ(store.FindPath(digest), "/tmp/b.pdf");
  EXPECT_EQ(store.CountFiles(FileFilter{}), 1);

  // Insert, update and delete are each refused, while the lookups above succeeded and told nothing
  // that would raise the count past 1.
  EXPECT_FALSE(store.AddFile(std::string(32, 'c'), "/tmp/c.pdf", "PDF"));
  EXPECT_FALSE(store.SetPath(digest, "/elsewhere.pdf"));
  EXPECT_FALSE(store.RemoveFile(digest));
  EXPECT_EQ(told_.count, 1);
  EXPECT_NE(told_.cause.find("更新版本"), std::string::npos) << told_.cause;

  // Stricter than comparing rows: a switch to WAL, for instance, changes bytes in the database
  // header even when no row changes.
  EXPECT_EQ(Bytes(db), before);
  EXPECT_FALSE(std::filesystem::exists(db + "-wal")) << "not even the journal mode was changed";
  EXPECT_EQ(test::RawColumn(db, "PRAGMA user_version").at(0), std::to_string(kStoreSchemaVersion + 5));
}

TEST(StoreFailureCause, NamesTheCauseInTheUsersWordsWithSqlitesMessage) {
  // SQLite's message follows in parentheses, and an empty message leaves the parentheses out.
  // READONLY and CANTOPEN share the same words.
  EXPECT_EQ(StoreFailureCause(SQLITE_FULL, "database or disk is full"), "磁盘已满 (database or disk is full)");
  EXPECT_EQ(StoreFailureCause(SQLITE_READONLY, ""), "没有写入权限");
  EXPECT_EQ(StoreFailureCause(SQLITE_CANTOPEN, "unable to open database file"),
            "没有写入权限 (unable to open database file)");
}

}  // namespace
}  // namespace quillet

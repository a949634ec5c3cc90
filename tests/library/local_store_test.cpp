/*
 * Tests LocalStore, the SQLite store of file rows and user rows, by calling it and then checking
 * the result through its own reads or through raw SQL on the same database file. Raw SQL also
 * builds the starting points the store's methods cannot make: rows with chosen dates, older table
 * layouts and tokens in plain text. The tables appear with the first statement the store runs, so
 * raw inserts into a new library have to come after a call to the store.
 */
#include "library/local_store.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/app_paths.h"
#include "library/invoice_index.h"
#include "library/store_connection.h"
#include "store_test_util.h"

namespace quillet {
namespace {

using test::FreshDbPath;
using test::RawColumn;
using test::RawExec;

// Pads the number with zeros on the left to the 32 characters of an MD5 in hex, so Digest(7) is 31
// zeros and a 7. Different numbers give different digests.
std::string Digest(int n) {
  std::string d = std::to_string(n);
  return std::string(32 - d.size(), '0') + d;
}

TEST(LocalStore, DefaultDatabaseIsPimDbInTheDataFolderAndTheCurrentDirectoryStays) {
  std::string before = std::filesystem::current_path().string();
  LocalStore store;
  EXPECT_EQ(store.DbPath(), DataDir() + "/pim.db");
  // A write comes before the check for the file, so the test does not depend on whether
  // constructing the store already creates it.
  EXPECT_TRUE(store.AddFile(Digest(1), "/tmp/a.pdf", "PDF"));
  EXPECT_TRUE(std::filesystem::exists(DataDir() + "/pim.db"));
  EXPECT_EQ(std::filesystem::current_path().string(), before);
}

TEST(LocalStore, FileRowOperations) {
  LocalStore store(FreshDbPath());
  const std::string d = Digest(7);
  EXPECT_FALSE(store.HasFile(d));
  EXPECT_FALSE(store.FindFile(d));
  EXPECT_EQ(store.FindPath(d), "");

  ASSERT_TRUE(store.AddFile(d, "/home/u/发票/a.ofd", "OFD"));
  EXPECT_TRUE(store.HasFile(d));
  auto row = store.FindFile(d);
  ASSERT_TRUE(row);
  // Ids start at 1 in a new table, and later tests use them as the insertion number of a row.
  EXPECT_EQ(row->id, "1");
  EXPECT_EQ(row->md5, d);
  EXPECT_EQ(row->path, "/home/u/发票/a.ofd");
  EXPECT_EQ(row->fileType, "OFD");
  EXPECT_EQ(row->isLoad, 0);
  // The time is taken from the clock, so only its shape can be checked: 19 characters with the
  // separators in place. The date filter compares such strings, which needs the fixed width.
  ASSERT_EQ(row->openDate.size(), 19u);  // 2021-07-05 09:03:07
  EXPECT_EQ(row->openDate[4], '-');
  EXPECT_EQ(row->openDate[10], ' ');
  EXPECT_EQ(store.CountPending(), 1);
  ASSERT_EQ(store.ListPending().size(), 1u);

  EXPECT_TRUE(store.SetPath(d, "/elsewhere/a.ofd"));
  EXPECT_EQ(store.FindPath(d), "/elsewhere/a.ofd");
  // Pending means load state 0 on a file still marked as existing. State 2 takes the row out of
  // the count, going back to 0 returns it, and ClearExists removes it again although its state is
  // still 0.
  EXPECT_TRUE(store.SetLoadState(d, 2));
  EXPECT_EQ(store.FindFile(d)->isLoad, 2);
  EXPECT_EQ(store.CountPending(), 0);
  EXPECT_TRUE(store.SetLoadState(d, 0));
  EXPECT_EQ(store.CountPending(), 1);
  EXPECT_TRUE(store.ClearExists(d));
  EXPECT_EQ(store.CountPending(), 0);
  EXPECT_TRUE(store.ListPending().empty());

  // statements that match nothing still ran
  EXPECT_TRUE(store.SetPath(Digest(99), "/x"));
  EXPECT_TRUE(store.SetLoadState(Digest(99), 1));
  EXPECT_TRUE(store.ClearExists(Digest(99)));

  // The capture has to start before the call, and the comparison covers all of the output, so one
  // more line on stderr would fail the test.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(store.RemoveFile(d));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quillet library: delete FP success: " + d + "\n");
  EXPECT_FALSE(store.HasFile(d));

  // A downloaded file starts in state 1, unlike one from AddFile, and so is not waiting for
  // extraction.
  ASSERT_TRUE(store.AddDownloadedFile(Digest(8), "/data/file/8.pdf", "PDF"));
  EXPECT_EQ(store.FindFile(Digest(8))->isLoad, 1);
  EXPECT_EQ(store.CountPending(), 0);
}

TEST(LocalStore, LastOfSeveralMatchingRowsWinsAndUpdatesReachAll) {
  LocalStore store(FreshDbPath());
  const std::string d = Digest(3);
  ASSERT_TRUE(store.AddFile(d, "/first.pdf", "PDF"));
  ASSERT_TRUE(store.AddFile(Digest(4), "/other.pdf", "PDF"));
  // The store accepts a digest it already holds. Keeping one row per content is left to the
  // caller, so reads need a rule for duplicates: the highest id wins, here 3 over 1.
  ASSERT_TRUE(store.AddFile(d, "/second.pdf", "PDF"));
  EXPECT_EQ(store.FindFile(d)->path, "/second.pdf");
  EXPECT_EQ(store.FindFile(d)->id, "3");
  EXPECT_EQ(store.FindPath(d), "/second.pdf");

  EXPECT_TRUE(store.SetLoadState(d, 1));
  EXPECT_EQ(RawColumn(store.DbPath(), "SELECT ISLOAD FROM FP WHERE MD5='" + d + "'"),
            (std::vector<std::string>{"1", "1"}));
  EXPECT_TRUE(store.RemoveFile(d));
  // Both rows of the digest are gone while the one stored between them stays.
  EXPECT_EQ(RawColumn(store.DbPath(), "SELECT MD5 FROM FP"), std::vector<std::string>{Digest(4)});
}

TEST(LocalStore, ValuesWithQuotesAreStoredAndFoundAsGiven) {
  LocalStore store(FreshDbPath());
  const std::string path = "/home/o'brien/O'Brien.pdf";
  ASSERT_TRUE(store.AddFile(Digest(5), path, "PDF"));
  EXPECT_EQ(store.FindPath(Digest(5)), path);
  // Pasted into the statement, the quote would end the string and the rest would run as SQL.
  // Reading the path back whole shows that the table is still there and the text was kept as data.
  ASSERT_TRUE(store.SetPath(Digest(5), path + "'; DROP TABLE FP; --"));
  EXPECT_EQ(store.FindFile(Digest(5))->path, path + "'; DROP TABLE FP; --");
  EXPECT_FALSE(store.HasFile("x' OR '1'='1"));
  FileFilter filter;
  // If this text became part of the condition it would match every row, and the count would be 1
  // for the row added above.
  filter.fileType = "PDF' OR '1'='1";
  EXPECT_EQ(store.CountFiles(filter), 0);
}

// Rows with chosen open dates, inserted after the store has made its tables.
void AddDatedRows(const LocalStore& store, const std::vector<std::pair<std::string, std::string>>& rows) {
  // A failed ASSERT in a helper leaves only the helper, so the calling test would go on without
  // its rows.
  ASSERT_EQ(store.CountPending(), 0);  // creates the tables
  // One transaction for all rows saves a commit for each of them, which matters with the 330 rows
  // of the longest list.
  std::string sql = "BEGIN;";
  int n = 0;
  for (const auto& [date, type] : rows) {
    ++n;
    // The load state cycles through 1, 2, 0 from the first row on, so rows 3, 6, 9 and so on are
    // pending. Digest, path and id all follow the same n.
    sql += "INSERT INTO FP (MD5, PATH, FILETYPE, OPENDATE, ISLOAD, ISEX) VALUES ('" + Digest(n) + "', '/f" +
           std::to_string(n) + "', '" + type + "', '" + date + "', " + std::to_string(n % 3) + ", 1);";
  }
  RawExec(store.DbPath(), sql + "COMMIT;");
}

TEST(LocalStore, DateFilterAdmitsTheWholeRangeAndItsPagesAddUpToTheCount) {
  LocalStore store(FreshDbPath());
  std::vector<std::pair<std::string, std::string>> rows = {{"2021-06-30 23:59:59", "PDF"},
                                                           {"2021-07-01 00:00:00", "PDF"},
                                                           {"2021-07-05 23:59:58", "OFD"},
                                                           {"2021-07-05 23:59:59", "PDF"},
                                                           {"2021-07-06 00:00:00", "OFD"}};
  // Spreads 22 rows over 1 to 5 July at noon: five each on the first two days and four on each of
  // the others. All of them lie inside the range filtered below.
  for (int i = 0; i < 22; ++i) rows.push_back({"2021-07-0" + std::to_string(1 + i % 5) + " 12:00:00", "PDF"});
  AddDatedRows(store, rows);

  FileFilter filter;
  filter.startDate = "2021-07-01";
  filter.endDate = "2021-07-05";
  // The 22 noon rows plus those at 2021-07-01 00:00:00 and 2021-07-05 23:59:58. The end day stops
  // one second before its last, so the row at 23:59:59 is left out.
  EXPECT_EQ(store.CountFiles(filter), 24);
  filter.pageSize = 10;
  std::vector<std::string> seen;
  // With ten rows a page, 24 rows fill pages of 10, 10 and 4. The fourth page must be empty, or
  // the total below would be too high.
  for (filter.pageNumber = 1; filter.pageNumber <= 4; ++filter.pageNumber)
    for (const FpRecord& r : store.ListFiles(filter)) {
      // Comparing the strings orders them by time, because the fields run from year to second with
      // fixed widths.
      EXPECT_GE(r.openDate, "2021-07-01 00:00:00");
      EXPECT_LE(r.openDate, "2021-07-05 23:59:58");
      seen.push_back(r.id);
    }
  EXPECT_EQ(seen.size(), 24u);
  // As many distinct ids as rows seen: no row came up on two pages, so together with the total
  // none was missed.
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 24u);

  struct Case {
    std::string start, end, type;
    int state;
    int count;
  } cases[] = {
      {"2021-07-01", "2021-07-05", "OFD", -1, 1},
      {"2021-07-01", "2021-07-05", "PDF", -1, 23},
      {"", "2021-06-30", "", -1, 0},  // the whole end day up to 23:59:58 only
      {"2021-07-05", "", "", -1, 3 + 4},
      {"", "", "", -1, 27},  // no condition at all: every row
      {"", "", "", 0, 9},
      {"2021-07-01", "2021-07-05", "", 1, 7},
  };
  for (const Case& c : cases) {
    FileFilter f;
    f.startDate = c.start;
    f.endDate = c.end;
    f.fileType = c.type;
    // State -1 sets no condition on the state. With state 0 and no dates, a third of the 27 rows
    // match, 9; with state 1, nine rows match, of which rows 1 and 4 fall outside the dates,
    // leaving 7.
    f.loadState = c.state;
    // More than the 27 rows there are, so a single page must hold everything that was counted.
    f.pageSize = 100;
    EXPECT_EQ(store.CountFiles(f), c.count) << c.start << "|" << c.end << "|" << c.type << "|" << c.state;
    EXPECT_EQ(store.ListFiles(f).size(), size_t(c.count)) << c.start << "|" << c.end << "|" << c.type;
  }
}

TEST(LocalStore, PageThreeOfTenSkipsTwentyRowsInStoredOrder) {
  LocalStore store(FreshDbPath());
  // All rows share one open date, so the date cannot settle their order and the pages have to
  // follow the ids.
  std::vector<std::pair<std::string, std::string>> rows(35, {"2022-01-02 03:04:05", "PDF"});
  AddDatedRows(store, rows);
  FileFilter filter;
  filter.startDate = "2022-01-01";
  filter.pageSize = 10;
  filter.pageNumber = 3;
  auto page = store.ListFiles(filter);
  ASSERT_EQ(page.size(), 10u);
  // Pages count from 1: page 3 skips (3 - 1) * 10 = 20 rows and starts at id 21.
  for (size_t i = 0; i < page.size(); ++i) EXPECT_EQ(page[i].id, std::to_string(21 + i));
  filter.pageNumber = 4;
  // The last page holds what is left of the 35 rows, 35 - 30 = 5.
  EXPECT_EQ(store.ListFiles(filter).size(), 5u);
}

TEST(LocalStore, PendingListStopsAtOneHundred) {
  LocalStore store(FreshDbPath());
  AddDatedRows(store, std::vector<std::pair<std::string, std::string>>(330, {"2022-01-02 03:04:05", "PDF"}));
  EXPECT_EQ(store.CountPending(), 110);  // n % 3 == 0
  auto pending = store.ListPending();
  ASSERT_EQ(pending.size(), 100u);
  EXPECT_EQ(pending.front().id, "3");
  // Every third row is pending, so the hundredth has id 300. The ten after it, 303 to 330, are
  // counted but not listed.
  EXPECT_EQ(pending.back().id, "300");
}

TEST(LocalStore, UnopenableDatabaseGivesFailureValuesAndLogsEachFailure) {
  std::string dir = test::MakeTempDir("blocked");
  test::WriteFile(dir + "/plainfile", "x");
  // The parent of the database path is an ordinary file, so neither the folder nor the database
  // can be created there, whatever rights the test runs with.
  LocalStore store(dir + "/plainfile/pim.db");  // a folder that cannot exist
  testing::internal::CaptureStderr();
  // CountFiles answers -1, which sets a failure apart from an empty library. CountPending answers
  // 0 in both cases, so its caller cannot tell them apart.
  EXPECT_EQ(store.CountFiles(FileFilter{}), -1);
  EXPECT_EQ(store.CountPending(), 0);
  EXPECT_FALSE(store.AddFile(Digest(1), "/a.pdf", "PDF"));
  EXPECT_FALSE(store.HasFile(Digest(1)));
  EXPECT_FALSE(store.FindFile(Digest(1)));
  EXPECT_EQ(store.FindPath(Digest(1)), "");
  EXPECT_FALSE(store.SetLoadState(Digest(1), 1));
  EXPECT_TRUE(store.ListFiles(FileFilter{}).empty());
  EXPECT_TRUE(store.ListPending().empty());
  EXPECT_FALSE(store.SaveUser("u", "a", "r"));
  EXPECT_EQ(store.LoadUser().userName, "");
  EXPECT_FALSE(store.RemoveUsers());
  // Has to stay the last call: it logs a line of its own wording, and the check at the end expects
  // that line in last place.
  EXPECT_FALSE(store.RemoveFile(Digest(1)));
  std::string out = testing::internal::GetCapturedStderr();
  std::istringstream lines(out);
  std::vector<std::string> logged;
  const std::string prefix = "quillet library: ";
  for (std::string line; std::getline(lines, line);) {
    // the failure handler's own line for each failed write (store_failure.h) is not counted here
    if (line.rfind(prefix + store.DbPath() + ": ", 0) != 0) logged.push_back(line);
  }
  // One line for each of the 13 calls above; a call added or removed there changes this number.
  ASSERT_EQ(logged.size(), 13u) << out;
  for (size_t i = 0; i + 1 < logged.size(); ++i)
    EXPECT_EQ(logged[i].rfind(prefix + "Open database fail: ", 0), 0u) << logged[i];
  EXPECT_EQ(logged.back(), prefix + "delete FP error: " + Digest(1));
}

TEST(LocalStore, DatabaseFileWithoutTablesIsRepaired) {
  // Two ways for a database to lack the tables: a file of zero bytes, which SQLite takes as an
  // empty database, and a real database that holds only a table the store does not know.
  for (bool empty : {true, false}) {
    std::string path = FreshDbPath();
    if (empty) {
      test::WriteFile(path, "");
    } else {
      RawExec(path, "CREATE TABLE other (x TEXT); INSERT INTO other VALUES ('kept');");
    }
    LocalStore store(path);
    // The first statement already has to find its table, so the repair comes before the query and
    // the answer is 0 rows, not a failure.
    EXPECT_EQ(store.CountPending(), 0);
    EXPECT_EQ(store.CountFiles(FileFilter{}), 0);
    EXPECT_TRUE(store.AddFile(Digest(1), "/a.pdf", "PDF"));
    EXPECT_TRUE(store.SaveUser("u", "a", "r"));
    EXPECT_EQ(store.CountPending(), 1);
    EXPECT_EQ(RawColumn(path, "PRAGMA user_version"), std::vector<std::string>{std::to_string(kStoreSchemaVersion)});
    EXPECT_EQ(RawColumn(path, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    if (!empty) {
      // The repair adds what is missing and leaves other tables with their rows alone.
      EXPECT_EQ(RawColumn(path, "SELECT x FROM other"), std::vector<std::string>{"kept"});
    }
  }
}

TEST(LocalStore, ExistingLibraryOpensUnchanged) {
  std::string path = FreshDbPath();
  // No user_version is set, so it is SQLite's default of 0. The tables exist nevertheless, so the
  // store may not conclude from the version that the library is new and has to be created.
  RawExec(path,
          "CREATE TABLE FP (ID INTEGER PRIMARY KEY AUTOINCREMENT, MD5 varchar(32), PATH varchar(512),"
          " FILETYPE varchar(8), OPENDATE varchar(20), ISLOAD int, ISEX int);"
          "CREATE TABLE USERINFO (username varchar(64), token varchar(1024), resh_token varchar(1024),"
          " createdate varchar(20));"
          "INSERT INTO FP (MD5, PATH, FILETYPE, OPENDATE, ISLOAD, ISEX)"
          " VALUES ('abc', '/old.ofd', 'OFD', '2021-07-05 09:03:07', 1, 1);"
          "INSERT INTO USERINFO VALUES ('13800000000', 'plain-access', 'plain-refresh', '2021-07-05 09:03:07');");
  LocalStore store(path);
  auto row = store.FindFile("abc");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->path, "/old.ofd");
  EXPECT_EQ(row->isLoad, 1);
  EXPECT_EQ(row->openDate, "2021-07-05 09:03:07");
  UserRecord user = store.LoadUser();
  EXPECT_EQ(user.userName, "13800000000");
  // Tokens stored in plain text come back as they are, which keeps the user of such a library
  // signed in.
  EXPECT_EQ(user.accessToken, "plain-access");
  EXPECT_EQ(user.refreshToken, "plain-refresh");
  EXPECT_TRUE(store.AddFile("def", "/new.pdf", "PDF"));
  // The id goes on from the row already there, so the table was kept and not built anew.
  EXPECT_EQ(store.FindFile("def")->id, "2");
}

// An FP table from a program that kept no load or existence flags gets both; its rows count as not
// extracted and present.
TEST(LocalStore, AnOldTableWithoutFlagsGetsThem) {
  std::string path = FreshDbPath();
  RawExec(path,
          "CREATE TABLE FP (ID INTEGER PRIMARY KEY, MD5 TEXT, PATH TEXT, FILETYPE TEXT, OPENDATE TEXT);"
          "INSERT INTO FP (MD5, PATH, FILETYPE, OPENDATE) VALUES ('abc', '/old.ofd', 'OFD', '2021-07-05 09:03:07');"
          "PRAGMA user_version=1;");
  LocalStore store(path);
  // The count covers both added flags: a row that read as extracted or as no longer existing would
  // not be pending.
  EXPECT_EQ(store.CountPending(), 1);
  ASSERT_TRUE(store.FindFile("abc"));
  EXPECT_EQ(store.FindFile("abc")->isLoad, 0);
  EXPECT_EQ(RawColumn(path, "PRAGMA user_version"), std::vector<std::string>{std::to_string(kStoreSchemaVersion)});
}

TEST(LocalStore, UserRowsLastWinsUpdateReachesAllRemoveClearsAll) {
  LocalStore store(FreshDbPath());
  EXPECT_EQ(store.LoadUser().userName, "");
  ASSERT_TRUE(store.SaveUser("first", "a1", "r1"));
  // SaveUser adds a row and does not replace the first one. LoadUser returns the newest, so a
  // caller that wants a single user has to call RemoveUsers before.
  ASSERT_TRUE(store.SaveUser("second", "a2", "r2"));
  UserRecord user = store.LoadUser();
  EXPECT_EQ(user.userName, "second");
  EXPECT_EQ(user.accessToken, "a2");
  EXPECT_EQ(user.refreshToken, "r2");

  ASSERT_TRUE(store.UpdateTokens("a3", "r3"));
  // both rows now carry the new tokens: drop the second and read the first
  RawExec(store.DbPath(), "DELETE FROM USERINFO WHERE username='second'");
  user = store.LoadUser();
  EXPECT_EQ(user.userName, "first");
  EXPECT_EQ(user.accessToken, "a3");
  EXPECT_EQ(user.refreshToken, "r3");

  ASSERT_TRUE(store.SaveUser("third", "a4", "r4"));
  // Two rows exist at this point, first and third. The raw query below confirms that both went,
  // not just the one LoadUser would return.
  EXPECT_TRUE(store.RemoveUsers());
  user = store.LoadUser();
  EXPECT_EQ(user.userName, "");
  EXPECT_EQ(user.accessToken, "");
  EXPECT_EQ(user.refreshToken, "");
  EXPECT_TRUE(RawColumn(store.DbPath(), "SELECT username FROM USERINFO").empty());
  EXPECT_TRUE(store.UpdateTokens("x", "y"));  // no row: still ran
}

// Joins the raw bytes of the files directly in the folder. That takes in the write-ahead log
// beside the database, where recent writes can lie before they reach the main file.
std::string ReadAllFiles(const std::string& dir) {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    all += std::string(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

TEST(LocalStore, TokensRoundTripAndNeverLieReadableInTheDatabase) {
  std::string path = FreshDbPath();
  LocalStore store(path);
  const std::string access = "eyJhbGciOiJIUzI1NiJ9.access-token-7f3a9c";
  const std::string refresh = "refresh-token-2b8e11d4-令牌";
  ASSERT_TRUE(store.SaveUser("13800000000", access, refresh));
  UserRecord user = store.LoadUser();
  EXPECT_EQ(user.accessToken, access);
  EXPECT_EQ(user.refreshToken, refresh);
  // The update has to seal the tokens just as SaveUser does, and what is read back must be the
  // plain value again.
  ASSERT_TRUE(store.UpdateTokens(access + "-2", refresh + "-2"));
  EXPECT_EQ(store.LoadUser().accessToken, access + "-2");

  std::string stored = RawColumn(path, "SELECT token FROM USERINFO").at(0);
  EXPECT_NE(stored, access + "-2");
  // the file and its write-ahead log hold neither token in any form we can read
  std::string bytes = ReadAllFiles(std::filesystem::path(path).parent_path().string());
  // This part occurs in the token as first saved and as updated, so a readable copy of either one
  // would be found, even in a page or log frame no longer in use.
  EXPECT_EQ(bytes.find("access-token"), std::string::npos);
  EXPECT_EQ(bytes.find("refresh-token"), std::string::npos);
  EXPECT_NE(bytes.find("13800000000"), std::string::npos);  // the search itself works

  RawExec(path, "UPDATE USERINFO SET token='plain-token', resh_token='cGxhaW4='");
  user = store.LoadUser();
  // A value that was not sealed by the store is returned unchanged and is not treated as an error
  // or an empty token.
  EXPECT_EQ(user.accessToken, "plain-token");
  EXPECT_EQ(user.refreshToken, "cGxhaW4=");  // valid base64 but no sealed blob: as it stands
}

// The signature verdict is kept with each file, read back with it and listed with it.
TEST(LocalStore, TheSignatureVerdictIsKeptWithTheFile) {
  const std::string path = FreshDbPath();
  LocalStore store(path);
  ASSERT_TRUE(store.AddFile(Digest(1), "/a.ofd", "OFD"));
  ASSERT_TRUE(store.AddFile(Digest(2), "/b.ofd", "OFD"));
  EXPECT_EQ(store.FindFile(Digest(1))->signature, "") << "not checked yet";
  ASSERT_TRUE(store.SetSignature(Digest(1), "changed"));
  ASSERT_TRUE(store.SetSignature(Digest(2), "intact"));
  EXPECT_EQ(store.FindFile(Digest(1))->signature, "changed");
  FileFilter all;
  all.pageSize = 10;
  std::vector<std::string> listed;
  for (const FpRecord& r : store.ListFiles(all)) listed.push_back(r.signature);
  // Both verdicts appear in stored order, each with its own file, so setting one did not touch the
  // other row.
  EXPECT_EQ(listed, (std::vector<std::string>{"changed", "intact"}));
  LibrarySearch search;
  search.files.pageSize = 10;
  listed.clear();
  // Neither file has extracted data here. The index lists them all the same, and it has its own
  // query, which must read the verdict column too.
  for (const LibraryEntry& e : InvoiceIndex(store).List(search)) listed.push_back(e.file.signature);
  EXPECT_EQ(listed, (std::vector<std::string>{"changed", "intact"}));
}

// A library of the version before (files with their extracted data) opens with its rows, which read as
// not checked, and takes verdicts.
TEST(LocalStore, ALibraryOfTheVersionBeforeGetsTheSignatureColumn) {
  const std::string path = FreshDbPath();
  RawExec(path,
          "CREATE TABLE FP (ID INTEGER PRIMARY KEY, MD5 TEXT, PATH TEXT, FILETYPE TEXT, OPENDATE TEXT,"
          " ISLOAD INTEGER DEFAULT 0, ISEX INTEGER DEFAULT 1);"
          "CREATE TABLE USERINFO (username TEXT, token TEXT, resh_token TEXT, createdate TEXT);"
          "CREATE TABLE FPDATA (MD5 TEXT PRIMARY KEY, RECORDID INTEGER DEFAULT 0, FPZL TEXT DEFAULT '',"
          " FPDM TEXT DEFAULT '', FPHM TEXT DEFAULT '', KPRQ TEXT DEFAULT '', XFMC TEXT DEFAULT '',"
          " XFSH TEXT DEFAULT '', GFMC TEXT DEFAULT '', GFSH TEXT DEFAULT '', JE TEXT DEFAULT '',"
          " SE TEXT DEFAULT '', JSHJ TEXT DEFAULT '', MESSAGE TEXT DEFAULT '', TQSJ TEXT DEFAULT '');"
          "INSERT INTO FP (MD5, PATH, FILETYPE, OPENDATE, ISLOAD, ISEX)"
          " VALUES ('abc', '/old.ofd', 'OFD', '2021-07-05 09:03:07', 1, 1);"
          "INSERT INTO FPDATA (MD5, FPHM) VALUES ('abc', '25577301');"
          "PRAGMA user_version=3;");
  LocalStore store(path);
  auto row = store.FindFile("abc");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->path, "/old.ofd");
  // A row from before the column existed reads as an empty string, the same as a new file that has
  // not been checked.
  EXPECT_EQ(row->signature, "");
  EXPECT_EQ(RawColumn(path, "PRAGMA user_version"), std::vector<std::string>{std::to_string(kStoreSchemaVersion)});
  // Writing to the old row shows that the column was really added; an empty value on reading alone
  // would not prove it.
  ASSERT_TRUE(store.SetSignature("abc", "unsigned"));
  LibrarySearch search;
  search.files.pageSize = 10;
  auto rows = InvoiceIndex(store).List(search);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].file.signature, "unsigned");
  ASSERT_TRUE(rows[0].invoice);
  // The extracted data is still tied to its file by the digest, so the step to the new version
  // kept FPDATA along with FP.
  EXPECT_EQ(rows[0].invoice->number, "25577301");
}

}  // namespace
}  // namespace quillet

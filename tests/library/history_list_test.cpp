/*
 * Runs HistoryList and RegisterFile over real files in temporary folders and a fresh SQLite
 * library for each test. A test writes content made by Bytes, adds the file, then finds its row by
 * the digest of the same bytes computed again. Entries follow the path as spelled, rows follow the
 * content, so the tests check the two separately. ConnectionCount and RowCount look at SQLite from
 * outside the list.
 */
#include "library/history_list.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "common/codecs.h"
#include "store_test_util.h"

namespace quillet {
namespace {

using test::MakeTempDir;
using test::WriteFile;

// The same size and seed give the same bytes, so a test can rebuild a file's content for its
// digest instead of keeping it. Each 97th byte, from the first on, becomes the low byte of its
// index, so the content holds zero bytes too. Size 0 gives an empty string.
std::string Bytes(size_t size, char seed) {
  std::string bytes(size, seed);
  for (size_t i = 0; i < size; i += 97) bytes[i] = char(i);
  return bytes;
}

// Counts the SQLite connections the process opens while it lives: SQLite runs every automatic extension
// on each new connection.
class ConnectionCount {
 public:
  ConnectionCount() {
    // The counter is shared by all instances, so each new one starts it again at zero; two alive
    // at once would disturb each other's count.
    opened_ = 0;
    // SQLite takes the hook as a function without parameters but calls it with the three that
    // Count declares, hence the cast. The destructor must pass the same pointer, or the hook would
    // stay registered.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Count));
  }
  ~ConnectionCount() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Count)); }
  int Opened() const { return opened_; }

 private:
  static int Count(sqlite3*, char**, const sqlite3_api_routines*) {
    ++opened_;
    // Any other result would make the opening of the connection fail.
    return SQLITE_OK;
  }
  static inline std::atomic<int> opened_{0};
};

// Counts in the table itself, so a second row for the same digest shows up, which a lookup by
// digest would hide.
int RowCount(const HistoryList& list) {
  return std::stoi(test::RawColumn(list.Store().DbPath(), "SELECT count(*) FROM FP").at(0));
}

TEST(HistoryList, SamePathTwiceGivesOneEntryAndOneRow) {
  HistoryList list{LocalStore(test::FreshDbPath())};
  std::string dir = MakeTempDir("h");
  std::string path = dir + "/发票 a.Ofd";
  WriteFile(path, Bytes(5000, 'a'));

  auto entry = list.AddToHistory(path);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "file_1");
  EXPECT_EQ(entry->text, "发票 a.Ofd");
  EXPECT_EQ(entry->path, path);
  EXPECT_FALSE(list.AddToHistory(path));
  EXPECT_EQ(list.Paths(), std::vector<std::string>{path});
  EXPECT_EQ(RowCount(list), 1);

  auto row = list.Store().FindFile(Md5Hex(Bytes(5000, 'a')));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->path, AnsiToUtf8(path));
  EXPECT_EQ(row->fileType, "OFD");
  EXPECT_EQ(row->isLoad, 0);

  // another spelling of the same file: a second entry, but the library knows the digest already
  auto other = list.AddToHistory(dir + "/./发票 a.Ofd");
  ASSERT_TRUE(other);
  // The refused second add used up no number, so this entry is file_2 and not file_3.
  EXPECT_EQ(other->name, "file_2");
  EXPECT_EQ(list.Paths().size(), 2u);
  EXPECT_EQ(RowCount(list), 1);

  // the next run starts with an empty list over the same library
  HistoryList nextRun{list.Store()};
  EXPECT_TRUE(nextRun.Paths().empty());
  EXPECT_EQ(nextRun.AddToHistory(path)->name, "file_1");
  EXPECT_EQ(RowCount(nextRun), 1);
}

TEST(HistoryList, OnlySizesStrictlyInsideTheWindowAreRegistered) {
  HistoryList list{LocalStore(test::FreshDbPath())};
  std::string dir = MakeTempDir("sizes");
  struct Case {
    // Both limits are outside the window: 1024 and 409600 are refused, 1025 and 409599 are taken.
    size_t size;
    bool registered;
  } cases[] = {{0, false}, {1024, false}, {1025, true}, {409599, true}, {409600, false}, {2000000, false}};
  int n = 0;
  for (const Case& c : cases) {
    std::string path = dir + "/f" + std::to_string(n) + ".pdf";
    WriteFile(path, Bytes(c.size, char('a' + n)));
    auto entry = list.AddToHistory(path);
    ASSERT_TRUE(entry) << c.size;  // listed whatever its size
    // The increment happens here, so the next line goes back to n - 1 for the seed. The third
    // file, for example, is f2.pdf with seed 'c', is listed as file_3 and is looked up with 'a' +
    // 3 - 1.
    EXPECT_EQ(entry->name, "file_" + std::to_string(++n));
    EXPECT_EQ(list.Store().HasFile(Md5Hex(Bytes(c.size, char('a' + n - 1)))), c.registered) << c.size;
  }
  // a file that cannot be read is listed, not registered
  auto missing = list.AddToHistory(dir + "/missing.pdf");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->name, "file_7");
  EXPECT_EQ(RowCount(list), 2);
}

// The folder import's summary says why a file did not enter the library, so registering says it too.
TEST(HistoryList, RegisteringSaysWhetherTheFileIsInTheLibraryAndWhyNot) {
  const LocalStore store(test::FreshDbPath());
  const std::string dir = MakeTempDir("why");
  ASSERT_EQ(mkdir((dir + "/folder.pdf").c_str(), 0700), 0);
  WriteFile(dir + "/copy.pdf", Bytes(5000, 'a'));
  struct Case {
    std::string name;
    std::string bytes;
    Registration expected;
  } cases[] = {
      {"new.pdf", Bytes(5000, 'a'), Registration::kAdded},
      {"copy.pdf", "", Registration::kKnown},  // the same content as new.pdf
      {"tiny.pdf", Bytes(1024, 'b'), Registration::kTooSmall},
      {"large.pdf", Bytes(409600, 'c'), Registration::kTooLarge},
      {"missing.pdf", "", Registration::kUnreadable},
      {"folder.pdf", "", Registration::kUnreadable},
  };
  // The order matters: new.pdf must be registered before copy.pdf can be known. Empty bytes mean
  // that nothing is written, which leaves the copy and the folder made above as they are and
  // missing.pdf absent.
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    if (!c.bytes.empty()) WriteFile(path, c.bytes);
    const Registration got = RegisterFile(store, path);
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(InLibrary(got), c.expected == Registration::kAdded || c.expected == Registration::kKnown) << c.name;
  }
  EXPECT_EQ(test::RawColumn(store.DbPath(), "SELECT count(*) FROM FP").at(0), "1");
}

TEST(HistoryList, FileTypeIsTheUpperCasedExtensionOfTheFileName) {
  HistoryList list{LocalStore(test::FreshDbPath())};
  // The dot asked for in the folder's name must not be taken for the start of an extension when
  // the file is noext.
  std::string dir = MakeTempDir("types.d");
  struct Case {
    std::string name, type;
  } cases[] = {{"a.pdf", "PDF"}, {"b.Ofd", "OFD"}, {"c.pdf.bak", "BAK"}, {"noext", ""}};
  char seed = 'a';
  for (const Case& c : cases) {
    WriteFile(dir + "/" + c.name, Bytes(3000, seed));
    list.AddToHistory(dir + "/" + c.name);
    auto row = list.Store().FindFile(Md5Hex(Bytes(3000, seed++)));
    ASSERT_TRUE(row) << c.name;
    EXPECT_EQ(row->fileType, c.type) << c.name;
  }
}

TEST(HistoryList, ImportFolderAddsEveryInvoiceAndReportsEachOne) {
  HistoryList list{LocalStore(test::FreshDbPath())};
  std::string dir = MakeTempDir("import");
  std::filesystem::create_directories(dir + "/sub");
  WriteFile(dir + "/a.PDF", Bytes(2000, 'a'));
  WriteFile(dir + "/sub/b.ofd", Bytes(2000, 'b'));
  WriteFile(dir + "/sub/c.txt", Bytes(2000, 'c'));
  // Listed beforehand, so the import still accepts and reports a.PDF but passes no entry for it;
  // only b.ofd counts as new.
  list.AddToHistory(dir + "/a.PDF");

  std::vector<std::string> reported;
  int newEntries = 0;
  auto accepted = list.ImportFolder(dir, [&](const std::string& path, const std::optional<HistoryEntry>& entry) {
    reported.push_back(path);
    newEntries += entry ? 1 : 0;
  });
  EXPECT_EQ(accepted, reported);
  // Compared as a set, since the order of the folder walk is not part of what is tested.
  EXPECT_EQ(std::set<std::string>(accepted.begin(), accepted.end()),
            (std::set<std::string>{dir + "/a.PDF", dir + "/sub/b.ofd"}));
  EXPECT_EQ(newEntries, 1);
  EXPECT_EQ(list.Paths().size(), 2u);
  EXPECT_EQ(RowCount(list), 2);
  EXPECT_TRUE(list.ImportFolder(dir + "/missing").empty());
}

// A large import spends its time on its files, not on opening the library again for every statement.
TEST(HistoryList, RegisteringUsesOneConnectionAndAFolderWalkOneInAll) {
  HistoryList list{LocalStore(test::FreshDbPath())};
  const std::string dir = MakeTempDir("connections");
  for (char seed : {'a', 'b', 'c', 'd'}) WriteFile(dir + "/" + seed + ".pdf", Bytes(3000, seed));
  WriteFile(dir + "/copy.pdf", Bytes(3000, 'a'));
  ASSERT_EQ(list.Store().CountPending(), 0);  // the library exists before counting starts

  struct Case {
    const char* what;
    std::function<void()> run;
    int connections;
  } cases[] = {
      {"a new file", [&] { EXPECT_EQ(RegisterFile(list.Store(), dir + "/a.pdf"), Registration::kAdded); }, 1},
      {"a known file", [&] { EXPECT_EQ(RegisterFile(list.Store(), dir + "/copy.pdf"), Registration::kKnown); }, 1},
      {"a folder of five", [&] { EXPECT_EQ(list.ImportFolder(dir).size(), 5u); }, 1},
  };
  for (const Case& c : cases) {
    const ConnectionCount count;
    c.run();
    EXPECT_EQ(count.Opened(), c.connections) << c.what;
  }
  // Five files but four contents: copy.pdf shares its digest with a.pdf.
  EXPECT_EQ(RowCount(list), 4);
}

}  // namespace
}  // namespace quillet

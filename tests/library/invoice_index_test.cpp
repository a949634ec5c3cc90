// The extracted invoice data beside the library's files: the schema step that adds it, what one
// transaction records, copies of one invoice and the searches.
#include "library/invoice_index.h"

#include <gtest/gtest.h>

#include <optional>

#include "library/store_connection.h"
#include "store_test_util.h"

namespace quillet {
namespace {

using test::FreshDbPath;
using test::RawColumn;
using test::RawExec;

std::string Digest(int n) { return std::string(31, 'a') + char('0' + n); }

ExtractedInvoice Invoice(const std::string& md5, const std::string& code, const std::string& number,
                         const std::string& seller, const std::string& total) {
  ExtractedInvoice e;
  e.md5 = md5;
  e.code = code;
  e.number = number;
  e.issueDate = "2024-05-06";
  e.sellerName = seller;
  e.sellerTaxNumber = "91320000MA1" + number.substr(0, 3);
  e.total = total;
  e.amount = total;
  return e;
}

// A library written before the extracted data was kept opens with its rows, and they read as files
// without data.
TEST(InvoiceIndex, AStoreOfTheVersionBeforeGetsTheTableAndKeepsItsRows) {
  std::string path = FreshDbPath();
  RawExec(path,
          "CREATE TABLE FP (ID INTEGER PRIMARY KEY, MD5 TEXT, PATH TEXT, FILETYPE TEXT, OPENDATE TEXT,"
          " ISLOAD INTEGER DEFAULT 0, ISEX INTEGER DEFAULT 1);"
          "CREATE TABLE USERINFO (username TEXT, token TEXT, resh_token TEXT, createdate TEXT);"
          "INSERT INTO FP (MD5, PATH, FILETYPE, OPENDATE, ISLOAD, ISEX)"
          " VALUES ('abc', '/old.ofd', 'OFD', '2021-07-05 09:03:07', 1, 1);"
          "PRAGMA user_version=2;");
  InvoiceIndex index(path);
  LibrarySearch all;
  all.files.pageSize = 50;
  auto rows = index.List(all);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].file.path, "/old.ofd");
  EXPECT_EQ(rows[0].file.isLoad, 1);
  EXPECT_FALSE(rows[0].invoice);
  EXPECT_EQ(rows[0].copies, 1);
  EXPECT_EQ(RawColumn(path, "PRAGMA user_version"), std::vector<std::string>{std::to_string(kStoreSchemaVersion)});
  EXPECT_EQ(RawColumn(path, "SELECT count(*) FROM FPDATA"), std::vector<std::string>{"0"});
}

TEST(InvoiceIndex, AnOutcomeAndTheStateAreWrittenTogether) {
  std::string path = FreshDbPath();
  LocalStore store(path);
  InvoiceIndex index(store);
  ASSERT_TRUE(store.AddFile(Digest(1), "/a.pdf", "PDF"));
  ASSERT_TRUE(index.RecordExtracted(Invoice(Digest(1), "032001900111", "12345678", "某某公司", "113.00")));
  EXPECT_EQ(store.FindFile(Digest(1))->isLoad, 1);
  EXPECT_EQ(index.Find(Digest(1))->total, "113.00");

  // Failing later drops the data and keeps the reason.
  ASSERT_TRUE(index.RecordFailed(Digest(1), "不是发票"));
  EXPECT_EQ(store.FindFile(Digest(1))->isLoad, 2);
  EXPECT_FALSE(index.Find(Digest(1)));
  LibrarySearch all;
  all.files.pageSize = 50;
  EXPECT_EQ(index.List(all)[0].failure, "不是发票");

  // A write that cannot finish leaves neither half: with the state column gone the update fails, and the
  // data written before it in the same transaction is rolled back.
  RawExec(path,
          "CREATE TABLE FP2 AS SELECT ID, MD5, PATH, FILETYPE, OPENDATE, ISEX FROM FP; DROP TABLE FP;"
          "ALTER TABLE FP2 RENAME TO FP;");
  EXPECT_FALSE(index.RecordExtracted(Invoice(Digest(1), "032001900111", "12345678", "某某公司", "113.00")));
  EXPECT_EQ(RawColumn(path, "SELECT MESSAGE FROM FPDATA"), std::vector<std::string>{"不是发票"});
}

TEST(InvoiceIndex, SearchesAndCopies) {
  LocalStore store(FreshDbPath());
  InvoiceIndex index(store);
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(store.AddFile(Digest(i), "/f" + std::to_string(i) + ".pdf", "PDF"));
  ASSERT_TRUE(index.RecordExtracted(Invoice(Digest(1), "032001900111", "12345678", "上海某某有限公司", "1234.50")));
  ASSERT_TRUE(index.RecordExtracted(Invoice(Digest(2), "", "24320000000012345678", "江苏某某_公司", "88.00")));
  ASSERT_TRUE(index.RecordExtracted(Invoice(Digest(3), "032001900111", "12345678", "上海某某有限公司", "1234.50")));
  ASSERT_TRUE(index.RecordExtracted(Invoice(Digest(4), "032001900222", "12345678", "北京", "5.00")));

  struct Case {
    const char* what;
    std::string number, seller, amount;
    std::vector<int> files;
  } cases[] = {
      {"number part", "2345678", "", "", {1, 2, 3, 4}},
      {"20-digit number", "24320000000012345678", "", "", {2}},
      {"seller name", "", "上海", "", {1, 3}},
      {"LIKE characters are plain", "", "_", "", {2}},
      {"percent matches only itself", "%", "", "", {}},
      {"seller tax number", "", "91320000MA1243", "", {2}},
      {"amount with sign and comma", "", "", "¥1,234.5", {1, 3}},
      {"amount to the cent", "", "", "1234.51", {}},
      {"no amount", "", "", "abc", {}},
      {"number and amount", "12345678", "", "5", {4}},
  };
  for (const Case& c : cases) {
    LibrarySearch s;
    s.number = c.number;
    s.seller = c.seller;
    s.amount = c.amount;
    s.files.pageSize = 2;
    std::vector<int> found;
    for (int page = 1; page <= 3; ++page) {
      s.files.pageNumber = page;
      for (const LibraryEntry& e : index.List(s)) found.push_back(e.file.md5.back() - '0');
    }
    EXPECT_EQ(found, c.files) << c.what;
    EXPECT_EQ(index.Count(s), int(c.files.size())) << c.what;
    EXPECT_EQ(index.ListAll(s).size(), c.files.size()) << c.what;
  }

  LibrarySearch all;
  all.files.pageSize = 50;
  auto rows = index.List(all);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].copies, 2);  // files 1 and 3: same code and number
  EXPECT_TRUE(rows[0].firstCopy);
  EXPECT_EQ(rows[2].copies, 2);
  EXPECT_FALSE(rows[2].firstCopy);
  EXPECT_EQ(rows[3].copies, 1);  // same number, other code
  EXPECT_EQ(rows[4].copies, 1);  // not extracted
  EXPECT_EQ(index.EarlierCopyOf(Digest(3))->md5, Digest(1));
  EXPECT_FALSE(index.EarlierCopyOf(Digest(1)));
  // A copy whose file left the library is no copy any more.
  ASSERT_TRUE(store.RemoveFile(Digest(1)));
  EXPECT_FALSE(index.EarlierCopyOf(Digest(3)));
  EXPECT_EQ(index.List(all)[1].copies, 1);
}

// The service's check state of a file: kept when the file is extracted again, and what makes another file
// of the invoice a copy of one verified already (kind, code and number; an empty kind matches any).
TEST(InvoiceIndex, AVerifiedInvoiceIsKnownByItsOtherFiles) {
  std::string path = FreshDbPath();
  LocalStore store(path);
  InvoiceIndex index(store);
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(store.AddFile(Digest(i), "/f" + std::to_string(i) + ".ofd", "OFD"));
  ExtractedInvoice verified = Invoice(Digest(1), "032001900311", "10000001", "某某公司", "181.14");
  verified.kind = "10";
  verified.checkState = 2;
  ASSERT_TRUE(index.RecordExtracted(verified));
  verified.checkState = 0;  // extracted again
  ASSERT_TRUE(index.RecordExtracted(verified));
  EXPECT_EQ(index.Find(Digest(1))->checkState, 2);

  struct Case {
    const char* what;
    std::string md5, kind, code, number;
    std::optional<std::string> copyOf;
  } cases[] = {
      {"another file of it", Digest(2), "10", "032001900311", "10000001", Digest(1)},
      {"a kind not known", Digest(2), "", "032001900311", "10000001", Digest(1)},
      {"another kind", Digest(2), "04", "032001900311", "10000001", std::nullopt},
      {"another code", Digest(2), "10", "032001900312", "10000001", std::nullopt},
      {"another number", Digest(2), "10", "032001900311", "10000002", std::nullopt},
      {"the file itself", Digest(1), "10", "032001900311", "10000001", std::nullopt},
      {"no number", Digest(2), "10", "032001900311", "", std::nullopt},
  };
  for (const Case& c : cases) {
    ExtractedInvoice other = Invoice(c.md5, c.code, c.number, "某某公司", "181.14");
    other.kind = c.kind;
    const std::optional<FpRecord> found = index.VerifiedCopyOf(other);
    EXPECT_EQ(found ? std::optional<std::string>(found->md5) : std::nullopt, c.copyOf) << c.what;
  }
  // Extracted but never verified: no copy of anything.
  ASSERT_TRUE(index.RecordExtracted(Invoice(Digest(3), "032001900311", "10000009", "某某公司", "1.00")));
  ExtractedInvoice later = Invoice(Digest(2), "032001900311", "10000009", "某某公司", "1.00");
  EXPECT_FALSE(index.VerifiedCopyOf(later));
}

TEST(LocalStore, PendingRowsAreWalkedInBatchesByIdWithoutRepeats) {
  LocalStore store(FreshDbPath());
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(store.AddFile("d" + std::to_string(i), "/f.pdf", "PDF"));
  ASSERT_TRUE(store.SetLoadState("d2", 1));
  ASSERT_TRUE(store.ClearExists("d4"));
  std::vector<std::string> seen;
  long long last = 0;
  for (auto rows = store.ListPendingAfter(last, 2); !rows.empty(); rows = store.ListPendingAfter(last, 2)) {
    for (const FpRecord& r : rows) seen.push_back(r.md5);
    last = std::stoll(rows.back().id);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"d0", "d1", "d3", "d5", "d6"}));
}

}  // namespace
}  // namespace quillet

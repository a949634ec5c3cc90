// Uploads and records through quillet-service on a loopback port: /fp/extractcheck, /fp/extract,
// /fp/invoice, /fp/list, /fp/setbx0 and /fp/setbx1, as the client's jobs and records window use them;
// an upload whose digital signature fails is recorded 查验异常 without a verification.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

#include "common/codecs.h"
#include "common/files.h"
#include "invoice/code_rules.h"
#include "invoice_upload_fixture.h"
#include "loopback_service.h"
#include "server/invoice_upload.h"
#include "server/local_time.h"
#include "server/record_store.h"
#include "server/register_command.h"
#include "server/service_server.h"
#include "server/sqlite_registry.h"
#include "server/verify_and_record.h"
#include "support/test_env.h"

namespace quillet::server {
namespace {

using test::kJson;
using test::Reply;

// Both samples are paths relative to the folder that QUILLET_REQUIRE_SAMPLES(dir) yields, so the
// tests join them as dir + "/" + path.
constexpr const char* kOfdSample = "ofd/vat_ordinary_jiangsu_2020.ofd";
constexpr const char* kPdfSample = "pdf/sd_special_jiangsu_2025.pdf";

// Joins the JSON by hand without escaping, which holds only because Base64 text, a hex digest and
// the plain type names used here contain no quote or backslash. The digest is taken over the raw
// bytes, not over their Base64 text.
std::string UploadBody(const std::string& bytes, const std::string& filetype) {
  return R"({"base64":")" + Base64Encode(bytes) + R"(","filetype":")" + filetype + R"(","md5":")" + Md5Hex(bytes) +
         R"("})";
}

// The code is the same for every invoice built here, so tests tell invoices apart by number and
// overwrite code or kind where that matters. The check code ends in 975117, the six digits that
// the /fp/check bodies below send as jym. Amount and total are given the same value, so the test
// about sums sets amount, tax and total itself.
InvoiceData Invoice(const std::string& number, const std::string& seller, const std::string& buyer,
                    const std::string& date, const std::string& total) {
  InvoiceData d;
  d.kind = "10";
  d.code = "032001900311";
  d.number = number;
  d.issueDate = date;
  d.amount = total;
  d.total = total;
  d.tax = "1.00";
  d.checkCode = "58569302723370975117";
  d.seller = {seller, "91320111339366503A", "", ""};
  d.buyer = {buyer, "91510700205412308D", "", ""};
  return d;
}

class RecordsTest : public test::LoopbackServiceTest {
 protected:
  // Only prepares the settings and leaves the service stopped: a test may still register invoices
  // or change settings_ before it calls Start(). Each test gets its own database in a new folder,
  // with 20 verifications and 20 extractions for an account to start with.
  void SetUp() override {
    settings_.database = test::MakeTempDir("records") + "/service.db";
    settings_.startVerifications = 20;
    settings_.startExtractions = 20;
  }
  // With `ownClock` the service's time is now_.
  void Start(bool ownClock = false) { StartService(settings_, nullptr, ownClock); }
  // An empty token sends no X-Access-Token header at all, which is how the tests make the request
  // of a caller who is not logged in.
  Reply Post(const std::string& token, const std::string& path, const std::string& body) {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("X-Access-Token", token);
    return Finish(client_->Post(path, headers, body, kJson));
  }
  // (verifications left, extractions left)
  std::pair<int, int> Quota(const std::string& token) {
    Reply r = Get("/sys/userinfo", token);
    if (!r.success()) return {-1, -1};
    return {r.result()["userInfo"]["fpcyye"].GetInt(), r.result()["userInfo"]["fptqye"].GetInt()};
  }
  // Opens the service's database a second time, beside the running service, to learn the id that
  // Seed needs. Each test logs the phone in before it asks.
  int64_t AccountId(const std::string& phone) {
    ServerStore store;
    std::string error;
    EXPECT_TRUE(store.Open(test::ServiceDatabase(settings_.database), &error)) << error;
    auto account = store.AccountForPhone(phone, 0, 0, 0);
    return account ? account->id : 0;
  }
  // Puts the invoice into the registry directly, without a file. An ASSERT that fails here leaves
  // only this helper; the calling test goes on.
  void Register(const InvoiceData& d) {
    SqliteInvoiceRegistry registry;
    std::string error;
    ASSERT_TRUE(registry.Open(test::ServiceDatabase(settings_.database), &error)) << error;
    ASSERT_TRUE(registry.Register(d, "fixture", 1));
  }
  // Goes through the register command's own function, so the registry holds what that command
  // reads from the file, not values typed into the test. The command's report goes to /dev/null
  // and 0 is its success.
  void RegisterSample(const std::string& path) {
    std::FILE* devnull = std::fopen("/dev/null", "w");
    EXPECT_EQ(RegisterInvoiceFiles(test::OnTestDatabase(settings_), {path}, devnull), 0) << path;
    std::fclose(devnull);
  }
  // Records written straight into the store, as extractions leave them (or as checks with `sfcy`); the
  // n-th is checked on day 2026-12-1<n % 10>.
  std::vector<int64_t> Seed(int64_t accountId, const std::vector<InvoiceData>& invoices, int sfcy = kCheckNotYet) {
    RecordStore records;
    std::string error;
    EXPECT_TRUE(records.Open(test::ServiceDatabase(settings_.database), &error)) << error;
    std::vector<int64_t> ids;
    int n = 0;
    for (const InvoiceData& d : invoices) {
      CheckRecord r = NewCheckRecord(accountId, CheckValuesOf(d), d, 0);
      r.sfcy = sfcy;
      r.cytime = "2026-12-1" + std::to_string(n % 10) + " 10:00:00";
      // The store refuses a file key used twice, so the key takes seeded_, which runs on across
      // calls, and not n, which starts at 0 again for the next call on the same account.
      r.fileKey = "seed-" + std::to_string(accountId) + "-" + std::to_string(seeded_++);
      ++n;
      AddOutcome added = records.AddWithQuota(r, {}, QuotaKind::Extraction, 0);
      // Fails here when the account has run out of extractions, before a missing record can puzzle
      // a later count.
      EXPECT_EQ(added.quota, QuotaUse::Used);
      ids.push_back(added.id);
    }
    return ids;
  }
  // Keeps the order of the answer, so comparing with a list of ids checks the sorting too. A
  // refused answer gives an empty list, just as a page without records does.
  std::vector<int64_t> ListedIds(const Reply& r) {
    std::vector<int64_t> ids;
    if (!r.success()) return ids;
    for (const auto& rec : r.result()["records"].GetArray()) ids.push_back(rec["id"].GetInt64());
    return ids;
  }

  // Read by Start() and by the helpers that open the database themselves, so that they and the
  // service work on the same file. Changes to the quotas must come before Start().
  ServerSettings settings_;
  // Number of records seeded so far in this test, over all accounts and calls; it is never reset.
  int seeded_ = 0;
};

// The three uploads are made by one account in a fixed order, so each expected quota includes what
// the earlier ones spent: 20 verifications go to 19 and 18, then the changed file takes
// extractions from 20 to 19 and leaves the 18 alone.
TEST_F(RecordsTest, AnUploadChangedAfterSigningIsRecordedInvalidAndNotVerified) {
  // The registry knows the invoice as its signed file says it.
  const std::string intact = test::SignedUploadableInvoice().Zip();
  // The register command takes paths, so the signed bytes have to be written to disk before they
  // can be registered.
  const std::string registered = test::MakeTempDir("signed") + "/intact.ofd";
  test::WriteFile(registered, intact);
  RegisterSample(registered);
  Start();
  const std::string token = Login("13800000120");
  struct Case {
    const char* name;
    std::string bytes;
    int sfcy;
    const char* message;
    std::pair<int, int> quotaAfter;  // (verifications, extractions) left
  } cases[] = {
      {"intact", intact, 1, "", {19, 20}},
      {"unsigned", test::UploadableInvoice(), 1, "", {18, 20}},
      // Not compared with the registry (the raised amount would disagree): one extraction, no verification.
      {"changed", test::TamperedUploadableInvoice(), 2, "文件签名无效", {18, 19}},
  };
  for (const Case& c : cases) {
    Reply r = Post(token, "/fp/extractcheck", UploadBody(c.bytes, "OFD"));
    ASSERT_TRUE(r.success()) << c.name << ": " << r.body;
    // The result of /fp/extractcheck is the bare record id, while /fp/extract answers an object
    // with an id member; hence the two ways of building the uuid in this test.
    Reply info = Get("/fp/info?uuid=" + std::to_string(r.result().GetInt64()), token);
    ASSERT_TRUE(info.success()) << c.name << ": " << info.body;
    EXPECT_EQ(info.result()["sfcy"].GetInt(), c.sfcy) << c.name;
    // An empty message in the table means that the text is not compared for that case, not that it
    // must be empty.
    if (*c.message) {
      EXPECT_EQ(r.message(), c.message) << c.name;
      EXPECT_STREQ(info.result()["sfcymessage"].GetString(), c.message) << c.name;
    }
    EXPECT_EQ(Quota(token), c.quotaAfter) << c.name;
  }
  // Extracted for the library, the changed file is recorded the same way, at the price of an extraction.
  Reply extracted = Post(token, "/fp/extract", UploadBody(test::TamperedUploadableInvoice() + " ", "OFD"));
  ASSERT_TRUE(extracted.success()) << extracted.body;
  Reply info = Get("/fp/info?uuid=" + std::to_string(extracted.result()["id"].GetInt64()), token);
  ASSERT_TRUE(info.success()) << info.body;
  EXPECT_EQ(info.result()["sfcy"].GetInt(), 2);
  EXPECT_STREQ(info.result()["sfcymessage"].GetString(), "文件签名无效");
  // The space appended to the changed file gives it another digest, so it cannot be taken for the
  // file uploaded before. Its extraction brings 19 down to 18, and the verifications stay at 18.
  EXPECT_EQ(Quota(token), std::make_pair(18, 18));
  // Checking its values again is refused and costs nothing: they came from the changed file.
  const std::string id = std::to_string(extracted.result()["id"].GetInt64());
  // The body of /fp/invoice is the bare record id, not a JSON object.
  Reply again = Post(token, "/fp/invoice", id);
  EXPECT_FALSE(again.success()) << again.body;
  EXPECT_EQ(again.message(), "文件签名无效，不能再次查验");
  // The refused request must also leave the record as it was: still 2, at the same quota.
  Reply after = Get("/fp/info?uuid=" + id, token);
  ASSERT_TRUE(after.success()) << after.body;
  EXPECT_EQ(after.result()["sfcy"].GetInt(), 2);
  EXPECT_EQ(Quota(token), std::make_pair(18, 18));
}

// Sending the same bytes twice makes two records and spends two verifications, since each request
// is a check of its own. Only the stored file is shared, because its name comes from the digest of
// the bytes.
TEST_F(RecordsTest, ExtractCheckVerifiesTheUploadedFileAndKeepsItOnce) {
  QUILLET_REQUIRE_SAMPLES(dir);
  RegisterSample(dir + "/" + kOfdSample);
  Start();
  std::string token = Login("13800000101");
  auto bytes = ReadFileBytes(dir + "/" + kOfdSample);
  ASSERT_TRUE(bytes);
  Reply first = Post(token, "/fp/extractcheck", UploadBody(*bytes, "OFD"));
  ASSERT_TRUE(first.success()) << first.body;
  ASSERT_TRUE(first.result().IsInt64());
  Reply second = Post(token, "/fp/extractcheck", UploadBody(*bytes, "OFD"));
  ASSERT_TRUE(second.success()) << second.body;
  EXPECT_NE(first.result().GetInt64(), second.result().GetInt64());
  // 20 to start with, less one for each of the two uploads.
  EXPECT_EQ(Quota(token).first, 18);

  Reply info = Get("/fp/info?uuid=" + std::to_string(first.result().GetInt64()), token);
  ASSERT_TRUE(info.success()) << info.body;
  EXPECT_EQ(info.result()["sfcy"].GetInt(), 1);
  EXPECT_STREQ(info.result()["fphm"].GetString(), "25577301");

  Reply list = Get("/fp/list?pageNo=1&pageSize=50", token);
  ASSERT_TRUE(list.success()) << list.body;
  ASSERT_EQ(list.result()["records"].Size(), 2u);
  // Row 0 is the second upload, although both rows show the same invoice and digest; the id tells
  // them apart.
  const auto& row = list.result()["records"][0];
  EXPECT_EQ(row["id"].GetInt64(), second.result().GetInt64());  // newest first
  EXPECT_STREQ(row["fphm"].GetString(), "25577301");
  EXPECT_STREQ(row["md5"].GetString(), Md5Hex(*bytes).c_str());
  std::string file = row["file"].GetString();
  // The name is the digest plus the type in lower case, so equal uploads lead to one and the same
  // path.
  EXPECT_EQ(file, "/upload/" + Md5Hex(*bytes) + ".ofd");
  // Fetches the file by the path just listed and compares it byte for byte with the upload.
  auto served = client_->Get(file);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->body, *bytes);
}

TEST_F(RecordsTest, UploadsThatAreNoInvoiceOrMalformedAreRefusedWithoutQuota) {
  Start();
  std::string token = Login("13800000102");
  // Starts like a PDF, so as type PDF it gets past the check of the content against the type and
  // fails only where an invoice is looked for. That gives 422, where the malformed requests give
  // 400.
  const std::string pdf = "%PDF-1.4\nnot really a document\n";
  std::string good = UploadBody(pdf, "PDF");
  std::string wrongMd5 = good;
  // The searched text is 7 characters long, so this replaces the first digit of the digest. A
  // leading 0 becomes 1 and anything else becomes 0: the result is still well-formed hex but
  // differs from the true digest in every run.
  wrongMd5.replace(wrongMd5.find("\"md5\":\"") + 7, 1, Md5Hex(pdf)[0] == '0' ? "1" : "0");
  // Each case breaks one thing in an otherwise plausible request. 400 stands for a request the
  // service cannot accept as an upload, 422 for a proper upload in which no invoice is found.
  struct Case {
    const char* name;
    std::string body;
    int status;
  } cases[] = {
      {"not json", "{\"base64\":", 400},
      {"not an object", "[1,2]", 400},
      {"member missing", R"({"base64":"QUJD","filetype":"PDF"})", 400},
      {"member of another type", R"({"base64":1,"filetype":"PDF","md5":"x"})", 400},
      {"malformed base64", R"({"base64":"QU*D","filetype":"PDF","md5":"902fbdd2b1df0c4f70b4a5d23525e932"})", 400},
      {"digest of other bytes", wrongMd5, 400},
      {"unknown type", UploadBody(pdf, "EXE"), 400},
      {"type that is not the content", UploadBody(pdf, "OFD"), 400},
      {"empty file", R"({"base64":"","filetype":"PDF","md5":"d41d8cd98f00b204e9800998ecf8427e"})", 400},
      {"no invoice", good, 422},
  };
  // Both upload paths must refuse alike, so the whole table runs against each of them.
  for (const char* path : {"/fp/extractcheck", "/fp/extract"}) {
    for (const auto& c : cases) {
      Reply r = Post(token, path, c.body);
      EXPECT_FALSE(r.success()) << path << " " << c.name << ": " << r.body;
      EXPECT_EQ(r.status, c.status) << path << " " << c.name;
      EXPECT_FALSE(r.message().empty()) << path << " " << c.name;
    }
    // Without a token even the well-formed body gets 401, not the 422 it gets with one.
    EXPECT_EQ(Post("", path, good).status, 401);
  }
  // One account made all twenty refused uploads and still has everything it started with.
  EXPECT_EQ(Quota(token), std::make_pair(20, 20));
  // Nothing was kept of the refused files, not even scratch copies.
  std::string folder = StoredFilesFolderFor(settings_.database);
  // The path is built as the service names a stored upload: digest of the bytes plus extension.
  EXPECT_FALSE(FileExists(folder + "/" + Md5Hex(pdf) + ".pdf"));
  Reply list = Get("/fp/list", token);
  ASSERT_TRUE(list.success());
  EXPECT_EQ(list.result()["records"].Size(), 0u);
  // An empty list still counts as one page.
  EXPECT_EQ(list.result()["pages"].GetInt(), 1);

  // Beyond the body limit the service refuses without reading.
  Reply huge = Post(token, "/fp/extract", std::string((size_t(8) << 20) + 1, 'A'));
  // The body is 8 * 1024 * 1024 + 1 = 8388609 bytes, one more than 8 MiB. 413 shows that it was
  // refused for its size, since as JSON it would have been a 400.
  EXPECT_EQ(huge.status, 413);
  EXPECT_FALSE(huge.success());
}

// Bodies nested a million levels deep: refused like any malformed body, and the service goes on answering
// (a recursive parse once overflowed its stack on them).
TEST_F(RecordsTest, DeeplyNestedBodiesAreRefusedLikeMalformedOnes) {
  Start();
  std::string token = Login("13800000104");
  std::string objects;
  // Each round adds 5 characters and one level, so the text is 200000 levels deep and 1000000
  // bytes long. That is below the 8 MiB of the test above, so it is the nesting that is refused
  // and not the size.
  for (int i = 0; i < 200000; ++i) objects += "{\"a\":";
  struct Case {
    const char* path;
    std::string body;
  } cases[] = {
      {"/fp/extract", std::string(1000000, '[')},
      {"/fp/extractcheck", std::string(1000000, '[')},
      {"/fp/extract", R"({"base64":)" + std::string(1000000, '[')},
      {"/fp/extractcheck", objects},
      // the check's body limit is small: as deep as fits in it
      {"/fp/check", std::string(4000, '[')},
      {"/fp/check", R"({"fpdm":)" + std::string(2000, '[') + std::string(2000, ']') + "}"},
  };
  // The last case closes all its brackets, so it is valid JSON with a deeply nested value where a
  // text belongs; it must get the same answer as the texts that break off.
  for (const Case& c : cases) {
    Reply r = Post(token, c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.path << " " << c.body.substr(0, 12);
    EXPECT_FALSE(r.success()) << c.path;
    // rfind with position 0 matches only at the start, so this is a test for a prefix; the message
    // may go on after it.
    EXPECT_EQ(r.message().rfind("请求格式不正确", 0), 0u) << c.path << ": " << r.message();
    // An ASSERT, since the remaining cases would say nothing once the service no longer answers.
    ASSERT_TRUE(Get("/sys/userinfo", token).success()) << "the service still answers after " << c.path;
  }
  EXPECT_EQ(Quota(token), std::make_pair(20, 20));
}

// One extraction is all the account has. The first file takes it, the same file again is still
// answered, and a second file is refused with code 8001.
TEST_F(RecordsTest, ExtractRecordsUnverifiedAndStopsAtTheQuota) {
  QUILLET_REQUIRE_SAMPLES(dir);
  settings_.startExtractions = 1;
  Start();
  std::string token = Login("13800000103");
  auto ofd = ReadFileBytes(dir + "/" + kOfdSample);
  auto pdf = ReadFileBytes(dir + "/" + kPdfSample);
  ASSERT_TRUE(ofd && pdf);
  Reply first = Post(token, "/fp/extract", UploadBody(*ofd, "OFD"));
  ASSERT_TRUE(first.success()) << first.body;
  EXPECT_STREQ(first.result()["invoice"]["fphm"].GetString(), "25577301");
  // Extracting leaves the verifications alone: only the second number drops.
  EXPECT_EQ(Quota(token), std::make_pair(20, 0));
  // The same file again is answered from its record without spending.
  Reply again = Post(token, "/fp/extract", UploadBody(*ofd, "OFD"));
  ASSERT_TRUE(again.success()) << again.body;
  // The same id shows that the repeated upload was answered from the existing record, although no
  // extraction was left to pay for another.
  EXPECT_EQ(again.result()["id"].GetInt64(), first.result()["id"].GetInt64());
  Reply none = Post(token, "/fp/extract", UploadBody(*pdf, "PDF"));
  EXPECT_FALSE(none.success());
  EXPECT_EQ(none.code(), 8001);
  Reply list = Get("/fp/list?cytpye=0", token);
  ASSERT_TRUE(list.success());
  // A single record: neither the repeated file nor the refused PDF added one.
  ASSERT_EQ(list.result()["records"].Size(), 1u);
  EXPECT_EQ(list.result()["records"][0]["sfcy"].GetInt(), 0);
  EXPECT_EQ(list.result()["records"][0]["sfbx"].GetInt(), 0);
}

// The account ends with 122 records: 120 made in the loop, one fully digital invoice, and one from
// /fp/check. The totals in the table below are counted from how the loop varies seller, buyer and
// date.
TEST_F(RecordsTest, ListFiltersPagesNewestFirstAndShowsOnlyTheAccountsRecords) {
  // Lets the /fp/check further down find its invoice; the seeded records need no entry in the
  // registry.
  Register(Invoice("25577301", "南京某文化传播有限公司", "四川某电器股份有限公司", "2020-11-12", "181.14"));
  settings_.startExtractions = 1000;  // the seeded records spend extractions
  Start();
  std::string token = Login("13800000104");
  std::string other = Login("13800000105");
  int64_t account = AccountId("13800000104");
  std::vector<InvoiceData> invoices;
  // Every third invoice, from i = 0, has the 南京 seller, which makes 40 of 120. Odd i have the
  // buyer 甲公司, and the first 60 are dated 2025-06-15, the other 60 2026-01-20.
  for (int i = 0; i < 120; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%08d", 10000000 + i);
    invoices.push_back(Invoice(number, i % 3 == 0 ? "南京某文化传播有限公司" : "上海某科技有限公司",
                               i % 2 ? "甲公司" : "乙公司", i < 60 ? "2025-06-15" : "2026-01-20", "100.00"));
  }
  invoices.push_back(InvoiceData{});  // a fully digital one: 20 digits, kind from its QR text
  invoices.back() = Invoice("25322000000337005189", "梁溪某产品中心", "甲公司", "2025-07-22", "8819.60");
  // A fully digital invoice has no code; Invoice() fills one in, so it is taken out again here.
  invoices.back().code.clear();
  invoices.back().kind = "31";
  std::vector<int64_t> ids = Seed(account, invoices);
  Seed(AccountId("13800000105"), {invoices[0]});
  // A record made by /fp/check joins the list with its columns filled on the way.
  ASSERT_TRUE(Post(token, "/fp/check",
                   R"({"fpdm":"032001900311","fphm":"25577301","kprq":"2020-11-12","jym":"975117","kpje":"0"})")
                  .success());

  Reply all =
      Get("/fp/list?kprqstart=&kprqend=&usetype=-1&cytpye=-1&sfbx=-1&sfhc=-1&sfzf=-1&pageNo=1&pageSize=50", token);
  // This query names the filters with empty values or -1, which select everything. 122 records at
  // 50 a page make 3 pages, the last holding 22.
  ASSERT_TRUE(all.success()) << all.body;
  EXPECT_EQ(all.result()["total"].GetInt(), 122);
  EXPECT_EQ(all.result()["pages"].GetInt(), 3);
  std::vector<int64_t> page1 = ListedIds(all);
  ASSERT_EQ(page1.size(), 50u);
  // Position 0 belongs to the record from /fp/check, which was made last; the last seeded record
  // comes right after it.
  EXPECT_EQ(page1[1], ids.back());
  // Read backwards the ids must ascend, so the page itself runs from the newest to the oldest.
  EXPECT_TRUE(std::is_sorted(page1.rbegin(), page1.rend()));
  EXPECT_STREQ(all.result()["records"][1]["fphm"].GetString(), "25322000000337005189");
  EXPECT_STREQ(all.result()["records"][1]["fpUseType"].GetString(), "31");
  EXPECT_DOUBLE_EQ(all.result()["records"][1]["jshjxx"].GetDouble(), 8819.60);
  // No pageSize is given here; 22 records on page 3 mean that the default is 50 as well.
  EXPECT_EQ(ListedIds(Get("/fp/list?pageNo=3", token)).size(), 22u);
  // A page past the end is an empty list, not an error.
  EXPECT_EQ(ListedIds(Get("/fp/list?pageNo=4", token)).size(), 0u);

  // How some totals come about: both ends of a date range count, so a range of one day finds its
  // 60. Of the seeded records 0 to 120, those numbered 0, 10, and so on to 120 were checked on
  // 2026-12-10, which makes 13. The seller text 文化 matches the 40 from the loop and the one from
  // /fp/check, 41 in all. Kind 10 is every record but the digital one, 121.
  struct Case {
    std::string query;
    int total;
  } cases[] = {
      {"kprqstart=2026-1-1&kprqend=2026-12-31", 60},
      {"kprqstart=2025-06-15&kprqend=2025-06-15", 60},
      {"cyrqstart=2026-12-10&cyrqend=2026-12-10", 13},
      {"xfmc=" + UrlEncode("文化"), 41},
      {"gfmc=" + UrlEncode("甲公司") + "&xfmc=" + UrlEncode("梁溪"), 1},
      {"fpdm=032001900311&fphm=10000007", 1},
      {"fphm=25322000000337005189", 1},
      {"gfsh=91510700205412308D", 122},
      {"xfsh=00000", 0},
      {"usetype=10", 121},
      {"usetype=01", 0},
      {"cytpye=0", 121},
      {"cytpye=1", 1},
      {"sfbx=1", 0},
      {"sfhc=0&sfzf=0", 122},
      {"xfmc=" + UrlEncode("%"), 0},  // taken literally, not as a pattern
      {"maxid=999999999", 122},
  };
  for (const auto& c : cases) {
    Reply r = Get("/fp/list?" + c.query, token);
    ASSERT_TRUE(r.success()) << c.query << ": " << r.body;
    EXPECT_EQ(r.result()["total"].GetInt(), c.total) << c.query;
  }
  // A value the filter cannot use is refused with 400 rather than ignored; an ignored filter would
  // return more records than were asked for.
  for (const char* bad :
       {"kprqstart=yesterday", "cytpye=7", "sfbx=x", "pageNo=0", "pageSize=-5", "maxid=0", "maxid=x"}) {
    Reply r = Get(std::string("/fp/list?") + bad, token);
    EXPECT_FALSE(r.success()) << bad;
    EXPECT_EQ(r.status, 400) << bad;
  }
  Reply theirs = Get("/fp/list", other);
  ASSERT_TRUE(theirs.success());
  EXPECT_EQ(theirs.result()["total"].GetInt(), 1);
  // An unknown token is answered with this plain text and not with JSON, so the raw body is
  // compared.
  EXPECT_EQ(Get("/fp/list", "no-such-token").body, "login error");
}

// The kind filter's "其他" (99) finds the kinds the filter does not name, whatever code they are stored
// with, and none of those it names.
TEST_F(RecordsTest, OtherKindsAreTheKindsTheFilterDoesNotName) {
  settings_.startExtractions = 100;
  Start();
  std::string token = Login("13800000106");
  // Sets kind apart from code and number, so that the filter can be seen to go by the stored kind.
  auto ofKind = [](const char* code, const char* number, const char* kind) {
    InvoiceData d = Invoice(number, "某公司", "甲公司", "2025-07-22", "100.00");
    d.code = code;
    d.kind = kind;
    return d;
  };
  std::vector<int64_t> ids = Seed(AccountId("13800000106"),
                                  {ofKind("3200151130", "00000001", "01"), ofKind("", "25322000000337005189", "31"),
                                   ofKind("", "26359134169000269088", "51"), ofKind("", "26359134169000269099", "85")});
  ASSERT_EQ(ids.size(), 4u);
  // The record of kind 85 is found both under 99 and under its own code. 32 finds nothing, because
  // no record has that kind, and its records would not fall under 99 either way here.
  struct Case {
    const char* usetype;
    std::vector<int64_t> ids;
  } cases[] = {{"99", {ids[3]}}, {"01", {ids[0]}}, {"31", {ids[1]}}, {"51", {ids[2]}}, {"32", {}}, {"85", {ids[3]}}};
  for (const Case& c : cases) {
    Reply r = Get(std::string("/fp/list?usetype=") + c.usetype, token);
    ASSERT_TRUE(r.success()) << c.usetype << ": " << r.body;
    EXPECT_EQ(ListedIds(r), c.ids) << c.usetype;
    EXPECT_EQ(r.result()["total"].GetInt(), int(c.ids.size())) << c.usetype;
  }
  Reply all = Get("/fp/list?usetype=-1", token);
  ASSERT_TRUE(all.success());
  EXPECT_EQ(ListedIds(all).size(), 4u);
  // The filter's value stays a value: a quote or a list is a kind no record has.
  for (const char* odd : {"99')%20OR%20('1'='1", "01,31"})
    EXPECT_EQ(ListedIds(Get(std::string("/fp/list?usetype=") + odd, token)).size(), 0u) << odd;
}

// The body is ids joined by single bars and nothing else. Ids of another account do not fail the
// request: they are left out and not counted.
TEST_F(RecordsTest, ReimbursedMarksTakeExactlyABarredIdList) {
  Start();
  std::string token = Login("13800000106");
  std::string other = Login("13800000107");
  auto mine = Seed(AccountId("13800000106"), {Invoice("10000001", "甲", "乙", "2025-01-01", "1.00"),
                                              Invoice("10000002", "甲", "乙", "2025-01-01", "1.00"),
                                              Invoice("10000003", "甲", "乙", "2025-01-01", "1.00")});
  auto theirs = Seed(AccountId("13800000107"), {Invoice("10000004", "甲", "乙", "2025-01-01", "1.00")});
  // Leaves out the middle record, so that marking a whole range or all of the account's records
  // would show.
  std::string two = std::to_string(mine[0]) + "|" + std::to_string(mine[2]);
  // Covers other list forms, a bar at either end, quotes, stray white space, an empty body,
  // letters, and a number of 21 digits, which does not fit in 64 bits.
  for (const std::string& bad :
       {std::string("[") + std::to_string(mine[0]) + "]", std::to_string(mine[0]) + ",1", std::to_string(mine[0]) + "|",
        "|" + std::to_string(mine[0]), "\"" + two + "\"", " " + two, two + "\n", std::string(""), std::string("abc"),
        std::string("123456789012345678901")}) {
    Reply r = Post(token, "/fp/setbx1", bad);
    EXPECT_FALSE(r.success()) << bad;
    EXPECT_EQ(r.status, 400) << bad;
  }
  // The records were never verified: marked as the user confirmed.
  Reply marked = Post(token, "/fp/setbx1?confirm=1", two + "|" + std::to_string(theirs[0]));
  ASSERT_TRUE(marked.success()) << marked.body;
  EXPECT_FALSE(marked.message().empty());
  // Three ids were sent but only the account's own two count; the request succeeds all the same.
  EXPECT_EQ(marked.result().GetInt(), 2);
  EXPECT_EQ(ListedIds(Get("/fp/list?sfbx=1", token)), (std::vector<int64_t>{mine[2], mine[0]}));
  // The mark must not have reached the record whose id was sent by the wrong account.
  EXPECT_EQ(Get("/fp/list?sfbx=1", other).result()["total"].GetInt(), 0);
  Reply unmarked = Post(token, "/fp/setbx0", std::to_string(mine[2]));
  ASSERT_TRUE(unmarked.success());
  // Unmarking one record leaves the other mark in place, and the unmarked record moves over to the
  // sfbx=0 list below.
  EXPECT_EQ(ListedIds(Get("/fp/list?sfbx=1", token)), (std::vector<int64_t>{mine[0]}));
  EXPECT_EQ(ListedIds(Get("/fp/list?sfbx=0", token)), (std::vector<int64_t>{mine[2], mine[1]}));
  EXPECT_EQ(Post("", "/fp/setbx1", two).status, 401);
}

// Two outcomes of a check that does not agree: an invoice registered with other data is a
// successful request with a record of sfcy 2, an unregistered one is a refused request that still
// leaves a record. Both spend a verification.
TEST_F(RecordsTest, AnUploadThatDisagreesKeepsTheFilesInvoiceAndAnUnknownOneIsRecorded) {
  QUILLET_REQUIRE_SAMPLES(dir);
  // Registered under the sample's number with another date and other parties.
  Register(Invoice("25577301", "登记的销售方", "登记的购买方", "2020-11-13", "181.14"));
  Start();
  std::string token = Login("13800000110");
  auto ofd = ReadFileBytes(dir + "/" + kOfdSample);
  auto pdf = ReadFileBytes(dir + "/" + kPdfSample);
  ASSERT_TRUE(ofd && pdf);
  Reply mismatch = Post(token, "/fp/extractcheck", UploadBody(*ofd, "OFD"));
  ASSERT_TRUE(mismatch.success()) << mismatch.body;
  Reply info = Get("/fp/info?uuid=" + std::to_string(mismatch.result().GetInt64()), token);
  ASSERT_TRUE(info.success()) << info.body;
  EXPECT_EQ(info.result()["sfcy"].GetInt(), 2);
  // The message names the field that differs; the date registered above was 2020-11-13.
  EXPECT_NE(std::string(info.result()["sfcymessage"].GetString()).find("开票日期"), std::string::npos);
  // Both registered parties begin with 登记的, so finding that text in an answer would mean that
  // registry data had been shown to the caller in place of the file's own.
  EXPECT_EQ(info.body.find("登记的"), std::string::npos) << info.body;
  EXPECT_FALSE(std::string(info.result()["gfmc"].GetString()).empty()) << "the file's own buyer stays";

  Reply unknown = Post(token, "/fp/extractcheck", UploadBody(*pdf, "PDF"));
  EXPECT_FALSE(unknown.success());
  EXPECT_EQ(unknown.message(), "查无此票");
  // 20 less two: the upload that was not found in the registry costs a verification like the one
  // that disagreed.
  EXPECT_EQ(Quota(token).first, 18);
  Reply list = Get("/fp/list?pageNo=1&pageSize=50", token);
  ASSERT_TRUE(list.success()) << list.body;
  ASSERT_EQ(list.result()["records"].Size(), 2u);
  EXPECT_STREQ(list.result()["records"][0]["sfcymessage"].GetString(), "查无此票");
  EXPECT_STREQ(list.result()["records"][0]["md5"].GetString(), Md5Hex(*pdf).c_str());
  EXPECT_EQ(list.body.find("登记的"), std::string::npos) << list.body;
}

// With two verifications, the first goes to a record that agrees and the second to one the
// registry does not know; the third request finds none left.
TEST_F(RecordsTest, VerifyingARecordAgainUsesOneVerificationWithTheRecord) {
  settings_.startVerifications = 2;
  InvoiceData registered =
      Invoice("25577301", "南京某文化传播有限公司", "四川某电器股份有限公司", "2020-11-12", "181.14");
  Register(registered);
  Start();
  std::string token = Login("13800000108");
  std::string other = Login("13800000109");
  InvoiceData unknown = registered;
  unknown.number = "25577302";
  // Seeding spends extractions, so both verifications are still there for the requests below.
  auto ids = Seed(AccountId("13800000108"), {registered, unknown});
  Reply ok = Post(token, "/fp/invoice", std::to_string(ids[0]));
  ASSERT_TRUE(ok.success()) << ok.body;
  EXPECT_EQ(Get("/fp/info?uuid=" + std::to_string(ids[0]), token).result()["sfcy"].GetInt(), 1);
  Reply missing = Post(token, "/fp/invoice", std::to_string(ids[1]));
  EXPECT_FALSE(missing.success());
  EXPECT_EQ(missing.message(), "查无此票");
  EXPECT_EQ(Get("/fp/info?uuid=" + std::to_string(ids[1]), token).result()["sfcy"].GetInt(), 2);
  EXPECT_EQ(Quota(token).first, 0);
  // None left: 8001, and the record stays as it was.
  Reply none = Post(token, "/fp/invoice", std::to_string(ids[1]));
  EXPECT_EQ(none.code(), 8001);
  // The refused attempt neither added a record nor altered one: a single record still has the
  // result 2.
  EXPECT_EQ(Get("/fp/list?cytpye=2", token).result()["total"].GetInt(), 1);
  // Another account's record is unknown to the caller, and costs nothing.
  Reply foreign = Post(other, "/fp/invoice", std::to_string(ids[0]));
  EXPECT_FALSE(foreign.success());
  // 404 gives the other account no sign that the record exists, and its own quota stays at 2.
  EXPECT_EQ(foreign.status, 404);
  EXPECT_EQ(Quota(other).first, 2);
  // A JSON object is refused, since the body has to be the bare id.
  EXPECT_EQ(Post(token, "/fp/invoice", "{\"id\":1}").status, 400);
}

// Calls the store directly, so that spending the quota and inserting the record can be seen to
// succeed or fail together, whichever of the two is the one that fails.
TEST_F(RecordsTest, ARecordIsNeverWrittenWithoutItsQuota) {
  settings_.startExtractions = 0;
  Start();
  // Logging in creates the account, with no extractions and the usual 20 verifications.
  Login("13800000110");
  int64_t account = AccountId("13800000110");
  RecordStore records;
  std::string error;
  ASSERT_TRUE(records.Open(test::ServiceDatabase(settings_.database), &error)) << error;
  CheckRecord r;
  r.accountId = account;
  r.fileKey = "k";
  // With no extraction left nothing may be written. That also keeps the key "k" free for the
  // insert with a verification further down.
  EXPECT_EQ(records.AddWithQuota(r, {}, QuotaKind::Extraction, 0).quota, QuotaUse::NoneLeft);
  auto page = records.List(account, {}, 0, 50);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->total, 0);
  // A record that cannot be written gives its quota back: the same file key twice fails the insert.
  EXPECT_EQ(records.AddWithQuota(r, {}, QuotaKind::Verification, 0).quota, QuotaUse::Used);
  EXPECT_EQ(records.AddWithQuota(r, {}, QuotaKind::Verification, 0).quota, QuotaUse::Failed);
  ServerStore store;
  ASSERT_TRUE(store.Open(test::ServiceDatabase(settings_.database), &error));
  // Two attempts were made with a verification, but only the one that wrote its record may cost:
  // 20 goes to 19, not 18.
  EXPECT_EQ(store.AccountById(account)->fpcyye, 19);
  EXPECT_EQ(records.List(account, {}, 0, 50)->total, 1);
}

// What /fp/setbx1 says of one record: ("done") or the reason it refused, and whether confirming would do.
struct Detail {
  int64_t id;
  bool done;
  std::string reason;
  // True when the same request with confirm=1 would mark the record; false when confirming changes
  // nothing, as for an invoice already marked.
  bool confirm;
  // EXPECT_EQ on two vectors of Detail compares them element by element with this operator, so a
  // new field must be added here too or differences in it go unseen.
  bool operator==(const Detail& o) const {
    return id == o.id && done == o.done && reason == o.reason && confirm == o.confirm;
  }
};
// Lets gtest print a readable Detail when a comparison fails. It has to stay in the namespace of
// Detail, where gtest's printing finds it through its argument.
std::ostream& operator<<(std::ostream& os, const Detail& d) {
  return os << "{" << d.id << (d.done ? " done" : " refused") << " \"" << d.reason << "\""
            << (d.confirm ? " confirm" : "") << "}";
}

// An answer without a details array gives an empty list. The members reason and confirm may be
// absent, as for a record that was marked, and then read as "" and false.
std::vector<Detail> Details(const Reply& r) {
  std::vector<Detail> out;
  if (!r.json.IsObject() || !r.json.HasMember("details") || !r.json["details"].IsArray()) return out;
  for (const auto& d : r.json["details"].GetArray()) {
    Detail x{d["id"].GetInt64(), d["done"].GetBool(), "", false};
    if (d.HasMember("reason")) x.reason = d["reason"].GetString();
    if (d.HasMember("confirm")) x.confirm = d["confirm"].GetBool();
    out.push_back(x);
  }
  return out;
}

// An invoice is reimbursed once per account, and a record whose check did not agree only as the user
// confirms; each step's answer tells every record's outcome.
TEST_F(RecordsTest, AnInvoiceIsReimbursedOnceAndUncheckedOnesOnlyAsConfirmed) {
  // Runs the service on now_, so the day it writes into marks and messages is the one computed
  // below, even when the real day changes during the test.
  Start(true);
  std::string token = Login("13800000121");
  std::string other = Login("13800000122");
  const int64_t me = AccountId("13800000121");
  InvoiceData x1 = Invoice("20000001", "甲", "乙", "2025-01-01", "10.00");
  InvoiceData digital = Invoice("25322000000337005189", "甲", "乙", "2025-01-01", "10.00");
  digital.code.clear();
  // The same 20-digit number with and without a code must count as one invoice.
  InvoiceData digitalWithCode = digital;
  digitalWithCode.code = "032001900311";
  // Another account reimbursed the same invoice first: nothing of theirs counts for this account.
  auto theirs = Seed(AccountId("13800000122"), {x1, x1}, kCheckAgrees);
  ASSERT_TRUE(Post(other, "/fp/setbx1", std::to_string(theirs[0])).success());
  // agreed[0] and agreed[1] are two records of x1, agreed[2] and agreed[3] two records of the
  // digital invoice; the steps refer to them by these positions.
  auto agreed = Seed(me, {x1, x1, digital, digitalWithCode}, kCheckAgrees);
  auto unchecked = Seed(me, {Invoice("20000002", "甲", "乙", "2025-01-01", "10.00")}, kCheckNotYet);
  auto disagreed = Seed(me, {Invoice("20000003", "甲", "乙", "2025-01-01", "10.00")}, kCheckDisagrees);
  // The first ten characters of the local time text are the date, the form in which the messages
  // and bxrq give it.
  const std::string today = LocalTimeText(now_.load()).substr(0, 10);
  const std::string onceMarked = "该发票已于 " + today + " 标记报销";
  auto id = [](int64_t v) { return std::to_string(v); };

  // The steps build on each other's marks and only make sense in this order. After agreed[0] is
  // unmarked, for instance, agreed[1] can take the mark, and then agreed[0] is the one refused.
  struct Step {
    const char* what;
    std::string path, body;
    int count;
    std::vector<Detail> details;
  } steps[] = {
      {"two records of one invoice in one request: the first wins",
       "/fp/setbx1",
       id(agreed[0]) + "|" + id(agreed[1]),
       1,
       {{agreed[0], true, "", false}, {agreed[1], false, onceMarked, false}}},
      {"the other record later", "/fp/setbx1", id(agreed[1]), 0, {{agreed[1], false, onceMarked, false}}},
      {"the same record again", "/fp/setbx1", id(agreed[0]), 0, {{agreed[0], false, onceMarked, false}}},
      {"a fully digital number whatever code comes with it",
       "/fp/setbx1",
       id(agreed[2]) + "|" + id(agreed[3]),
       1,
       {{agreed[2], true, "", false}, {agreed[3], false, onceMarked, false}}},
      {"not verified, not checked right, another account's",
       "/fp/setbx1",
       id(unchecked[0]) + "|" + id(disagreed[0]) + "|" + id(theirs[1]),
       0,
       {{unchecked[0], false, "未查验", true},
        {disagreed[0], false, "查验异常", true},
        {theirs[1], false, "记录不存在", false}}},
      {"confirmed",
       "/fp/setbx1?confirm=1",
       id(unchecked[0]) + "|" + id(disagreed[0]) + "|" + id(theirs[1]),
       2,
       {{unchecked[0], true, "", false}, {disagreed[0], true, "", false}, {theirs[1], false, "记录不存在", false}}},
      {"unmarked, the invoice's other record may be marked",
       "/fp/setbx0",
       id(agreed[0]),
       1,
       {{agreed[0], true, "", false}}},
      {"",
       "/fp/setbx1",
       id(agreed[1]) + "|" + id(agreed[0]),
       1,
       {{agreed[1], true, "", false}, {agreed[0], false, onceMarked, false}}},
  };
  for (const Step& step : steps) {
    Reply r = Post(token, step.path, step.body);
    // A request in which no record could be marked is still a success with result 0; the reasons
    // stand in the details.
    ASSERT_TRUE(r.success()) << step.what << ": " << r.body;
    EXPECT_EQ(r.result().GetInt(), step.count) << step.what;
    EXPECT_EQ(Details(r), step.details) << step.what << ": " << r.body;
  }
  // confirm takes no other word for 1: the request is refused and not treated as unconfirmed.
  EXPECT_EQ(Post(token, "/fp/setbx1?confirm=yes", id(agreed[0])).status, 400);

  Reply marked = Get("/fp/list?sfbx=1", token);
  ASSERT_TRUE(marked.success());
  // Newest first: agreed was seeded before unchecked, and disagreed last. agreed[1] is listed and
  // not agreed[0], because the mark moved in the last two steps.
  EXPECT_EQ(ListedIds(marked), (std::vector<int64_t>{disagreed[0], unchecked[0], agreed[2], agreed[1]}));
  for (const auto& rec : marked.result()["records"].GetArray()) {
    ASSERT_TRUE(rec.HasMember("bxrq") && rec.HasMember("bxqr")) << marked.body;
    EXPECT_EQ(rec["bxrq"].GetString(), today);
    // The record keeps that the user confirmed it over its check.
    EXPECT_EQ(rec["bxqr"].GetInt(), rec["sfcy"].GetInt() == kCheckAgrees ? 0 : 1) << rec["id"].GetInt64();
  }
  // The other account's records are as they were.
  EXPECT_EQ(ListedIds(Get("/fp/list?sfbx=1", other)), (std::vector<int64_t>{theirs[0]}));
}

// Requests at once for the records of one invoice: exactly one is marked.
TEST_F(RecordsTest, ConcurrentRequestsReimburseAnInvoiceOnce) {
  // Each request names a different record, so the rule for the invoice has to hold between
  // requests that touch different rows.
  Start();
  std::string token = Login("13800000123");
  const int kRecords = 8;
  auto ids =
      Seed(AccountId("13800000123"),
           std::vector<InvoiceData>(kRecords, Invoice("20000011", "甲", "乙", "2025-01-01", "10.00")), kCheckAgrees);
  std::vector<std::thread> threads;
  // -1 stands for a request without a usable answer, so that it is not mistaken for a proper
  // answer of 0 marked. Each thread writes only its own element, which needs no lock.
  std::vector<int> counts(kRecords, -1);
  const int port = server_->port();
  for (int i = 0; i < kRecords; ++i) {
    threads.emplace_back([&, i] {
      // Each thread has its own client and connection, so the requests can reach the service at
      // the same time instead of queueing in one client.
      httplib::Client client("127.0.0.1", port);
      auto r = client.Post("/fp/setbx1", {{"X-Access-Token", token}}, std::to_string(ids[size_t(i)]), kJson);
      rapidjson::Document doc;
      if (r && !doc.Parse(r->body.c_str()).HasParseError() && doc["success"].GetBool())
        counts[size_t(i)] = doc["result"].GetInt();
    });
  }
  // The counts may be read only after all threads have ended.
  for (auto& t : threads) t.join();
  int done = 0;
  for (int c : counts) {
    // The losing requests must be answered with 0, not fail; otherwise a sum of 1 could hide
    // errors.
    ASSERT_GE(c, 0);
    done += c;
  }
  EXPECT_EQ(done, 1);
  EXPECT_EQ(Get("/fp/list?sfbx=1", token).result()["total"].GetInt(), 1);
}

// The list's totals cover every record the filter selects, on all pages, and no other account's.
TEST_F(RecordsTest, ListTotalsSumTheWholeFilterAcrossPages) {
  settings_.startExtractions = 1000;
  Start();
  std::string token = Login("13800000124");
  std::vector<InvoiceData> invoices;
  // Expected sums in cents for amount, tax and total, in this order, over the records the filter
  // will select. Whole numbers keep rounding out of the expectation.
  int64_t cents[3] = {0, 0, 0};
  int count = 0;
  for (int i = 0; i < 130; ++i) {
    char number[16], total[32], amount[32], tax[32];
    std::snprintf(number, sizeof number, "%08d", 21000000 + i);
    std::snprintf(amount, sizeof amount, "%d.%02d", 100 + i * 7, (i * 37) % 100);
    std::snprintf(tax, sizeof tax, "%d.%02d", i % 13, (i * 11) % 100);
    InvoiceData d =
        Invoice(number, i % 3 ? "上海某科技有限公司" : "南京某文化传播有限公司", "甲公司", "2025-06-15", "");
    d.amount = amount;
    d.tax = tax;
    // The values printed above, once more in cents. For i = 9 the amount is 163.33 and the tax
    // 9.99, so 16333 + 999 = 17332 gives the total 173.32 with the carry handled.
    const int64_t a = (100 + i * 7) * 100 + (i * 37) % 100, t = (i % 13) * 100 + (i * 11) % 100;
    std::snprintf(total, sizeof total, "%lld.%02lld", (long long)((a + t) / 100), (long long)((a + t) % 100));
    d.total = total;
    invoices.push_back(d);
    // The same condition chose the 上海 seller above, which the query below filters by. It holds for
    // 86 of the 130 invoices.
    if (i % 3) {
      cents[0] += a;
      cents[1] += t;
      cents[2] += a + t;
      ++count;
    }
  }
  Seed(AccountId("13800000124"), invoices);
  Login("13800000125");
  // invoices[1] has the 上海 seller too, so it would raise the sums if another account's records
  // were counted.
  Seed(AccountId("13800000125"), {invoices[1]});
  // The sums arrive as floating point numbers; rounding to the nearest cent, rather than cutting
  // off, keeps a value just below a cent from losing one.
  auto cent = [](const rapidjson::Value& v) { return int64_t(std::llround(v.GetDouble() * 100)); };
  // 86 records at 20 a page make five pages. Pages 1 and 3 hold different records and must still
  // show the same totals.
  for (int page : {1, 3}) {
    Reply r = Get("/fp/list?xfmc=" + UrlEncode("上海") + "&pageSize=20&pageNo=" + std::to_string(page), token);
    ASSERT_TRUE(r.success()) << r.body;
    const auto& totals = r.result()["totals"];
    EXPECT_EQ(totals["count"].GetInt(), count);
    EXPECT_EQ(r.result()["total"].GetInt(), count);
    EXPECT_EQ(cent(totals["je"]), cents[0]);
    EXPECT_EQ(cent(totals["se"]), cents[1]);
    EXPECT_EQ(cent(totals["jshj"]), cents[2]);
  }
  // An export's pages leave them out.
  Reply bare = Get("/fp/list?sum=0", token);
  ASSERT_TRUE(bare.success());
  EXPECT_FALSE(bare.result().HasMember("totals"));
  // Only the sums are left out; the number of records is still there for paging.
  EXPECT_EQ(bare.result()["total"].GetInt(), 130);
}

// A record whose invoice the account checked before is marked with the day of the first check, in the
// list, the record's detail and the answer of a manual check.
TEST_F(RecordsTest, RepeatedInvoicesAreMarkedWithTheirFirstCheck) {
  // Also registered, so that the manual checks at the end find it and spend their message on the
  // repeat.
  InvoiceData x1 = Invoice("25577301", "南京某文化传播有限公司", "四川某电器股份有限公司", "2020-11-12", "181.14");
  Register(x1);
  Start();
  std::string token = Login("13800000126");
  std::string other = Login("13800000127");
  Seed(AccountId("13800000127"), {x1});  // another account's check counts for nothing here
  InvoiceData digital = Invoice("25322000000337005189", "甲", "乙", "2025-01-01", "10.00");
  digital.code.clear();
  InvoiceData digitalWithCode = digital;
  digitalWithCode.code = "032001900311";
  // With an ordinary 8-digit number the code is part of what makes the invoice: the same number
  // under another code is another invoice and must get no mark.
  InvoiceData sameNumberOtherCode = x1;
  sameNumberOtherCode.code = "032001900312";
  // checked on 2026-12-10, -11, -12, -13, -14
  auto ids = Seed(AccountId("13800000126"), {x1, digital, sameNumberOtherCode, x1, digitalWithCode});
  Reply list = Get("/fp/list", token);
  ASSERT_TRUE(list.success()) << list.body;
  std::map<int64_t, std::string> marks;
  for (const auto& rec : list.result()["records"].GetArray()) {
    // cfrq is present exactly when sfcf is 1, so a reader has to test for it before taking the
    // date.
    EXPECT_EQ(rec["sfcf"].GetInt(), rec.HasMember("cfrq") ? 1 : 0);
    marks[rec["id"].GetInt64()] = rec.HasMember("cfrq") ? rec["cfrq"].GetString() : "";
  }
  // ids[3] repeats ids[0] and takes its day, the 10th. ids[4] repeats ids[1] despite its code,
  // because the 20-digit number alone decides, and takes the 11th. The first record of each
  // invoice stays unmarked.
  EXPECT_EQ(marks, (std::map<int64_t, std::string>{
                       {ids[0], ""}, {ids[1], ""}, {ids[2], ""}, {ids[3], "2026-12-10"}, {ids[4], "2026-12-11"}}));
  Reply info = Get("/fp/info?uuid=" + std::to_string(ids[3]), token);
  ASSERT_TRUE(info.success());
  EXPECT_EQ(info.result("cfrq"), "2026-12-10");

  const std::string check =
      R"({"fpdm":"032001900311","fphm":"25577301","kprq":"2020-11-12","jym":"975117","kpje":"0"})";
  Reply mine = Post(token, "/fp/check", check);
  ASSERT_TRUE(mine.success()) << mine.body;
  // A repeat is no refusal: the check succeeds and the message adds the day. The seeded records
  // count as earlier checks although their sfcy says not yet verified.
  EXPECT_NE(mine.message().find("此发票已于 2026-12-10 查验过"), std::string::npos) << mine.message();
  Reply theirs = Post(other, "/fp/check", check);
  ASSERT_TRUE(theirs.success());
  // The day is that of this account's own seeded record, which as the first of its call was also
  // checked on 2026-12-10.
  EXPECT_NE(theirs.message().find("此发票已于 2026-12-10 查验过"), std::string::npos) << theirs.message();
  // A new account has no record of the invoice, so the checks of the two others must leave no
  // trace in its answer.
  Reply fresh = Post(Login("13800000128"), "/fp/check", check);
  ASSERT_TRUE(fresh.success());
  EXPECT_EQ(fresh.message().find("查验过"), std::string::npos) << fresh.message();
}

}  // namespace
}  // namespace quillet::server

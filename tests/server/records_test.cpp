// Uploads and records through quillet-service on a loopback port: /fp/extractcheck, /fp/extract,
// /fp/invoice, /fp/list, /fp/setbx0 and /fp/setbx1, as the client's jobs and records window use them;
// an upload whose digital signature fails is recorded 查验异常 without a verification.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <set>
#include <vector>

#include "common/codecs.h"
#include "common/files.h"
#include "invoice/code_rules.h"
#include "invoice_upload_fixture.h"
#include "loopback_service.h"
#include "server/invoice_upload.h"
#include "server/record_store.h"
#include "server/register_command.h"
#include "server/service_server.h"
#include "server/sqlite_registry.h"
#include "support/test_env.h"

namespace quillet::server {
namespace {

using test::kJson;
using test::Reply;

constexpr const char* kOfdSample = "ofd/vat_ordinary_jiangsu_2020.ofd";
constexpr const char* kPdfSample = "pdf/sd_special_jiangsu_2025.pdf";

std::string UploadBody(const std::string& bytes, const std::string& filetype) {
  return R"({"base64":")" + Base64Encode(bytes) + R"(","filetype":")" + filetype + R"(","md5":")" + Md5Hex(bytes) +
         R"("})";
}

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
  void SetUp() override {
    settings_.database = test::MakeTempDir("records") + "/service.db";
    settings_.startVerifications = 20;
    settings_.startExtractions = 20;
  }
  void Start() { StartService(settings_); }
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
  int64_t AccountId(const std::string& phone) {
    ServerStore store;
    std::string error;
    EXPECT_TRUE(store.Open(settings_.database, &error)) << error;
    auto account = store.AccountForPhone(phone, 0, 0, 0);
    return account ? account->id : 0;
  }
  void Register(const InvoiceData& d) {
    SqliteInvoiceRegistry registry;
    std::string error;
    ASSERT_TRUE(registry.Open(settings_.database, &error)) << error;
    ASSERT_TRUE(registry.Register(d, "fixture", 1));
  }
  void RegisterSample(const std::string& path) {
    std::FILE* devnull = std::fopen("/dev/null", "w");
    EXPECT_EQ(RegisterInvoiceFiles(settings_, {path}, devnull), 0) << path;
    std::fclose(devnull);
  }
  // Records written straight into the store, as extractions leave them.
  std::vector<int64_t> Seed(int64_t accountId, const std::vector<InvoiceData>& invoices) {
    RecordStore records;
    std::string error;
    EXPECT_TRUE(records.Open(settings_.database, &error)) << error;
    std::vector<int64_t> ids;
    int n = 0;
    for (const InvoiceData& d : invoices) {
      CheckRecord r;
      CheckRequestValues values = CheckValuesOf(d);
      r.accountId = accountId;
      r.fpdm = values.fpdm;
      r.fphm = values.fphm;
      r.kprq = values.kprq;
      r.jym = values.jym;
      r.kpje = values.kpje;
      r.sfcy = kCheckNotYet;
      r.cytime = "2026-12-1" + std::to_string(n % 10) + " 10:00:00";
      r.invoice = d;
      r.fileKey = "seed-" + std::to_string(accountId) + "-" + std::to_string(n++);
      AddOutcome added = records.AddWithQuota(r, {}, QuotaKind::Extraction, 0);
      EXPECT_EQ(added.quota, QuotaUse::Used);
      ids.push_back(added.id);
    }
    return ids;
  }
  std::vector<int64_t> ListedIds(const Reply& r) {
    std::vector<int64_t> ids;
    if (!r.success()) return ids;
    for (const auto& rec : r.result()["records"].GetArray()) ids.push_back(rec["id"].GetInt64());
    return ids;
  }

  ServerSettings settings_;
};

TEST_F(RecordsTest, AnUploadChangedAfterSigningIsRecordedInvalidAndNotVerified) {
  // The registry knows the invoice as its signed file says it.
  const std::string intact = test::SignedUploadableInvoice().Zip();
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
    Reply info = Get("/fp/info?uuid=" + std::to_string(r.result().GetInt64()), token);
    ASSERT_TRUE(info.success()) << c.name << ": " << info.body;
    EXPECT_EQ(info.result()["sfcy"].GetInt(), c.sfcy) << c.name;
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
  EXPECT_EQ(Quota(token), std::make_pair(18, 18));
}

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
  EXPECT_EQ(Quota(token).first, 18);

  Reply info = Get("/fp/info?uuid=" + std::to_string(first.result().GetInt64()), token);
  ASSERT_TRUE(info.success()) << info.body;
  EXPECT_EQ(info.result()["sfcy"].GetInt(), 1);
  EXPECT_STREQ(info.result()["fphm"].GetString(), "25577301");

  Reply list = Get("/fp/list?pageNo=1&pageSize=50", token);
  ASSERT_TRUE(list.success()) << list.body;
  ASSERT_EQ(list.result()["records"].Size(), 2u);
  const auto& row = list.result()["records"][0];
  EXPECT_EQ(row["id"].GetInt64(), second.result().GetInt64());  // newest first
  EXPECT_STREQ(row["fphm"].GetString(), "25577301");
  EXPECT_STREQ(row["md5"].GetString(), Md5Hex(*bytes).c_str());
  std::string file = row["file"].GetString();
  EXPECT_EQ(file, "/upload/" + Md5Hex(*bytes) + ".ofd");
  auto served = client_->Get(file);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->body, *bytes);
}

TEST_F(RecordsTest, UploadsThatAreNoInvoiceOrMalformedAreRefusedWithoutQuota) {
  Start();
  std::string token = Login("13800000102");
  const std::string pdf = "%PDF-1.4\nnot really a document\n";
  std::string good = UploadBody(pdf, "PDF");
  std::string wrongMd5 = good;
  wrongMd5.replace(wrongMd5.find("\"md5\":\"") + 7, 1, Md5Hex(pdf)[0] == '0' ? "1" : "0");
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
  for (const char* path : {"/fp/extractcheck", "/fp/extract"}) {
    for (const auto& c : cases) {
      Reply r = Post(token, path, c.body);
      EXPECT_FALSE(r.success()) << path << " " << c.name << ": " << r.body;
      EXPECT_EQ(r.status, c.status) << path << " " << c.name;
      EXPECT_FALSE(r.message().empty()) << path << " " << c.name;
    }
    EXPECT_EQ(Post("", path, good).status, 401);
  }
  EXPECT_EQ(Quota(token), std::make_pair(20, 20));
  // Nothing was kept of the refused files, not even scratch copies.
  std::string folder = StoredFilesFolderFor(settings_.database);
  EXPECT_FALSE(FileExists(folder + "/" + Md5Hex(pdf) + ".pdf"));
  Reply list = Get("/fp/list", token);
  ASSERT_TRUE(list.success());
  EXPECT_EQ(list.result()["records"].Size(), 0u);
  EXPECT_EQ(list.result()["pages"].GetInt(), 1);

  // Beyond the body limit the service refuses without reading.
  Reply huge = Post(token, "/fp/extract", std::string((size_t(8) << 20) + 1, 'A'));
  EXPECT_EQ(huge.status, 413);
  EXPECT_FALSE(huge.success());
}

// Bodies nested a million levels deep: refused like any malformed body, and the service goes on answering
// (a recursive parse once overflowed its stack on them).
TEST_F(RecordsTest, DeeplyNestedBodiesAreRefusedLikeMalformedOnes) {
  Start();
  std::string token = Login("13800000104");
  std::string objects;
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
  for (const Case& c : cases) {
    Reply r = Post(token, c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.path << " " << c.body.substr(0, 12);
    EXPECT_FALSE(r.success()) << c.path;
    EXPECT_EQ(r.message().rfind("请求格式不正确", 0), 0u) << c.path << ": " << r.message();
    ASSERT_TRUE(Get("/sys/userinfo", token).success()) << "the service still answers after " << c.path;
  }
  EXPECT_EQ(Quota(token), std::make_pair(20, 20));
}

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
  EXPECT_EQ(Quota(token), std::make_pair(20, 0));
  // The same file again is answered from its record without spending.
  Reply again = Post(token, "/fp/extract", UploadBody(*ofd, "OFD"));
  ASSERT_TRUE(again.success()) << again.body;
  EXPECT_EQ(again.result()["id"].GetInt64(), first.result()["id"].GetInt64());
  Reply none = Post(token, "/fp/extract", UploadBody(*pdf, "PDF"));
  EXPECT_FALSE(none.success());
  EXPECT_EQ(none.code(), 8001);
  Reply list = Get("/fp/list?cytpye=0", token);
  ASSERT_TRUE(list.success());
  ASSERT_EQ(list.result()["records"].Size(), 1u);
  EXPECT_EQ(list.result()["records"][0]["sfcy"].GetInt(), 0);
  EXPECT_EQ(list.result()["records"][0]["sfbx"].GetInt(), 0);
}

TEST_F(RecordsTest, ListFiltersPagesNewestFirstAndShowsOnlyTheAccountsRecords) {
  Register(Invoice("25577301", "南京某文化传播有限公司", "四川某电器股份有限公司", "2020-11-12", "181.14"));
  settings_.startExtractions = 1000;  // the seeded records spend extractions
  Start();
  std::string token = Login("13800000104");
  std::string other = Login("13800000105");
  int64_t account = AccountId("13800000104");
  std::vector<InvoiceData> invoices;
  for (int i = 0; i < 120; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%08d", 10000000 + i);
    invoices.push_back(Invoice(number, i % 3 == 0 ? "南京某文化传播有限公司" : "上海某科技有限公司",
                               i % 2 ? "甲公司" : "乙公司", i < 60 ? "2025-06-15" : "2026-01-20", "100.00"));
  }
  invoices.push_back(InvoiceData{});  // a fully digital one: 20 digits, kind from its QR text
  invoices.back() = Invoice("25322000000337005189", "梁溪某产品中心", "甲公司", "2025-07-22", "8819.60");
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
  ASSERT_TRUE(all.success()) << all.body;
  EXPECT_EQ(all.result()["total"].GetInt(), 122);
  EXPECT_EQ(all.result()["pages"].GetInt(), 3);
  std::vector<int64_t> page1 = ListedIds(all);
  ASSERT_EQ(page1.size(), 50u);
  EXPECT_EQ(page1[1], ids.back());
  EXPECT_TRUE(std::is_sorted(page1.rbegin(), page1.rend()));
  EXPECT_STREQ(all.result()["records"][1]["fphm"].GetString(), "25322000000337005189");
  EXPECT_STREQ(all.result()["records"][1]["fpUseType"].GetString(), "31");
  EXPECT_DOUBLE_EQ(all.result()["records"][1]["jshjxx"].GetDouble(), 8819.60);
  EXPECT_EQ(ListedIds(Get("/fp/list?pageNo=3", token)).size(), 22u);
  EXPECT_EQ(ListedIds(Get("/fp/list?pageNo=4", token)).size(), 0u);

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
  for (const char* bad :
       {"kprqstart=yesterday", "cytpye=7", "sfbx=x", "pageNo=0", "pageSize=-5", "maxid=0", "maxid=x"}) {
    Reply r = Get(std::string("/fp/list?") + bad, token);
    EXPECT_FALSE(r.success()) << bad;
    EXPECT_EQ(r.status, 400) << bad;
  }
  Reply theirs = Get("/fp/list", other);
  ASSERT_TRUE(theirs.success());
  EXPECT_EQ(theirs.result()["total"].GetInt(), 1);
  EXPECT_EQ(Get("/fp/list", "no-such-token").body, "login error");
}

TEST_F(RecordsTest, ReimbursedMarksTakeExactlyABarredIdList) {
  Start();
  std::string token = Login("13800000106");
  std::string other = Login("13800000107");
  auto mine = Seed(AccountId("13800000106"), {Invoice("10000001", "甲", "乙", "2025-01-01", "1.00"),
                                              Invoice("10000002", "甲", "乙", "2025-01-01", "1.00"),
                                              Invoice("10000003", "甲", "乙", "2025-01-01", "1.00")});
  auto theirs = Seed(AccountId("13800000107"), {Invoice("10000004", "甲", "乙", "2025-01-01", "1.00")});
  std::string two = std::to_string(mine[0]) + "|" + std::to_string(mine[2]);
  for (const std::string& bad :
       {std::string("[") + std::to_string(mine[0]) + "]", std::to_string(mine[0]) + ",1", std::to_string(mine[0]) + "|",
        "|" + std::to_string(mine[0]), "\"" + two + "\"", " " + two, two + "\n", std::string(""), std::string("abc"),
        std::string("123456789012345678901")}) {
    Reply r = Post(token, "/fp/setbx1", bad);
    EXPECT_FALSE(r.success()) << bad;
    EXPECT_EQ(r.status, 400) << bad;
  }
  Reply marked = Post(token, "/fp/setbx1", two + "|" + std::to_string(theirs[0]));
  ASSERT_TRUE(marked.success()) << marked.body;
  EXPECT_FALSE(marked.message().empty());
  EXPECT_EQ(marked.result().GetInt(), 2);
  EXPECT_EQ(ListedIds(Get("/fp/list?sfbx=1", token)), (std::vector<int64_t>{mine[2], mine[0]}));
  EXPECT_EQ(Get("/fp/list?sfbx=1", other).result()["total"].GetInt(), 0);
  Reply unmarked = Post(token, "/fp/setbx0", std::to_string(mine[2]));
  ASSERT_TRUE(unmarked.success());
  EXPECT_EQ(ListedIds(Get("/fp/list?sfbx=1", token)), (std::vector<int64_t>{mine[0]}));
  EXPECT_EQ(ListedIds(Get("/fp/list?sfbx=0", token)), (std::vector<int64_t>{mine[2], mine[1]}));
  EXPECT_EQ(Post("", "/fp/setbx1", two).status, 401);
}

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
  EXPECT_NE(std::string(info.result()["sfcymessage"].GetString()).find("开票日期"), std::string::npos);
  EXPECT_EQ(info.body.find("登记的"), std::string::npos) << info.body;
  EXPECT_FALSE(std::string(info.result()["gfmc"].GetString()).empty()) << "the file's own buyer stays";

  Reply unknown = Post(token, "/fp/extractcheck", UploadBody(*pdf, "PDF"));
  EXPECT_FALSE(unknown.success());
  EXPECT_EQ(unknown.message(), "查无此票");
  EXPECT_EQ(Quota(token).first, 18);
  Reply list = Get("/fp/list?pageNo=1&pageSize=50", token);
  ASSERT_TRUE(list.success()) << list.body;
  ASSERT_EQ(list.result()["records"].Size(), 2u);
  EXPECT_STREQ(list.result()["records"][0]["sfcymessage"].GetString(), "查无此票");
  EXPECT_STREQ(list.result()["records"][0]["md5"].GetString(), Md5Hex(*pdf).c_str());
  EXPECT_EQ(list.body.find("登记的"), std::string::npos) << list.body;
}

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
  EXPECT_EQ(Get("/fp/list?cytpye=2", token).result()["total"].GetInt(), 1);
  // Another account's record is unknown to the caller, and costs nothing.
  Reply foreign = Post(other, "/fp/invoice", std::to_string(ids[0]));
  EXPECT_FALSE(foreign.success());
  EXPECT_EQ(foreign.status, 404);
  EXPECT_EQ(Quota(other).first, 2);
  EXPECT_EQ(Post(token, "/fp/invoice", "{\"id\":1}").status, 400);
}

TEST_F(RecordsTest, ARecordIsNeverWrittenWithoutItsQuota) {
  settings_.startExtractions = 0;
  Start();
  Login("13800000110");
  int64_t account = AccountId("13800000110");
  RecordStore records;
  std::string error;
  ASSERT_TRUE(records.Open(settings_.database, &error)) << error;
  CheckRecord r;
  r.accountId = account;
  r.fileKey = "k";
  EXPECT_EQ(records.AddWithQuota(r, {}, QuotaKind::Extraction, 0).quota, QuotaUse::NoneLeft);
  auto page = records.List(account, {}, 0, 50);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->total, 0);
  // A record that cannot be written gives its quota back: the same file key twice fails the insert.
  EXPECT_EQ(records.AddWithQuota(r, {}, QuotaKind::Verification, 0).quota, QuotaUse::Used);
  EXPECT_EQ(records.AddWithQuota(r, {}, QuotaKind::Verification, 0).quota, QuotaUse::Failed);
  ServerStore store;
  ASSERT_TRUE(store.Open(settings_.database, &error));
  EXPECT_EQ(store.AccountById(account)->fpcyye, 19);
  EXPECT_EQ(records.List(account, {}, 0, 50)->total, 1);
}

}  // namespace
}  // namespace quillet::server

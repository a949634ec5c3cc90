// Verification through quillet-service on a loopback port: invoices registered in its database, checks
// and records as the client sends and reads them.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <vector>

#include "invoice/code_rules.h"
#include "invoice/qr_text.h"
#include "loopback_service.h"
#include "server/register_command.h"
#include "server/service_server.h"
#include "server/sqlite_registry.h"
#include "support/invoice_fixtures.h"
#include "support/test_env.h"

namespace quillet::server {
namespace {

using test::DigitalInvoice;
using test::kForm;
using test::OlderInvoice;
using test::Reply;

// Tests adjust settings_ and register their invoices first, then call Start(), and only after that
// log in and use the request helpers, which go through client_. RegisterInvoice and Mark need no
// running service, since they work on the database that settings_ names.
class VerificationTest : public test::LoopbackServiceTest {
 protected:
  // The service is not started here, because some tests lower startVerifications first. The
  // default of 20 is more than the tests that keep it spend, so they never run into the quota by
  // accident.
  void SetUp() override {
    settings_.database = test::MakeTempDir("verify") + "/service.db";
    settings_.startVerifications = 20;
  }
  void Start() { StartService(settings_); }
  // Written the way `quillet-service register` writes it: a connection of its own on the same file.
  void RegisterInvoice(const InvoiceData& d) {
    // The registry is a local, so it is gone before the test goes on. ASSERT_TRUE leaves only this
    // helper: a failed registration marks the test as failed, but the test body still runs on.
    SqliteInvoiceRegistry registry;
    std::string error;
    ASSERT_TRUE(registry.Open(test::ServiceDatabase(settings_.database), &error)) << error;
    ASSERT_TRUE(registry.Register(d, "fixture", 1));
  }

  Reply Check(const std::string& token, const CheckRequest& req) {
    // The fields are joined without JSON escaping, so a request passed here must hold no quotes or
    // backslashes. Every field is sent as text; a body with another type has to be posted by hand.
    std::string body = R"({"fpdm":")" + req.fpdm + R"(","fphm":")" + req.fphm + R"(","kprq":")" + req.kprq +
                       R"(","jym":")" + req.jym + R"(","kpje":")" + req.kpje + R"("})";
    httplib::Headers headers;
    // An empty token sends no header at all, which is how a test asks without being logged in.
    if (!token.empty()) headers.emplace("X-Access-Token", token);
    return Finish(client_->Post("/fp/check", headers, body, "application/json"));
  }
  Reply Info(const std::string& token, const std::string& id) {
    httplib::Headers headers{{"X-Access-Token", token}};
    return Finish(client_->Get(("/fp/info?uuid=" + id).c_str(), headers));
  }
  // A failed request gives -1, so it cannot be mistaken for an account that has 0 verifications
  // left.
  int VerificationsLeft(const std::string& token) {
    Reply r = Finish(client_->Get("/sys/userinfo", httplib::Headers{{"X-Access-Token", token}}));
    return r.success() ? r.result()["userInfo"]["fpcyye"].GetInt() : -1;
  }
  // Checks and returns the record the check created.
  Reply CheckAndOpen(const std::string& token, const CheckRequest& req) {
    Reply r = Check(token, req);
    EXPECT_TRUE(r.success()) << r.body;
    // The result of a successful check is the bare record id. With anything else there is no
    // record to open, so the check's own reply goes back and the caller can print its body. A
    // helper that returns a value can only use EXPECT, as ASSERT needs a void function.
    if (!r.success() || !r.result().IsInt64()) return r;
    return Info(token, std::to_string(r.result().GetInt64()));
  }

  Reply List(const std::string& token, const std::string& query = "") {
    // The extra query is appended as it stands, so it must begin with "&", as in "&sfhc=1".
    return Get("/fp/list?pageNo=1&pageSize=50" + query, token);
  }
  // The listed record with this id (null when it is not on the first page).
  const rapidjson::Value* Listed(const Reply& list, int64_t id) {
    // The returned pointer leads into the list's own document, so the Reply must be kept alive for
    // as long as the row is read.
    if (!list.success()) return nullptr;
    for (const auto& row : list.result()["records"].GetArray())
      if (row["id"].GetInt64() == id) return &row;
    return nullptr;
  }
  int Mark(const std::string& code, const std::string& number, InvoiceMarkChange change) {
    // The command reports to a stream, but the callers look only at its return code: 0 when the
    // mark was set or cleared, 1 when the invoice was refused.
    std::FILE* devnull = std::fopen("/dev/null", "w");
    int rc = MarkInvoice(test::OnTestDatabase(settings_), code, number, change, devnull);
    std::fclose(devnull);
    return rc;
  }

  // The service, RegisterInvoice and Mark take the database from this one object, so what one
  // writes the others find.
  ServerSettings settings_;
};

// Everything of the two registered invoices that a check does not type.
const char* const kUntyped[] = {"四川某电器股份有限公司",
                                "91510700205412308D",
                                "南京某文化传播有限公司",
                                "91320111339366503A",
                                "*印刷品*图书",
                                "无锡某工程有限公司",
                                "91320200796148368W",
                                "梁溪某产品中心",
                                "92320213MACRYAKN16",
                                "探测器",
                                "8819.60",
                                "181.14"};

TEST_F(VerificationTest, RegisteredInvoiceAgreesAndShowsItsDetail) {
  RegisterInvoice(OlderInvoice());
  Start();
  std::string token = Login("13800000001");
  // The last value is the check code's last six digits for this invoice. The 20-digit invoices,
  // which have no code, are checked by their total instead.
  Reply info = CheckAndOpen(token, MakeCheckRequest("032001900311", "25577301", "2020-11-12", "975117"));
  ASSERT_TRUE(info.success()) << info.body;
  const auto& r = info.result();
  EXPECT_EQ(r["sfcy"].GetInt(), 1);
  EXPECT_STREQ(r["sfcymessage"].GetString(), "查验无误");
  EXPECT_STREQ(r["fphm"].GetString(), "25577301");  // text: leading zeros and 20 digits survive
  EXPECT_STREQ(r["fpdm"].GetString(), "032001900311");
  EXPECT_STREQ(r["dq"].GetString(), "江苏");
  EXPECT_STREQ(r["fpUseType"].GetString(), "10");
  EXPECT_STREQ(r["gfmc"].GetString(), "四川某电器股份有限公司");
  EXPECT_STREQ(r["xfsh"].GetString(), "91320111339366503A");
  EXPECT_DOUBLE_EQ(r["jshjxx"].GetDouble(), 181.14);
  // The total written in Chinese capitals: 181 圆, 1 角 and 4 分 for 181.14.
  EXPECT_STREQ(r["jshjdx"].GetString(), "壹佰捌拾壹圆壹角肆分");
  ASSERT_EQ(r["listTaxBilltaxDetails"].Size(), 1u);
  EXPECT_STREQ(r["listTaxBilltaxDetails"][0]["wwmc"].GetString(), "*印刷品*图书");
  EXPECT_DOUBLE_EQ(r["listTaxBilltaxDetails"][0]["dj"].GetDouble(), 90.57);
  EXPECT_FALSE(std::string(r["cytime"].GetString()).empty());

  // The result page answers at the address the record names, without a token.
  std::string url = r["cyFile"].GetString();
  // rfind from position 0 matches only at the start, so this tests for a prefix. It must hold
  // before the next line cuts the base address off; client_ already knows the host and wants just
  // the path.
  ASSERT_EQ(url.rfind(server_->baseUrl() + "/fp/file/", 0), 0u) << url;
  auto page = client_->Get(url.substr(server_->baseUrl().size()).c_str());
  // The result is empty when no answer came, and reading the status through it would then be
  // invalid.
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("查验无误"), std::string::npos);
  auto unknown = client_->Get("/fp/file/0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

TEST_F(VerificationTest, DisagreeingValuesAreNamed) {
  RegisterInvoice(OlderInvoice());
  RegisterInvoice(DigitalInvoice());
  Start();
  std::string token = Login("13800000002");
  // Each request has one wrong value: the 13th for the 12th, 975118 for 975117, 8819.00 for
  // 8819.60. The message must name that very value.
  struct Case {
    CheckRequest request;
    const char* named;
  } cases[] = {
      {MakeCheckRequest("032001900311", "25577301", "2020-11-13", "975117"), "开票日期"},
      {MakeCheckRequest("032001900311", "25577301", "2020-11-12", "975118"), "校验码"},
      {MakeCheckRequest("", "25322000000337005189", "2025-07-22", "8819.00"), "价税合计"},
  };
  for (const auto& c : cases) {
    Reply info = CheckAndOpen(token, c.request);
    ASSERT_TRUE(info.success()) << info.body;
    // A check that disagrees is still a successful request with a record of its own; only sfcy
    // tells it apart, 2 instead of 1.
    EXPECT_EQ(info.result()["sfcy"].GetInt(), 2) << c.named;
    std::string message = info.result()["sfcymessage"].GetString();
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    // The third case typed 8819.00, so 8819.60 in its message could only have come from the
    // registry.
    EXPECT_EQ(message.find("8819.60"), std::string::npos) << "the registered value stays unsaid";
  }
  Reply digital = CheckAndOpen(token, MakeCheckRequest("", "25322000000337005189", "2025-07-22", "8819.60"));
  ASSERT_TRUE(digital.success());
  EXPECT_EQ(digital.result()["sfcy"].GetInt(), 1);
  EXPECT_STREQ(digital.result()["fphm"].GetString(), "25322000000337005189");
  // An invoice without a code has an empty string here, not null, on which GetString would fail.
  EXPECT_STREQ(digital.result()["fpdm"].GetString(), "");
}

TEST_F(VerificationTest, UnknownInvoiceAndQuota) {
  // Two are enough for one unknown invoice and one that agrees, so the third check meets an empty
  // quota: 2, 1, 0.
  settings_.startVerifications = 2;
  RegisterInvoice(OlderInvoice());
  Start();
  std::string token = Login("13800000003");
  EXPECT_EQ(VerificationsLeft(token), 2);
  Reply unknown = Check(token, MakeCheckRequest("032001900311", "25577302", "2020-11-12", "975117"));
  EXPECT_FALSE(unknown.success()) << unknown.body;
  EXPECT_EQ(unknown.message(), "查无此票");
  // The unknown invoice was answered with a failure and still cost one verification.
  EXPECT_EQ(VerificationsLeft(token), 1);
  EXPECT_TRUE(Check(token, MakeCheckRequest("032001900311", "25577301", "2020-11-12", "975117")).success());
  EXPECT_EQ(VerificationsLeft(token), 0);
  // The same request has just succeeded, so only the spent quota can refuse it. The balance then
  // stays at 0 and does not go below.
  Reply none = Check(token, MakeCheckRequest("032001900311", "25577301", "2020-11-12", "975117"));
  EXPECT_FALSE(none.success());
  EXPECT_EQ(none.code(), 8001);
  EXPECT_EQ(VerificationsLeft(token), 0);
}

TEST_F(VerificationTest, ACheckThatDisagreesShowsNothingOfTheRegisteredInvoice) {
  RegisterInvoice(OlderInvoice());
  RegisterInvoice(DigitalInvoice());
  Start();
  std::string token = Login("13800000007");
  // The second request is wrong in both date and total, the others in one value each.
  const CheckRequest mismatches[] = {
      MakeCheckRequest("", "25322000000337005189", "2025-07-22", "8819.00"),  // total
      MakeCheckRequest("", "25322000000337005189", "2025-07-21", "8819.00"),  // date
      MakeCheckRequest("032001900311", "25577301", "2020-11-12", "975118"),   // check code
      MakeCheckRequest("032001900311", "25577301", "2020-11-13", "975117"),   // date
  };
  for (const auto& request : mismatches) {
    Reply checked = Check(token, request);
    ASSERT_TRUE(checked.success()) << checked.body;
    // A check that disagrees succeeds with an id, which the later requests use to reach the same
    // record by each of its ways out.
    const int64_t id = checked.result().GetInt64();
    Reply info = Info(token, std::to_string(id));
    ASSERT_TRUE(info.success()) << info.body;
    EXPECT_EQ(info.result()["sfcy"].GetInt(), 2);
    // What was typed is shown back, so the record is not simply blank.
    EXPECT_STREQ(info.result()["fphm"].GetString(), request.fphm.c_str());
    // Verified again, it still disagrees and still shows nothing more.
    Reply again = Finish(client_->Post("/fp/invoice", httplib::Headers{{"X-Access-Token", token}}, std::to_string(id),
                                       "application/json"));
    ASSERT_TRUE(again.success()) << again.body;
    Reply reverified = Info(token, std::to_string(id));
    Reply list = List(token);
    // The result page is fetched after the second verification, at the address the record gave
    // before it.
    auto page = client_->Get(std::string(info.result()["cyFile"].GetString()).substr(server_->baseUrl().size()));
    ASSERT_TRUE(page);
    // The raw bodies are searched, not single fields, so a registered value that turns up under an
    // unexpected name is caught as well. None of the searched strings is typed in these requests:
    // 8819.60 is searched for while 8819.00 is sent.
    for (const std::string& body : {checked.body, info.body, reverified.body, list.body, page->body}) {
      for (const char* hidden : kUntyped) EXPECT_EQ(body.find(hidden), std::string::npos) << hidden << " in " << body;
    }
    // The search above would also pass on an empty list, so the record must be shown to be in it.
    ASSERT_NE(Listed(list, id), nullptr);
    EXPECT_STREQ((*Listed(list, id))["gfsh"].GetString(), "");
  }
  // A check that agrees gets the whole invoice.
  Reply agreed = CheckAndOpen(token, MakeCheckRequest("", "25322000000337005189", "2025-07-22", "8819.60"));
  ASSERT_TRUE(agreed.success()) << agreed.body;
  // This tax number and the seller's name below are among the strings searched for above. Seeing
  // them here shows that they were held back there, not just missing from the service's answers.
  EXPECT_STREQ(agreed.result()["gfsh"].GetString(), "91320200796148368W");
  EXPECT_STREQ(agreed.result()["xfmc"].GetString(), "梁溪某产品中心");
  EXPECT_EQ(agreed.result()["listTaxBilltaxDetails"].Size(), 1u);
}

TEST_F(VerificationTest, AnUnknownInvoiceIsRecordedWithTheVerificationItUses) {
  settings_.startVerifications = 3;
  Start();
  std::string token = Login("13800000008");
  // No invoice is registered in this test, so values that agree elsewhere find nothing here.
  Reply unknown = Check(token, MakeCheckRequest("", "25322000000337005189", "2025-07-22", "8819.60"));
  EXPECT_FALSE(unknown.success());
  EXPECT_EQ(unknown.message(), "查无此票");
  EXPECT_EQ(VerificationsLeft(token), 2);
  Reply list = List(token);
  ASSERT_TRUE(list.success()) << list.body;
  // The failed check left one record, and it holds the number and date as typed.
  EXPECT_EQ(list.result()["total"].GetInt(), 1);
  ASSERT_EQ(list.result()["records"].Size(), 1u);
  const auto& row = list.result()["records"][0];
  EXPECT_STREQ(row["sfcymessage"].GetString(), "查无此票");
  EXPECT_EQ(row["sfcy"].GetInt(), 2);
  EXPECT_STREQ(row["fphm"].GetString(), "25322000000337005189");
  EXPECT_STREQ(row["kprq"].GetString(), "2025-07-22");
  EXPECT_EQ(List(token, "&cytpye=2").result()["total"].GetInt(), 1);
  Reply user = Get("/sys/userinfo", token);
  ASSERT_TRUE(user.success());
  EXPECT_EQ(user.result()["userInfo"]["fpsl"].GetInt(), 1);
}

TEST_F(VerificationTest, TheMarkCommandSetsAndClearsMarksOfAgreeingRecords) {
  RegisterInvoice(OlderInvoice());
  RegisterInvoice(DigitalInvoice());
  Start();
  std::string token = Login("13800000009");
  // A failed check gives id 0. No listed record should match it, so the later steps fail as well
  // instead of reading another record's marks.
  auto checkId = [&](const CheckRequest& request) {
    Reply r = Check(token, request);
    EXPECT_TRUE(r.success()) << r.body;
    return r.success() ? r.result().GetInt64() : int64_t(0);
  };
  const int64_t digital = checkId(MakeCheckRequest("", "25322000000337005189", "2025-07-22", "8819.60"));
  // This is the same invoice as the one above with a wrong total, so marks set on that invoice
  // must reach the first record and pass this one by.
  const int64_t wrong = checkId(MakeCheckRequest("", "25322000000337005189", "2025-07-22", "1.00"));
  const int64_t older = checkId(MakeCheckRequest("032001900311", "25577301", "2020-11-12", "975117"));
  // The list is fetched anew on each call, so the pair (sfzf, sfhc) is the state after the latest
  // command. A record that is not listed gives (-1, -1), which no step expects.
  auto marks = [&](int64_t id) {
    Reply list = List(token);
    const rapidjson::Value* row = Listed(list, id);
    return row ? std::make_pair((*row)["sfzf"].GetInt(), (*row)["sfhc"].GetInt()) : std::make_pair(-1, -1);
  };
  using Marks = std::pair<int, int>;
  // The steps build on each other, and the expected pairs hold after all steps so far. The digital
  // record goes (1,0), (1,0), (1,1), (0,0): the first flag of change sets sfzf, the second adds
  // sfhc without dropping sfzf, the third clears both. The older record keeps its (0,1) through
  // the last step, since only the named invoice is cleared.
  struct Step {
    std::string code, number;
    InvoiceMarkChange change;
    Marks digital, wrong, older;
  } steps[] = {
      {"", "25322000000337005189", {true, false, false}, {1, 0}, {0, 0}, {0, 0}},
      {"032001900311", "25577301", {false, true, false}, {1, 0}, {0, 0}, {0, 1}},
      {"", "25322000000337005189", {false, true, false}, {1, 1}, {0, 0}, {0, 1}},
      {"", "25322000000337005189", {false, false, true}, {0, 0}, {0, 0}, {0, 1}},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(Mark(step.code, step.number, step.change), 0) << step.number;
    EXPECT_EQ(marks(digital), step.digital) << step.number;
    EXPECT_EQ(marks(wrong), step.wrong) << "a check that disagreed is not told";
    EXPECT_EQ(marks(older), step.older) << step.number;
  }
  // A later check that agrees carries the registry's marks; the detail shows them too.
  Reply info = CheckAndOpen(token, MakeCheckRequest("032001900311", "25577301", "2020-11-12", "975117"));
  ASSERT_TRUE(info.success()) << info.body;
  // The second step marked this invoice and the last one cleared only the other, so its mark still
  // stands in the registry when the new record is made.
  EXPECT_EQ(info.result()["sfhc"].GetInt(), 1);
  // The two are the older record marked by the second step and the one just created.
  EXPECT_EQ(List(token, "&sfhc=1").result()["total"].GetInt(), 2);
  // Unknown or malformed invoices are refused and change nothing.
  EXPECT_EQ(Mark("", "25322000000337005188", {true, false, false}), 1);
  EXPECT_EQ(Mark("12345", "25577301", {true, false, false}), 1);
  // Both refused commands asked for sfzf, and the last step had cleared it from the digital
  // record, so 0 shows that neither left a mark.
  EXPECT_EQ(List(token, "&sfzf=1").result()["total"].GetInt(), 0);
}

TEST_F(VerificationTest, RecordsBelongToTheirAccount) {
  RegisterInvoice(OlderInvoice());
  Start();
  std::string owner = Login("13800000004");
  std::string other = Login("13800000005");
  Reply r = Check(owner, MakeCheckRequest("032001900311", "25577301", "2020-11-12", "975117"));
  ASSERT_TRUE(r.success());
  std::string id = std::to_string(r.result().GetInt64());
  EXPECT_TRUE(Info(owner, id).success());
  // The id is the one its owner has just opened, so only the account makes the difference.
  EXPECT_FALSE(Info(other, id).success());
  EXPECT_FALSE(Info(owner, "abc").success());
  // This refusal is the plain text "login error", so the body is compared as a whole.
  EXPECT_EQ(Info("not-a-token", id).body, "login error");
  EXPECT_FALSE(Check("", MakeCheckRequest("032001900311", "25577301", "2020-11-12", "975117")).success());
  // Malformed requests are refused before any quota is used.
  int left = VerificationsLeft(owner);
  // Check() can only send text fields, so this body is posted directly: fpdm as a number is
  // answered with status 400.
  auto bad =
      client_->Post("/fp/check", httplib::Headers{{"X-Access-Token", owner}}, "{\"fpdm\":1}", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  // The code ends in 01 where the registered one ends in 11. Had it merely been looked up and not
  // found, it would have cost a verification; the unchanged count below shows that it was refused
  // earlier.
  EXPECT_FALSE(Check(owner, MakeCheckRequest("032001900301", "25577301", "2020-11-12", "975117")).success());
  EXPECT_EQ(VerificationsLeft(owner), left);
}

TEST_F(VerificationTest, RegisterCommandRecordsSampleFilesWhileServing) {
  // The macro declares dir, the samples folder the paths below are built from.
  QUILLET_REQUIRE_SAMPLES(dir);
  // The service runs before any file is registered, so the checks at the end show that it sees
  // what the command writes meanwhile.
  Start();
  std::string garbage = test::MakeTempDir() + "/garbage.pdf";
  test::WriteFile(garbage, "not a document");
  // The unreadable file stands between two good ones, so the third line of the report proves that
  // a failure does not end the run.
  std::vector<std::string> files = {dir + "/ofd/vat_ordinary_jiangsu_2020.ofd", garbage,
                                    dir + "/pdf/sd_special_jiangsu_2025.pdf"};
  char* text = nullptr;
  size_t size = 0;
  // open_memstream sets text and size only on a flush or close, so the stream is closed before
  // they are read. The buffer then belongs to the test, which has to free it.
  std::FILE* out = open_memstream(&text, &size);
  // One file of three fails, and that is enough for a return code of 1; the run below with one
  // good file gives 0.
  EXPECT_EQ(RegisterInvoiceFiles(test::OnTestDatabase(settings_), files, out), 1);
  std::fclose(out);
  std::string lines(text, size);
  std::free(text);
  EXPECT_NE(lines.find("vat_ordinary_jiangsu_2020.ofd: registered 032001900311 25577301"), std::string::npos) << lines;
  EXPECT_NE(lines.find("garbage.pdf: not registered"), std::string::npos) << lines;
  EXPECT_NE(lines.find("sd_special_jiangsu_2025.pdf: registered 25322000000337005189"), std::string::npos) << lines;
  // Registering again updates rather than duplicates.
  out = open_memstream(&text, &size);
  EXPECT_EQ(RegisterInvoiceFiles(test::OnTestDatabase(settings_), {files[0]}, out), 0);
  std::fclose(out);
  // The second report is not read, but its buffer is a new one and must be freed too.
  std::free(text);

  std::string token = Login("13800000006");
  auto samples = test::SampleQrTexts(dir);
  for (const char* file : {"ofd/vat_ordinary_jiangsu_2020.ofd", "pdf/sd_special_jiangsu_2025.pdf"}) {
    auto qr = ParseInvoiceQr(samples.at(file));
    ASSERT_TRUE(qr) << file;
    // The value to type depends on the kind of invoice: the last six digits of the check code, as
    // 975117 from 58569302723370975117, or else the amount in the QR text. The cut needs a check
    // code of at least six characters.
    std::string second = AsksForCheckCodeTail(InvoiceKindOf(qr->code, qr->number))
                             ? qr->checkCode.substr(qr->checkCode.size() - 6)
                             : qr->amount;
    Reply info = CheckAndOpen(token, MakeCheckRequest(qr->code, qr->number, qr->issueDate, second));
    ASSERT_TRUE(info.success()) << file << ": " << info.body;
    EXPECT_EQ(info.result()["sfcy"].GetInt(), 1) << file;
    // The seller's name is in no request, so it must come from the registered file.
    EXPECT_FALSE(std::string(info.result()["xfmc"].GetString()).empty()) << file;
  }
}

}  // namespace
}  // namespace quillet::server

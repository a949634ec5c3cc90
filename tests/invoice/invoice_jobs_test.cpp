// The jobs that send files and records to the companion service, and the records list they feed, against
// the service running in-process on loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "common/files.h"
#include "invoice/open_file_check.h"
#include "invoice/record_check_job.h"
#include "invoice/record_list.h"
#include "live_service.h"
#include "record_seed.h"
#include "server/register_command.h"
#include "service/reply.h"
#include "service/service_client.h"
#include "support/test_env.h"

namespace quillet::test {
namespace {

// The fixture logs in with this number and seeds records under it, so the token sent by the tests
// belongs to the owner of those records.
constexpr const char* kPhone = "13700137001";
constexpr const char* kOfdSample = "ofd/vat_ordinary_jiangsu_2020.ofd";

// The value -1 stands for no restriction, which keeps it apart from 0, a real choice such as not
// yet checked or not reimbursed.
TEST(RecordList, FilterTextsGiveTheServiceValues) {
  const std::pair<const char*, const char*> kinds[] = {
      {"专用发票", "01"},   {"专用电子发票", "08"}, {"普通电子发票", "10"}, {"普通发票", "04"},
      {"通行费发票", "14"}, {"卷式发票", "11"},     {"其他", "99"},         {"全部", "-1"}};
  for (const auto& [text, value] : kinds) EXPECT_EQ(UseTypeOfText(text), value) << text;
  EXPECT_EQ(CheckResultOfText("未查验"), 0);
  EXPECT_EQ(CheckResultOfText("查验正确"), 1);
  EXPECT_EQ(CheckResultOfText("查验异常"), 2);
  EXPECT_EQ(CheckResultOfText("全部"), -1);
  EXPECT_EQ(ReimbursedOfText("已报销"), 1);
  EXPECT_EQ(ReimbursedOfText("未报销"), 0);
  EXPECT_EQ(ReimbursedOfText("全部"), -1);
  EXPECT_EQ(YesNoOfText("是"), 1);
  EXPECT_EQ(YesNoOfText("否"), 0);
  EXPECT_EQ(YesNoOfText(""), -1);
}

TEST(RecordList, QueryKeepsTheOrderAndEncodesEveryValue) {
  RecordFilters f;
  f.kprqStart = "2025-12-01";
  f.kprqEnd = "2026-12-14";
  f.xfmc = "南京";
  f.fpdm = "0320&sfbx=1";  // typed text cannot add a parameter
  f.sfbx = 0;
  // Unset filters are sent too, texts as empty and choices as -1, in a fixed order. The hyphen is
  // encoded as well, so -1 appears as %2D1, and the & and = typed into fpdm become %26 and %3D.
  EXPECT_EQ(RecordListUrl("http://h/fp/list", f, 2, 50),
            "http://h/fp/list?kprqstart=2025%2D12%2D01&kprqend=2026%2D12%2D14&cyrqstart=&cyrqend="
            "&xfmc=%E5%8D%97%E4%BA%AC&gfmc=&fpdm=0320%26sfbx%3D1&fphm=&gfsh=&xfsh=&usetype=%2D1&cytpye=%2D1&sfbx=0"
            "&sfhc=%2D1&sfzf=%2D1&pageNo=2&pageSize=50");
}

// The totals, a repeat's first check and the reimbursement outcomes as the window reads them.
TEST(RecordList, TotalsRepeatsAndMarkOutcomesAreRead) {
  Answer page = Answer::FromUtf8(R"({"success":true,"result":{"pages":1,"records":[
      {"id":1,"sfcf":1,"cfrq":"2026-01-02","sfbx":1,"bxrq":"2026-02-03"},{"id":2,"sfcf":0,"cfrq":"2026-01-02"}],
      "totals":{"count":1234567,"je":-1234567.5,"se":0.05,"jshj":1000}}})");
  auto got = ReadRecordPage(page);
  ASSERT_TRUE(got && got->totals);
  EXPECT_EQ(RepeatText(got->records[0]), "重复，首次查验 2026-01-02");
  EXPECT_EQ(RepeatText(got->records[1]), "") << "no repeat without its mark";
  EXPECT_EQ(got->records[0].reimbursedDay, "2026-02-03");
  EXPECT_EQ(TotalsText(*got->totals), "共 1234567 张　金额 -1,234,567.50　税额 0.05　价税合计 1,000.00");
  // Totals with je as text and the other sums absent are dropped as a whole, while the page itself
  // is still read.
  EXPECT_FALSE(ReadRecordPage(Answer::FromUtf8(R"({"success":true,"result":{"pages":1,"records":[],
      "totals":{"count":1,"je":"1"}}})"))
                   ->totals);

  // Five entries give three details: the one without an id and the bare 7 are skipped. A missing
  // confirm reads as false.
  Answer marks = Answer::FromUtf8(R"({"success":true,"result":1,"details":[{"id":4,"done":true},
      {"id":5,"done":false,"reason":"未查验","confirm":true},{"id":6,"done":false,"reason":"x"},{"done":true},7]})");
  auto details = ReadMarkDetails(marks);
  ASSERT_EQ(details.size(), 3u);
  EXPECT_TRUE(details[0].done);
  EXPECT_EQ(details[1].reason, "未查验");
  EXPECT_TRUE(details[1].needsConfirm);
  EXPECT_FALSE(details[2].needsConfirm);
  EXPECT_EQ(ConfirmedMarkUrl("http://h/fp/setbx1"), "http://h/fp/setbx1?confirm=1");

  // The history is joined to the message with a semicolon, or stands alone when the message is
  // absent or empty. A reimbursement day counts only when sfbx is 1, so the last case adds nothing
  // and the absent message stays absent.
  struct Case {
    const char* info;
    std::optional<std::string> message, expected;
  } cases[] = {
      {R"({})", "查验一致", "查验一致"},
      {R"({"cfrq":"2026-01-02"})", "查验一致", "查验一致；此发票已于 2026-01-02 查验过"},
      {R"({"cfrq":"2026-01-02","sfbx":1,"bxrq":"2026-02-03"})", std::nullopt,
       "此发票已于 2026-01-02 查验过，已于 2026-02-03 标记报销"},
      {R"({"sfbx":1,"bxrq":"2026-02-03"})", "", "此发票已于 2026-02-03 标记报销"},
      {R"({"sfbx":0,"bxrq":"2026-02-03"})", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    rapidjson::Document info;
    info.Parse(c.info);
    EXPECT_EQ(WithRecordHistory(c.message, info), c.expected) << c.info;
  }
  EXPECT_EQ(IssueRangeText("", ""), "开票日期：全部");
  EXPECT_EQ(IssueRangeText("2024-01-01", "2024-12-31"), "开票日期：2024-01-01 至 2024-12-31");
  EXPECT_EQ(IssueRangeText("", "2024-12-31"), "开票日期：起 至 2024-12-31");
}

TEST(RecordList, PageReadsEachMemberByItsType) {
  // A member of an unexpected type reads as blank and does not spoil its record: the text "12" as
  // jshjxx shows no amount, and 1.5 as fphm gives an empty number, while the integer 1234567
  // becomes text. The bare 7 is no record, which leaves three of the four entries.
  Answer answer = Answer::FromUtf8(R"({"success":true,"result":{"pages":3,"records":[
      {"id":12,"sfcy":1,"sfbx":0,"sfzf":1,"sfhc":1,"fphm":"25322000000337005189","jshjxx":1234.5,"hjse":12.345,
       "fpUseType":"10","md5":"ab","file":"/upload/ab.pdf"},
      {"id":13,"sfcy":5,"sfbx":1,"fphm":1234567,"jshjxx":"12","fpUseType":"31"},
      {"sfcy":"1","fphm":1.5},
      7]}})");
  auto page = ReadRecordPage(answer);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->pages, 3);
  ASSERT_EQ(page->records.size(), 3u);
  const ListedInvoice& a = page->records[0];
  const ListedInvoice& b = page->records[1];
  const ListedInvoice& c = page->records[2];
  EXPECT_EQ(a.fphm, "25322000000337005189");
  EXPECT_EQ(b.fphm, "1234567");
  EXPECT_EQ(c.fphm, "");
  EXPECT_EQ(AmountText(a.jshjxx), "1234.50");
  EXPECT_EQ(AmountText(a.hjse), "12.35");
  EXPECT_EQ(AmountText(b.jshjxx), "");
  EXPECT_EQ(CheckStateText(a.sfcy), "查验无误");
  EXPECT_EQ(CheckStateText(b.sfcy), "查验异常");
  EXPECT_EQ(CheckStateText(c.sfcy), "");
  EXPECT_EQ(ReimbursedText(a.sfbx), "未报销");
  EXPECT_EQ(ReimbursedText(b.sfbx), "已报销");
  // This record has both sfzf and sfhc at 1, and 已红冲 is the state shown.
  EXPECT_EQ(InvoiceStateText(a), "已红冲");
  EXPECT_EQ(InvoiceStateText(b), "正常");
  EXPECT_EQ(UseTypeText(a.fpUseType), "普通电子发票");
  EXPECT_EQ(UseTypeText(b.fpUseType), "电子发票（增值税专用发票）");
  EXPECT_TRUE(a.hasId);
  EXPECT_FALSE(c.hasId);
  EXPECT_EQ(a.file, "/upload/ab.pdf");

  for (const char* bad : {R"({"success":false,"result":{"pages":1,"records":[]}})", R"({"success":true})",
                          R"({"success":true,"result":{"records":[]}})", R"({"success":true,"result":{"pages":1}})"})
    EXPECT_FALSE(ReadRecordPage(Answer::FromUtf8(bad))) << bad;
  // A missing records member refuses the page, but one of the wrong type gives an empty page that
  // keeps its page count.
  auto noArray = ReadRecordPage(Answer::FromUtf8(R"({"success":true,"result":{"pages":4,"records":{}}})"));
  ASSERT_TRUE(noArray);
  EXPECT_EQ(noArray->pages, 4);
  EXPECT_TRUE(noArray->records.empty());
  EXPECT_EQ(JoinIds({12, 15, 31}), "12|15|31");
}

// Gives each test its own folder, database and running service, plus the token of a logged-in
// account. Tests seed and inspect the database file directly while the service uses it, and reach
// the service itself only through the client calls under test.
class InvoiceJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTempDir("jobs");
    service_ = std::make_unique<LiveService>(folder_, [](server::ServerSettings& s) {
      s.startExtractions = 1000;
      // The allowance of 10 verifications is what the quota figures below are counted from: 5 left
      // after five records, 8 after two, and a refusal at the eleventh.
      s.startVerifications = 10;
    });
    token_ = *StringMember(*service_->Login(kPhone).ResultObject(), "token");
  }
  std::string Database() const { return folder_ + "/service.db"; }
  // Stores count invoices as records of the account and registers the first of them with the
  // service, so that only those can be verified with success. The number registered must not
  // exceed count, or the copied range would run past the end. The ids come back oldest first.
  std::vector<std::string> Seed(int count, int registered) {
    std::vector<InvoiceData> invoices;
    for (int i = 0; i < count; ++i) invoices.push_back(SeededInvoice(i));
    RegisterInvoices(Database(), std::vector<InvoiceData>(invoices.begin(), invoices.begin() + registered));
    std::vector<std::string> ids;
    for (int64_t id : SeedRecords(Database(), kPhone, invoices)) ids.push_back(std::to_string(id));
    return ids;
  }

  std::string folder_;
  std::unique_ptr<LiveService> service_;
  std::string token_;
};

TEST_F(InvoiceJobs, VerifyingRecordsAgainCountsWhatAgreed) {
  const std::vector<std::string> ids = Seed(5, 3);
  std::vector<std::string> progress;
  RecordCheckHooks hooks;
  // The hook runs ahead of each record, so its count of successes covers only the earlier ones:
  // "4/5:3" comes before the fourth is sent, and the fifth still shows 3 because the fourth was
  // not registered.
  hooks.before = [&](int current, int total, int succeeded) {
    progress.push_back(std::to_string(current) + "/" + std::to_string(total) + ":" + std::to_string(succeeded));
  };
  RecordCheckRun run = CheckRecordsAgain(ServiceClient(), service_->addresses().fpInvoice, token_, ids, hooks);
  EXPECT_EQ(run.end, RecordCheckRun::End::kDone);
  EXPECT_EQ(run.total, 5);
  EXPECT_EQ(run.current, 5);
  EXPECT_EQ(run.succeeded, 3);
  EXPECT_EQ(progress, (std::vector<std::string>{"1/5:0", "2/5:1", "3/5:2", "4/5:3", "5/5:3"}));
  // The two records that failed count as verified too, and each used quota: 10 less 5 leaves 5.
  EXPECT_EQ(UnverifiedRecords(Database(), kPhone), 0);
  EXPECT_EQ(QuotaLeft(Database(), kPhone).first, 5);
}

TEST_F(InvoiceJobs, AStoppedJobLeavesEveryRecordWholeAndSendsNoMore) {
  const std::vector<std::string> ids = Seed(6, 6);
  int sent = 0;
  RecordCheckHooks hooks;
  // The count reaches 2 just before the second record is sent. That record is still completed, and
  // the job ends before the third, leaving 4 of 6 unverified and 8 of 10 in the quota.
  hooks.stopped = [&] { return sent == 2; };  // the window closed while the second record was out
  hooks.before = [&](int, int, int) { ++sent; };
  RecordCheckRun run = CheckRecordsAgain(ServiceClient(), service_->addresses().fpInvoice, token_, ids, hooks);
  EXPECT_EQ(run.end, RecordCheckRun::End::kStopped);
  EXPECT_EQ(run.current, 2);
  // Each verification and the quota it used were written together: two records, two verifications.
  EXPECT_EQ(UnverifiedRecords(Database(), kPhone), 4);
  EXPECT_EQ(QuotaLeft(Database(), kPhone).first, 8);
}

TEST_F(InvoiceJobs, QuotaUsedUpAndNoAnswerEndTheJob) {
  const std::vector<std::string> ids = Seed(12, 12);
  RecordCheckRun quota = CheckRecordsAgain(ServiceClient(), service_->addresses().fpInvoice, token_, ids, {});
  EXPECT_EQ(quota.end, RecordCheckRun::End::kQuotaUsedUp);
  // The eleventh record meets the empty quota and ends the job: it counts as current but not as
  // succeeded, and it stays unverified together with the twelfth.
  EXPECT_EQ(quota.current, 11);
  EXPECT_EQ(quota.succeeded, 10);
  EXPECT_EQ(UnverifiedRecords(Database(), kPhone), 2);

  // Nothing is expected to listen on this port. Without an answer the job gives up at the first
  // record instead of trying all twelve.
  RecordCheckRun nobody = CheckRecordsAgain(ServiceClient(), "http://127.0.0.1:9/fp/invoice", token_, ids, {});
  EXPECT_EQ(nobody.end, RecordCheckRun::End::kNoAnswer);
  EXPECT_EQ(nobody.current, 1);

  // An unknown token ends the job at once with an outcome of its own, since every further record
  // would be sent with the same token.
  RecordCheckRun expired =
      CheckRecordsAgain(ServiceClient(), service_->addresses().fpInvoice, "no-such-token", ids, {});
  EXPECT_EQ(expired.end, RecordCheckRun::End::kLoginExpired);
  EXPECT_EQ(expired.current, 1);
}

TEST_F(InvoiceJobs, AllPagesOfTheFilteredListComeBack) {
  Seed(450, 0);
  std::vector<std::pair<int, int>> pages;
  // The callback learns the page total along with the page number, which it can only do once the
  // first page has been answered.
  AllRecords all = FetchAllRecords(ServiceClient(), service_->addresses().fpList, token_, RecordFilters{}, nullptr,
                                   [&](int page, int count) { pages.emplace_back(page, count); });
  EXPECT_EQ(all.status, ReplyStatus::kOk);
  EXPECT_EQ(all.records.size(), 450u);
  EXPECT_EQ(pages, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

  // The filter matches part of the seller's name, and half of the 450 seeded records carry it.
  RecordFilters seller;
  seller.xfmc = "上海";
  AllRecords some = FetchAllRecords(ServiceClient(), service_->addresses().fpList, token_, seller, nullptr, nullptr);
  EXPECT_EQ(some.records.size(), 225u);
  for (const ListedInvoice& r : some.records) EXPECT_EQ(r.xfmc, "上海某科技有限公司");

  // A stop requested from the start yields no records, and the flag tells this apart from an empty
  // list.
  AllRecords stopped = FetchAllRecords(
      ServiceClient(), service_->addresses().fpList, token_, {}, [] { return true; }, nullptr);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.records.empty());
}

// Between two pages of an export, newer records arrive and records already exported stop matching the
// filter: the export still holds every record that matched when it began, each once.
TEST_F(InvoiceJobs, AnExportNeitherRepeatsNorSkipsWhileRecordsChange) {
  std::vector<int64_t> seeded;
  for (const std::string& id : Seed(450, 0)) seeded.push_back(std::stoll(id));
  RecordFilters notReimbursed;
  notReimbursed.sfbx = 0;
  bool changed = false;
  AllRecords all = FetchAllRecords(
      ServiceClient(), service_->addresses().fpList, token_, notReimbursed, nullptr, [&](int page, int) {
        // Runs once, after the first page has arrived and before the second is asked for.
        if (page != 1 || changed) return;
        changed = true;
        std::vector<InvoiceData> newer;
        // Thirty arrive and twenty leave the filter, so a second page taken by its offset in the
        // changed list would begin ten records early and repeat them. Numbering from 1000 keeps
        // these invoices apart from the 450 seeded ones.
        for (int i = 0; i < 30; ++i) newer.push_back(SeededInvoice(1000 + i));
        SeedRecords(Database(), kPhone, newer);
        // The newest 20 of the first page.
        std::vector<int64_t> marked(seeded.rbegin(), seeded.rbegin() + 20);
        Reply reply = PostJsonReply(ServiceClient(), service_->addresses().fpSetbx1, token_, JoinIds(marked), 10000);
        EXPECT_TRUE(reply.ok()) << reply.body;
      });
  // Without the change in the middle the comparison below would pass without testing anything.
  ASSERT_TRUE(changed);
  EXPECT_EQ(all.status, ReplyStatus::kOk);
  std::vector<int64_t> ids;
  for (const ListedInvoice& r : all.records) ids.push_back(r.id);
  // The list runs newest first. The twenty marked records must still be in it, and the thirty
  // newer ones must not.
  EXPECT_EQ(ids, std::vector<int64_t>(seeded.rbegin(), seeded.rend()));
}

TEST_F(InvoiceJobs, OpenFileUploadIsBoundedAndReadOnce) {
  const std::string dir = MakeTempDir("files");
  WriteFile(dir + "/empty.pdf", "");
  EXPECT_EQ(CheckOpenFile(ServiceClient(), service_->addresses().fpExtractcheck, token_, dir + "/empty.pdf").outcome,
            OpenFileCheck::Outcome::kUnreadable);
  EXPECT_EQ(CheckOpenFile(ServiceClient(), service_->addresses().fpExtractcheck, token_, dir + "/none.pdf").outcome,
            OpenFileCheck::Outcome::kUnreadable);
  const std::string big = dir + "/big.pdf";
  // The comma expression writes the small file first and then yields its path; truncate extends it
  // to one byte over the limit without that much data being written.
  ASSERT_EQ(truncate((WriteFile(big, "%PDF"), big).c_str(), off_t(kMaxOpenFileUploadBytes + 1)), 0);
  EXPECT_EQ(CheckOpenFile(ServiceClient(), service_->addresses().fpExtractcheck, token_, big).outcome,
            OpenFileCheck::Outcome::kTooLarge);

  // Not an invoice: the service refuses it with its message and no record.
  WriteFile(dir + "/letter.pdf", std::string(2000, 'x'));
  OpenFileCheck refused =
      CheckOpenFile(ServiceClient(), service_->addresses().fpExtractcheck, token_, dir + "/letter.pdf");
  // The outcome says only that the service replied; whether it accepted the file is in the reply's
  // status.
  EXPECT_EQ(refused.outcome, OpenFileCheck::Outcome::kAnswered);
  EXPECT_EQ(refused.reply.status, ReplyStatus::kRefused);
  EXPECT_FALSE(refused.reply.message.empty());
  EXPECT_FALSE(refused.RecordId());
  EXPECT_EQ(LoadStateAfter(refused), 2);
  // The digest is that of the file sent and is set even when the service refuses it.
  EXPECT_EQ(refused.digest, *FileMd5Hex(dir + "/letter.pdf"));
  FetchCheckedInvoice(ServiceClient(), service_->addresses().fpInfo, token_, refused);
  EXPECT_FALSE(refused.invoice) << "no record, nothing to fetch";
}

TEST_F(InvoiceJobs, TheOpenSampleIsVerifiedIntoANewRecord) {
  QUILLET_REQUIRE_SAMPLES(samples);
  server::ServerSettings settings;
  settings.database = Database();
  // Registration reports to the stream it is given, and the null device keeps that out of the test
  // output. The file must be registered in the service's own database before the upload, so that
  // the check finds it.
  std::FILE* quiet = std::fopen("/dev/null", "w");
  ASSERT_EQ(server::RegisterInvoiceFiles(settings, {samples + "/" + kOfdSample}, quiet), 0);
  std::fclose(quiet);
  OpenFileCheck check =
      CheckOpenFile(ServiceClient(), service_->addresses().fpExtractcheck, token_, samples + "/" + kOfdSample);
  ASSERT_EQ(check.outcome, OpenFileCheck::Outcome::kAnswered);
  ASSERT_TRUE(check.reply.ok()) << check.reply.body;
  ASSERT_TRUE(check.RecordId());
  EXPECT_EQ(LoadStateAfter(check), 1);
  // The record's invoice, for the library: found by its number, seller and amount without the service.
  // A token the service does not know fetches nothing.
  FetchCheckedInvoice(ServiceClient(), service_->addresses().fpInfo, "not-a-token", check);
  EXPECT_FALSE(check.invoice);
  FetchCheckedInvoice(ServiceClient(), service_->addresses().fpInfo, token_, check);
  ASSERT_TRUE(check.invoice);
  // The digest was taken from the local file, so equality shows that the fetched record belongs to
  // the file that was sent.
  EXPECT_EQ(check.invoice->md5, check.digest);
  EXPECT_EQ(check.invoice->recordId, *check.RecordId());
  EXPECT_EQ(check.invoice->code, "032001900311");
  EXPECT_EQ(check.invoice->number, "25577301");
  EXPECT_EQ(check.invoice->issueDate, "2020-11-12");
  EXPECT_EQ(check.invoice->total, "181.14");
  EXPECT_FALSE(check.invoice->sellerName.empty());
  EXPECT_FALSE(check.invoice->buyerTaxNumber.empty());
  AllRecords all = FetchAllRecords(ServiceClient(), service_->addresses().fpList, token_, {}, nullptr, nullptr);
  // One upload makes one record, and the two fetches add none.
  ASSERT_EQ(all.records.size(), 1u);
  EXPECT_EQ(all.records[0].id, *check.RecordId());
  EXPECT_EQ(all.records[0].fphm, "25577301");
  EXPECT_EQ(CheckStateText(all.records[0].sfcy), "查验无误");
  EXPECT_EQ(all.records[0].md5, check.digest);
}

}  // namespace
}  // namespace quillet::test

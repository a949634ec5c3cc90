// The library's extraction jobs against the companion service on loopback and a real library file.
#include "invoice/library_extraction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/codecs.h"
#include "common/files.h"
#include "library/invoice_index.h"
#include "live_service.h"
#include "service/answer.h"
#include "service/reply.h"
#include "store_test_util.h"
#include "support/test_env.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

std::string SamplesDir() {
  const char* env = std::getenv("QUILLET_SAMPLES");
  return env ? env : QUILLET_SOURCE_DIR "/../shared/samples";
}

// Sample invoices the service reads (OFD and PDF).
std::vector<std::string> SampleInvoices() {
  std::vector<std::string> out;
  for (const char* name :
       {"ofd/vat_ordinary_jiangsu_2020.ofd", "ofd/sd_special_jiangsu_2024.ofd", "pdf/jd_tianjin_2019a.pdf"}) {
    if (FileExists(SamplesDir() + "/" + name)) out.push_back(SamplesDir() + "/" + name);
  }
  return out;
}

std::string ReadAll(const std::string& path) { return ReadFileBytes(path).value_or(""); }

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A library in a fresh folder, a logged-in account at a fresh service, and files added to both.
class ExtractionJob : public ::testing::Test {
 protected:
  void SetUp() override { StartService(20); }

  void StartService(int extractions) {
    folder_ = test::MakeTempDir("extract");
    service_ = std::make_unique<test::LiveService>(
        folder_, [extractions](server::ServerSettings& s) { s.startExtractions = extractions; });
    Answer login = service_->Login("19912345671");
    ASSERT_NE(login.ResultObject(), nullptr);
    token_ = StringMember(*login.ResultObject(), "token").value_or("");
    store_ = LocalStore(folder_ + "/pim.db");
  }

  // Copies `bytes` into the library folder as `name` and adds it as the history does.
  std::string AddFile(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    WriteAll(path, bytes);
    const std::string md5 = Md5Hex(bytes);
    EXPECT_TRUE(store_.AddFile(md5, path, ToUpperAscii(ExtensionOf(path))));
    return md5;
  }

  LibraryExtraction Job(std::string token = {}) const {
    return LibraryExtraction(store_, service_->addresses().fpExtract, token.empty() ? token_ : token, &stop_);
  }

  int State(const std::string& md5) const { return store_.FindFile(md5)->isLoad; }
  // Whether the file's extraction left any data or reason behind.
  bool HasData(const std::string& md5) const {
    return !test::RawColumn(store_.DbPath(), "SELECT MD5 FROM FPDATA WHERE MD5='" + md5 + "'").empty();
  }
  // Extractions left on the account, as the service counts them.
  int ExtractionsLeft() const {
    const Reply reply = GetReply(ServiceClient(), service_->addresses().userinfo, token_);
    const rapidjson::Value* result = reply.answer.ResultObject();
    const rapidjson::Value* info = result ? ObjectMember(*result, "userInfo") : nullptr;
    return info ? int(Int64Member(*info, "fptqye").value_or(-1)) : -1;
  }
  int RawIsEx(const std::string& md5) const {
    auto v = test::RawColumn(store_.DbPath(), "SELECT ISEX FROM FP WHERE MD5='" + md5 + "'");
    return v.empty() ? -1 : std::stoi(v[0]);
  }

  std::string folder_;
  std::unique_ptr<test::LiveService> service_;
  std::string token_;
  LocalStore store_{""};
  std::atomic<bool> stop_{false};
};

// Bytes that look like a PDF to the service but hold no invoice.
std::string NotAnInvoice() { return "%PDF-1.4\n%" + std::string(2000, 'x') + "\n%%EOF\n"; }

// Another file of the same PDF invoice (a comment after its end), so every copy is an upload of its own.
std::string InvoiceCopy(const std::string& pdfBytes, int n) {
  return pdfBytes + "\n% copy " + std::to_string(n) + "\n";
}

std::string SamplePdf() { return SamplesDir() + "/pdf/jd_tianjin_2019a.pdf"; }

TEST_F(ExtractionJob, PendingFilesAreEachRecordedWithTheirDataOrTheirFailure) {
  const auto samples = SampleInvoices();
  if (samples.empty()) GTEST_SKIP() << "no sample invoices under " << SamplesDir();
  std::vector<std::string> invoices;
  for (size_t i = 0; i < samples.size(); ++i)
    invoices.push_back(AddFile("invoice" + std::to_string(i) + "." + ExtensionOf(samples[i]), ReadAll(samples[i])));
  const std::string refused = AddFile("other.pdf", NotAnInvoice());
  const std::string tooSmall = AddFile("small.pdf", "%PDF-1.4\n" + std::string(1023 - 9, 'x'));
  const std::string gone = AddFile("gone.pdf", NotAnInvoice() + "gone");
  fs::remove(folder_ + "/gone.pdf");

  std::vector<std::pair<int, int>> steps;
  const ExtractionResult result = Job().ExtractPending([&](int n, int total) { steps.emplace_back(n, total); });

  const int total = int(samples.size()) + 3;
  EXPECT_EQ(result.end, ExtractionEnd::kDone);
  EXPECT_EQ(result.total, total);
  EXPECT_EQ(result.extracted, int(samples.size()));
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.missing, 2);
  ASSERT_EQ(int(steps.size()), total);
  for (int i = 0; i < total; ++i) EXPECT_EQ(steps[size_t(i)], std::make_pair(i + 1, total));

  InvoiceIndex index(store_);
  for (const std::string& md5 : invoices) {
    EXPECT_EQ(State(md5), 1);
    auto data = index.Find(md5);
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->number.empty());
    EXPECT_FALSE(data->issueDate.empty());
    EXPECT_GT(data->recordId, 0);
  }
  EXPECT_EQ(State(refused), 2);
  LibrarySearch failed;
  failed.files.loadState = 2;
  failed.files.pageSize = 50;
  auto failedRows = index.List(failed);
  ASSERT_EQ(failedRows.size(), 1u);
  EXPECT_FALSE(failedRows[0].failure.empty());
  EXPECT_EQ(store_.CountPending(), 0);  // the two missing files left the lists
  EXPECT_EQ(RawIsEx(tooSmall), 0);
  EXPECT_EQ(RawIsEx(gone), 0);
}

TEST_F(ExtractionJob, FoundByNumberSellerAndAmountWithoutTheService) {
  const auto samples = SampleInvoices();
  if (samples.empty()) GTEST_SKIP() << "no sample invoices under " << SamplesDir();
  const std::string md5 = AddFile("a." + ExtensionOf(samples[0]), ReadAll(samples[0]));
  AddFile("other.pdf", NotAnInvoice());
  Job().ExtractPending(nullptr);
  const ExtractedInvoice data = *InvoiceIndex(store_).Find(md5);
  service_.reset();  // the search needs no service

  InvoiceIndex index(store_);
  auto only = [&](LibrarySearch s) {
    s.files.pageSize = 50;
    auto rows = index.List(s);
    EXPECT_EQ(index.Count(s), int(rows.size()));
    return rows.size() == 1 && rows[0].file.md5 == md5;
  };
  LibrarySearch byNumber;
  byNumber.number = data.number.substr(2, 5);
  EXPECT_TRUE(only(byNumber));
  LibrarySearch bySeller;
  bySeller.seller = data.sellerName.empty() ? data.sellerTaxNumber : data.sellerName;
  ASSERT_FALSE(bySeller.seller.empty());
  EXPECT_TRUE(only(bySeller));
  LibrarySearch byAmount;
  byAmount.amount = "¥" + data.total;
  EXPECT_TRUE(only(byAmount));
  LibrarySearch wrong;
  wrong.number = "%";
  wrong.files.pageSize = 50;
  EXPECT_TRUE(index.List(wrong).empty());
}

TEST_F(ExtractionJob, AStoppedJobEndsBeforeTheNextFileWithTheFinishedOnesRecorded) {
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i)
    files.push_back(AddFile("f" + std::to_string(i) + ".pdf", NotAnInvoice() + std::to_string(i)));
  // The window closes while the second file is on its way.
  const ExtractionResult result = Job().ExtractPending([&](int n, int) {
    if (n == 2) stop_ = true;
  });
  EXPECT_EQ(result.end, ExtractionEnd::kStopped);
  EXPECT_EQ(result.current, 2);
  EXPECT_EQ(State(files[0]), 2);
  EXPECT_EQ(State(files[1]), 2);  // begun before the stop: finished and recorded
  EXPECT_EQ(State(files[2]), 0);
  EXPECT_EQ(State(files[3]), 0);
}

TEST_F(ExtractionJob, QuotaUsedUpEndsTheJobAndLeavesTheFilePending) {
  const auto samples = SampleInvoices();
  if (samples.size() < 2) GTEST_SKIP() << "no sample invoices under " << SamplesDir();
  StartService(1);
  const std::string first = AddFile("a." + ExtensionOf(samples[0]), ReadAll(samples[0]));
  const std::string second = AddFile("b." + ExtensionOf(samples[1]), ReadAll(samples[1]));
  // Both files are on their way at once: whichever the service reads first gets the last extraction.
  const ExtractionResult pending = Job().ExtractPending(nullptr);
  EXPECT_EQ(pending.end, ExtractionEnd::kQuotaUsedUp);
  EXPECT_EQ(pending.extracted, 1);
  EXPECT_EQ(State(first) + State(second), 1);
  const std::string left = State(first) == 0 ? first : second;
  EXPECT_FALSE(HasData(left));
  const ExtractionResult selected = Job().ExtractSelected({left}, nullptr);
  EXPECT_EQ(selected.end, ExtractionEnd::kQuotaUsedUp);
  EXPECT_EQ(State(left), 0);
}

TEST_F(ExtractionJob, AnExpiredLoginEndsTheJobAndChangesNoFile) {
  const std::string md5 = AddFile("a.pdf", NotAnInvoice());
  const ExtractionResult result = Job("not-a-token").ExtractPending(nullptr);
  EXPECT_EQ(result.end, ExtractionEnd::kLoginExpired);
  EXPECT_EQ(State(md5), 0);
}

TEST_F(ExtractionJob, SelectedFilesSkipUnknownDigestsAndTwoFilesOfOneInvoiceAreCopies) {
  const auto samples = SampleInvoices();
  if (samples.empty()) GTEST_SKIP() << "no sample invoices under " << SamplesDir();
  const std::string pdf = SamplesDir() + "/pdf/jd_tianjin_2019a.pdf";
  if (!FileExists(pdf)) GTEST_SKIP() << "no " << pdf;
  const std::string bytes = ReadAll(pdf);
  const std::string first = AddFile("first.pdf", bytes);
  const std::string second = AddFile("second.pdf", bytes + "\n% saved again\n");  // other bytes, same invoice
  const std::string alone = AddFile("alone.pdf", NotAnInvoice());

  const ExtractionResult result = Job().ExtractSelected({second, std::string(32, 'f'), first}, nullptr);
  EXPECT_EQ(result.end, ExtractionEnd::kDone);
  EXPECT_EQ(result.current, 2);
  EXPECT_EQ(result.extracted, 2);
  EXPECT_EQ(State(alone), 0);

  InvoiceIndex index(store_);
  LibrarySearch all;
  all.files.pageSize = 50;
  auto rows = index.List(all);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].copies, 2);
  EXPECT_TRUE(rows[0].firstCopy);
  EXPECT_EQ(rows[1].copies, 2);
  EXPECT_FALSE(rows[1].firstCopy);
  EXPECT_EQ(rows[2].copies, 1);
  ASSERT_TRUE(index.EarlierCopyOf(second));
  EXPECT_EQ(index.EarlierCopyOf(second)->md5, first);
  EXPECT_FALSE(index.EarlierCopyOf(first));
}

// Two uploads are on their way at a time; whenever the window stops the job, every file taken before is
// finished and recorded (and charged once), and no later file is sent.
TEST_F(ExtractionJob, AStopMidwayRecordsEveryBegunUploadAndSendsNoMore) {
  if (!FileExists(SamplePdf())) GTEST_SKIP() << "no " << SamplePdf();
  const std::string pdf = ReadAll(SamplePdf());
  constexpr int kFiles = 5;
  for (int stopAt : {1, 2, 3, 4}) {
    SCOPED_TRACE("stop while taking file " + std::to_string(stopAt));
    StartService(20);
    stop_ = false;
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) files.push_back(AddFile("f" + std::to_string(i) + ".pdf", InvoiceCopy(pdf, i)));
    const ExtractionResult result = Job().ExtractPending([&](int n, int) {
      if (n == stopAt) stop_ = true;
    });
    EXPECT_EQ(result.end, ExtractionEnd::kStopped);
    EXPECT_EQ(result.current, stopAt);
    EXPECT_EQ(result.extracted, stopAt);
    EXPECT_EQ(ExtractionsLeft(), 20 - stopAt);  // nothing was sent after the stop
    for (int i = 0; i < kFiles; ++i) {
      const bool begun = i < stopAt;
      EXPECT_EQ(State(files[size_t(i)]), begun ? 1 : 0) << i;
      EXPECT_EQ(HasData(files[size_t(i)]), begun) << i;
      if (begun) {
        EXPECT_TRUE(InvoiceIndex(store_).Find(files[size_t(i)])) << i;
      }
    }
  }
}

// The first file finds no quota left while the second, a file this account had extracted before, is
// answered from its record: the job ends as the first answer says, and the second answer is still kept.
// (The second file is sent while the first is on its way; only had the first answer come back before
// that, which the service's reading of the file makes all but impossible, would it stay untouched.)
TEST_F(ExtractionJob, AnAnswerThatEndsTheJobStillRecordsTheOtherUpload) {
  if (!FileExists(SamplePdf())) GTEST_SKIP() << "no " << SamplePdf();
  const std::string pdf = ReadAll(SamplePdf());
  StartService(1);
  const std::string unpaid = AddFile("unpaid.pdf", InvoiceCopy(pdf, 1));
  const std::string known = AddFile("known.pdf", InvoiceCopy(pdf, 2));
  ASSERT_EQ(Job().ExtractSelected({known}, nullptr).extracted, 1);
  ASSERT_EQ(ExtractionsLeft(), 0);
  ASSERT_TRUE(store_.SetLoadState(known, 0));

  std::vector<int> steps;
  const ExtractionResult result = Job().ExtractPending([&](int n, int) { steps.push_back(n); });
  EXPECT_EQ(result.end, ExtractionEnd::kQuotaUsedUp);
  EXPECT_EQ(State(unpaid), 0);
  EXPECT_FALSE(HasData(unpaid));
  ASSERT_EQ(result.current, 2);
  EXPECT_EQ(steps, (std::vector<int>{1, 2}));
  EXPECT_EQ(result.extracted, 1);
  EXPECT_EQ(State(known), 1);
  EXPECT_TRUE(InvoiceIndex(store_).Find(known));
}

// When every answer ends the job, the two uploads already on their way are all that is sent.
TEST_F(ExtractionJob, EndingAnswersLeaveEveryFileAsItWas) {
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i)
    files.push_back(AddFile("f" + std::to_string(i) + ".pdf", NotAnInvoice() + std::to_string(i)));
  const ExtractionResult result = Job("not-a-token").ExtractPending(nullptr);
  EXPECT_EQ(result.end, ExtractionEnd::kLoginExpired);
  EXPECT_EQ(result.current, 2);
  for (const std::string& md5 : files) {
    EXPECT_EQ(State(md5), 0);
    EXPECT_FALSE(HasData(md5));
  }
}

// Files are recorded in the order they were taken, gone files among them: whenever the next file is
// taken, the files recorded so far are the first ones and that file and those after it are untouched.
TEST_F(ExtractionJob, FilesAreRecordedInTheOrderTaken) {
  constexpr int kFiles = 9;
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".pdf";
    files.push_back(AddFile(name, NotAnInvoice() + std::to_string(i)));
    if (i % 3 == 1) fs::remove(folder_ + "/" + name);
  }
  const auto recorded = [&](int i) { return State(files[size_t(i)]) == 2 || RawIsEx(files[size_t(i)]) == 0; };
  std::vector<int> steps;
  const ExtractionResult result = Job().ExtractPending([&](int n, int total) {
    EXPECT_EQ(total, kFiles);
    steps.push_back(n);
    int done = 0;
    while (done < kFiles && recorded(done)) ++done;
    for (int i = done; i < kFiles; ++i) EXPECT_FALSE(recorded(i)) << "file " << i << " at step " << n;
    EXPECT_LT(done, n);
  });
  EXPECT_EQ(result.end, ExtractionEnd::kDone);
  EXPECT_EQ(result.current, kFiles);
  EXPECT_EQ(result.failed, 6);
  EXPECT_EQ(result.missing, 3);
  ASSERT_EQ(int(steps.size()), kFiles);
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(steps[size_t(i)], i + 1);
    EXPECT_TRUE(recorded(i)) << i;
  }
}

}  // namespace
}  // namespace quillet

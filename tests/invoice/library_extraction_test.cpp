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
  for (bool selected : {false, true}) {
    const ExtractionResult result = selected ? Job().ExtractSelected({second}, nullptr) : Job().ExtractPending(nullptr);
    EXPECT_EQ(result.end, ExtractionEnd::kQuotaUsedUp);
    EXPECT_EQ(State(second), 0) << "selected " << selected;
  }
  EXPECT_EQ(State(first), 1);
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

}  // namespace
}  // namespace quillet

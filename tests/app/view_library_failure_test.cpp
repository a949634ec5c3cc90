// A library that cannot be written: invoices still show and enter the history list, and one warning
// names the data folder and the cause, however many files are opened.
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/startup.h"
#include "app_test_env.h"
#include "common/app_paths.h"

namespace quillet::test {
namespace {

class AppViewLibraryFailure : public ViewFixture {
 protected:
  void TearDown() override {
    ViewFixture::TearDown();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(DataDir() + "/pim.db" + suffix);
  }
};

TEST_F(AppViewLibraryFailure, ADamagedLibraryIsToldOnceAndTheInvoicesStillShow) {
  delete view_;
  const std::string db = DataDir() + "/pim.db";
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
  const std::string garbage(16384, '\x37');
  { std::ofstream(db, std::ios::binary) << garbage; }
  const std::string first = WriteOfd(folder_ + "/a.ofd");
  const std::string second = WriteNumberedPdf(folder_ + "/b.pdf", 2);

  view_ = CreateMainWindow(first);
  Settle();
  view_->OpenDocument(second);
  Settle();
  QTRY_COMPARE(boxes_.size(), size_t(1));
  QTest::qWait(50);
  ASSERT_EQ(boxes_.size(), 1u) << "once per run";
  EXPECT_EQ(boxes_[0].icon, ui::MessageIcon::kWarning);
  EXPECT_TRUE(boxes_[0].text.contains(QString::fromStdString(DataDir()))) << boxes_[0].text.toStdString();
  EXPECT_TRUE(boxes_[0].text.contains(QString::fromUtf8("已损坏"))) << boxes_[0].text.toStdString();

  EXPECT_EQ(view_->Document().CurrentPath(), second);
  EXPECT_EQ(EntryNames().size(), 2);
  std::ifstream in(db, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage) << "nothing existing is lost";
}

}  // namespace
}  // namespace quillet::test

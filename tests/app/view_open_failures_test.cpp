// Files that do not open: one error box naming the file and the reason, the document on display stays,
// and the file enters neither the history list nor the library. Before, such a file showed as a grey
// page "1/1" with no word, or as "cannot open document", and replaced the invoice on display.
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <algorithm>

#include "app/folder_import_job.h"
#include "app_test_env.h"
#include "hostile_fixtures.h"
#include "ofd_fixtures.h"
#include "pdf_fixtures.h"
#include "ui/password_dialog.h"

namespace quillet::test {
namespace {

class AppOpenFailures : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    shown_ = WriteOfd(folder_ + "/shown.ofd");
    view_->OpenDocument(shown_);
    Settle();
    ASSERT_TRUE(boxes_.empty());
    page_ = view_->Document().PageWidget();
    rows_ = view_->History().Store().CountFiles(FileFilter{});
  }
  // The window still shows the first invoice, listed alone, with nothing new in the library.
  void ExpectUnchanged() {
    EXPECT_EQ(view_->Document().CurrentPath(), shown_);
    EXPECT_EQ(view_->Document().PageWidget(), page_);
    EXPECT_EQ(EntryNames(), QStringList{"file_1"});
    EXPECT_EQ(view_->History().Store().CountFiles(FileFilter{}), rows_);
  }
  std::string shown_;
  ui::PageView* page_ = nullptr;
  int rows_ = 0;
};

std::string Locked(const std::string& path) {
  FixtureOptions options;
  options.userPassword = "s3cret";
  EXPECT_TRUE(WritePdf(path, {FixturePage{}}, options));
  return path;
}

TEST_F(AppOpenFailures, EachFileThatDoesNotOpenIsNamedWithItsReason) {
  const std::string invoice = fixtures::MakeInvoice();
  struct Case {
    const char* name;
    std::string bytes;  // written unless the case is a missing file
    const char* reason;
  } cases[] = {
      {"missing.ofd", "", "文件不存在"},
      {"empty.ofd", "", "文件已损坏"},
      {"cut.ofd", invoice.substr(0, invoice.size() / 2), "文件已损坏"},
      {"other.ofd", fixtures::MakeZip({{"readme.txt", "hello"}}), "不是 OFD 或 PDF 文件"},
      {"text.pdf", "not a pdf at all, just some words to fill a file", "不是 OFD 或 PDF 文件"},
      // Nothing MuPDF reads either.
      {"picture.dat", std::string("\x01\x02\x03 no known kind of file ") + std::string(64, '\0'),
       "不是 OFD 或 PDF 文件"},
      {"cut.pdf", "%PDF-1.7\n1 0 obj <<", "文件已损坏"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_ + "/" + c.name;
    if (std::string(c.name) != "missing.ofd") WriteFile(path, c.bytes);
    boxes_.clear();
    view_->OpenDocument(path);
    Settle();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, "Quillet: 错误");
    EXPECT_TRUE(boxes_[0].text.contains(QString::fromUtf8(c.name))) << boxes_[0].text.toStdString();
    EXPECT_TRUE(boxes_[0].text.contains(QString::fromUtf8(c.reason))) << boxes_[0].text.toStdString();
    ExpectUnchanged();
  }
}

TEST_F(AppOpenFailures, ADamagedOrOvercrowdedOfdShowsWhatItCanAndSaysSoOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"cut_page.ofd", fixtures::MakeCutPageInvoice(), "文件已损坏"},
      {"crowded.ofd", fixtures::MakeHugeBoundaryInvoice(100), "页面内容过多，仅显示了部分内容"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_ + "/" + c.name;
    WriteFile(path, c.bytes);
    boxes_.clear();
    view_->OpenDocument(path);
    Settle();
    EXPECT_EQ(view_->Document().CurrentPath(), path);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].text.contains(QString::fromUtf8(c.says))) << boxes_[0].text.toStdString();
    // Drawn again at another zoom: said once for the file.
    view_->Document().StepZoom(true);
    Settle();
    EXPECT_EQ(boxes_.size(), 1u);
  }
}

TEST_F(AppOpenFailures, AnUnreadableFileSaysSo) {
  if (getuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = WriteOfd(folder_ + "/private.ofd");
  chmod(path.c_str(), 0);
  view_->OpenDocument(path);
  Settle();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].text.contains(QString::fromUtf8("没有读取该文件的权限")));
  ExpectUnchanged();
}

TEST_F(AppOpenFailures, CancelInThePasswordPromptLeavesEverythingAsItWas) {
  const std::string path = Locked(folder_ + "/locked.pdf");
  int asked = 0;
  ui::PasswordHook previous = ui::SetPasswordHook([&](const std::string&) -> std::optional<std::string> {
    ++asked;
    return std::nullopt;
  });
  view_->OpenDocument(path);
  Settle();
  ui::SetPasswordHook(previous);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(boxes_.empty());
  ExpectUnchanged();
}

TEST_F(AppOpenFailures, ThePasswordIsAskedOnce) {
  const std::string path = Locked(folder_ + "/locked.pdf");
  int asked = 0;
  ui::PasswordHook previous = ui::SetPasswordHook([&](const std::string&) -> std::optional<std::string> {
    ++asked;
    return std::string("s3cret");
  });
  view_->OpenDocument(path);
  Settle();
  ui::SetPasswordHook(previous);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(view_->Document().CurrentPath(), path);
  EXPECT_EQ(EntryNames(), (QStringList{"file_1", "file_2"}));
}

TEST_F(AppOpenFailures, AHistoryEntryWhoseFileHasGoneKeepsTheDocumentShown) {
  const std::string other = WriteOfd(folder_ + "/other.ofd");
  view_->OpenDocument(other);
  Settle();
  view_->ShowFile(shown_);
  Settle();
  page_ = view_->Document().PageWidget();
  ASSERT_EQ(unlink(other.c_str()), 0);
  Entry("file_2")->click();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].text.contains(QString::fromUtf8("文件不存在")));
  EXPECT_EQ(view_->Document().CurrentPath(), shown_);
  EXPECT_EQ(view_->Document().PageWidget(), page_);
}

// An encrypted PDF once stopped the folder import with a password prompt.
TEST_F(AppOpenFailures, AFolderImportNeverAsksAndSumsUpWhatDidNotOpen) {
  const std::string tree = MakeTempDir("import");
  WriteOfd(tree + "/a.ofd");
  WriteNumberedPdf(tree + "/b.pdf", 2);
  Locked(tree + "/locked.pdf");
  const std::string inner = tree + "/inner";
  ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
  WriteFile(inner + "/cut.ofd", "PK\x03\x04 not much more");
  int asked = 0;
  ui::PasswordHook previous = ui::SetPasswordHook([&](const std::string&) -> std::optional<std::string> {
    ++asked;
    return std::nullopt;
  });
  view_->ImportFolder(tree);
  QTRY_VERIFY_WITH_TIMEOUT(!view_->ImportRunning(), 30000);
  ui::SetPasswordHook(previous);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(EntryNames().size(), 3);  // the invoice shown before and the two that open, listed
  ASSERT_EQ(boxes_.size(), 1u);
  const QString text = boxes_[0].text;
  EXPECT_TRUE(text.startsWith(QString::fromUtf8("发票导入完成\n共 4 个文件: 已导入 1 张, 未导入 3 个, 未处理 0 个")))
      << text.toStdString();
  // b.pdf opens, but is too small for the library
  for (const char* line : {"locked.pdf：文件有密码保护", "cut.ofd：文件已损坏", "b.pdf：文件太小"})
    EXPECT_TRUE(boxes_[0].details.contains(QString::fromUtf8(line))) << boxes_[0].details.toStdString();
  // The first file that opened, by name, is shown.
  EXPECT_EQ(view_->Document().CurrentPath(), tree + "/a.ofd");
}

}  // namespace
}  // namespace quillet::test

// The folder import from the main window: its summary counts only the files now in the library and
// names the others with the reason; 停止, Escape and the dialog's ✕ stop it, keeping every file already
// registered and counting the rest as not processed; and its progress dialog never comes back over the
// summary. Before, a 400 KiB file counted as imported while the library never took it, a stop said
// nothing of the files left, and the dialog showed up half a second after the summary and stayed.
#include <sys/stat.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include "app/folder_import_job.h"
#include "app_test_env.h"
#include "common/files.h"
#include "ofd_fixtures.h"
#include "pdf_fixtures.h"
#include "stop_ways.h"
namespace quillet::test {
namespace {

// The import's progress dialog while it is up.
QProgressDialog* VisibleProgress() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// Runs the event loop well past the moment the dialog would show.
void PastTheDialogsDelay() { QTest::qWait(FolderImportJob::kShowAfterMs * 2); }

class FolderImport : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    shown_ = WriteOfd(folder_ + "/shown.ofd");
    view_->OpenDocument(shown_);
    Settle();
    rows_ = Rows();
  }
  int Rows() const { return view_->History().Store().CountFiles(FileFilter{}); }
  // Imports and waits for the end; the summary is the one box it shows.
  void ImportAndWait(const std::string& tree) {
    view_->ImportFolder(tree);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->ImportRunning(); }, 120000));
    ASSERT_EQ(boxes_.size(), 1u);
  }

  std::string shown_;
  int rows_ = 0;
};

// A PDF that opens and is larger than the library takes: one uncompressed 720 × 720 grey picture.
std::string WriteLargePdf(const std::string& path) {
  FixturePage page;
  page.images.push_back(FixtureImage{"Im0", 720, 720, std::string(720 * 720, '\x80')});
  page.contents = ImageContents("Im0", 50, 50, 400, page.height);
  FixtureOptions options;
  options.compress = false;
  EXPECT_TRUE(WritePdf(path, {page}, options));
  return path;
}

std::string WriteLockedPdf(const std::string& path) {
  FixtureOptions options;
  options.userPassword = "s3cret";
  EXPECT_TRUE(WritePdf(path, {FixturePage{}}, options));
  return path;
}

TEST_F(FolderImport, TheSummaryCountsWhatIsInTheLibraryAndSaysWhyTheRestIsNot) {
  const std::string tree = MakeTempDir("mixed");
  WriteFile(tree + "/invoice.ofd", fixtures::MakeInvoice());
  const std::string large = WriteLargePdf(tree + "/large.pdf");
  ASSERT_GE(FileSize(large), kMaxRegisteredSize);
  WriteFile(tree + "/notes.pdf", "Shopping list: milk, bread, an invoice printer\n" + std::string(2000, '.'));
  WriteLockedPdf(tree + "/locked.pdf");
  ImportAndWait(tree);

  EXPECT_EQ(Rows(), rows_ + 1);  // the invoice alone entered the library
  const QString text = boxes_[0].text;
  EXPECT_TRUE(
      text.startsWith(QString::fromUtf8("发票导入完成\n共 4 个文件: 已导入 1 张, 未导入 3 个, 未处理 0 个\n\n"
                                        "未导入的文件:\n")))
      << text.toStdString();
  for (const std::string& line :
       {"large.pdf：文件太大（400 KB 及以上），不存入发票库（" + tree + "）",
        "notes.pdf：不是 OFD 或 PDF 文件（" + tree + "）", "locked.pdf：文件有密码保护（" + tree + "）"}) {
    EXPECT_TRUE(text.contains(QString::fromStdString(line))) << line << "\n" << text.toStdString();
    EXPECT_TRUE(boxes_[0].details.contains(QString::fromStdString(line))) << line;
  }
  EXPECT_FALSE(text.contains(QString::fromUtf8("invoice.ofd")));
  EXPECT_EQ(boxes_[0].icon, ui::MessageIcon::kWarning);
  // The large file opens: it is listed with the invoice, and the first of them by name is shown.
  EXPECT_EQ(EntryNames().size(), 3);
}

// The summary comes over the shown file's page and its page count: a box holds the page's worker result
// back, and a summary opened first sat over a blank page area that read "1 / 1 页".
TEST_F(FolderImport, TheSummaryComesOverTheShownPage) {
  const std::string tree = MakeTempDir("pages");
  const std::string five = WriteNumberedPdf(tree + "/five.pdf", 5, 300, 200);
  struct Seen {
    bool page = false;
    int count = 0;
    QString total;
  } seen;
  ui::SetMessageHook([&](const ui::MessageRequest& r) {
    boxes_.push_back(r);
    seen = {view_->Document().PageWidget() != nullptr, view_->Document().PageCount(), ControlText("lb_zongyeshu")};
  });
  ImportAndWait(tree);
  EXPECT_EQ(view_->Document().CurrentPath(), five);
  EXPECT_TRUE(seen.page);
  EXPECT_EQ(seen.count, 5);
  EXPECT_TRUE(seen.total.contains('5')) << seen.total.toStdString();
}

TEST(FolderImportSummary, LongListsAreCutInTheBoxAndWholeInTheDetails) {
  ImportResult result;
  result.total = 20;
  result.imported = 5;
  for (int i = 0; i < 12; ++i) result.failures.push_back({"/tmp/x/f" + std::to_string(i) + ".pdf", "文件已损坏"});
  EXPECT_EQ(ImportSummary(result), "发票导入完成\n共 20 个文件: 已导入 5 张, 未导入 12 个, 未处理 3 个");
  result.stopped = true;
  EXPECT_EQ(ImportSummary(result), "发票导入已停止\n共 20 个文件: 已导入 5 张, 未导入 12 个, 未处理 3 个");
  EXPECT_EQ(ImportFailureList(result.failures, 2),
            "f0.pdf：文件已损坏（/tmp/x）\nf1.pdf：文件已损坏（/tmp/x）\n…… 等 12 个\n");
  const std::string whole = ImportFailureList(result.failures);
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 12);
}

// Imports that end before the dialog's delay (a folder without invoices showed the dialog half a second
// after its summary) and one that ends with the dialog up: after the summary no progress window is
// there, however long the loop runs.
TEST_F(FolderImport, NoProgressDialogAfterTheSummary) {
  for (int files : {0, 1, 1500}) {
    boxes_.clear();
    const std::string tree = MakeTempDir("after");
    const std::string pdf = ReadFileBytes(WriteNumberedPdf(folder_ + "/one.pdf", 1)).value_or("");
    for (int i = 0; i < files; ++i) WriteFile(tree + "/f" + std::to_string(i) + ".pdf", pdf);
    ImportAndWait(tree);
    EXPECT_EQ(VisibleProgress(), nullptr) << files;
    PastTheDialogsDelay();
    EXPECT_EQ(VisibleProgress(), nullptr) << files;
  }
}

class FolderImportStop : public FolderImport, public ::testing::WithParamInterface<StopWay> {};

// Distinct PDFs large enough for the library, so that each one is registered.
void WriteInvoices(const std::string& tree, int count, const std::string& scratch) {
  FixturePage page;
  for (int i = 0; i < 60; ++i) page.contents += "0 0 1 rg 20 20 " + std::to_string(10 + i) + " 10 re f\n";
  ASSERT_TRUE(WritePdf(scratch, {page}));
  const std::string pdf = ReadFileBytes(scratch).value_or("");
  ASSERT_GT(pdf.size(), kMinRegisteredSize);
  // The tree's name in each copy: a library shared with other tests has none of them yet.
  for (int i = 0; i < count; ++i)
    WriteFile(tree + "/f" + std::to_string(i) + ".pdf", pdf + "% " + tree + " " + std::to_string(i) + "\n");
}

TEST_P(FolderImportStop, AStoppedImportKeepsWhatItRegisteredAndCountsTheRest) {
  const int files = 4000;
  const std::string tree = MakeTempDir("many");
  WriteInvoices(tree, files, folder_ + "/scratch.pdf");
  view_->ImportFolder(tree);
  QProgressDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = VisibleProgress()) != nullptr; }, 30000));
  ASSERT_TRUE(view_->ImportRunning()) << "the import ended before it could be stopped";
  auto* stop = dialog->findChild<QPushButton*>();
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->text(), QString::fromUtf8("停止"));
  switch (GetParam()) {
    case StopWay::kStopButton:
      QTest::mouseClick(stop, Qt::LeftButton);
      break;
    case StopWay::kEscape:
      QTest::keyClick(dialog, Qt::Key_Escape);
      break;
    case StopWay::kCloseButton:
      dialog->close();  // as the window manager's ✕ does
      break;
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->ImportRunning(); }, 60000));
  ASSERT_EQ(boxes_.size(), 1u);
  const int imported = Rows() - rows_;
  EXPECT_GT(imported, 0);
  EXPECT_LT(imported, files);
  EXPECT_EQ(boxes_[0].text, QString::fromUtf8("发票导入已停止\n共 %1 个文件: 已导入 %2 张, 未导入 0 个, 未处理 %3 个")
                                .arg(files)
                                .arg(imported)
                                .arg(files - imported));
  EXPECT_EQ(EntryNames().size(), imported + 1);  // listed as registered, after the invoice shown before
  PastTheDialogsDelay();
  EXPECT_EQ(VisibleProgress(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, FolderImportStop,
                         ::testing::Values(StopWay::kStopButton, StopWay::kEscape, StopWay::kCloseButton), StopWayName);

}  // namespace
}  // namespace quillet::test

// The folder import from the main window, a job under the window's overlay: its summary counts only the
// files now in the library and names the others with the reason; 停止, Escape and ✕ stop it, keeping every
// file already registered and counting the rest as not processed (✕ then ends the program without a
// box); and no progress is left up over the summary. Before, a 400 KiB file counted as imported while the
// library never took it, a stop said nothing of the files left, and the import's own progress dialog
// showed up half a second after the summary and stayed.
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/folder_import_job.h"
#include "app_test_env.h"
#include "common/files.h"
#include "ofd_fixtures.h"
#include "pdf_fixtures.h"
#include "stop_ways.h"
#include "ui/busy_overlay.h"

namespace quillet::test {
namespace {

// A progress window of any kind left up: a top-level dialog other than the main window.
bool AnyProgressWindow(const QWidget* main) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != main && w->isVisible()) return true;
  }
  return false;
}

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

// Imports that end at once (a folder without invoices showed its progress half a second after its
// summary) and one that runs a while: after the summary nothing shows progress, however long the loop runs.
TEST_F(FolderImport, NoProgressAfterTheSummary) {
  for (int files : {0, 1, 1500}) {
    SCOPED_TRACE(files);
    boxes_.clear();
    const std::string tree = MakeTempDir("after");
    const std::string pdf = ReadFileBytes(WriteNumberedPdf(folder_ + "/one.pdf", 1)).value_or("");
    for (int i = 0; i < files; ++i) WriteFile(tree + "/f" + std::to_string(i) + ".pdf", pdf);
    ImportAndWait(tree);
    for (int turn = 0; turn < 2; ++turn) {
      EXPECT_FALSE(view_->Overlay()->IsShown());
      EXPECT_FALSE(AnyProgressWindow(view_.data()));
      QTest::qWait(1000);
    }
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
  ui::BusyOverlay* overlay = view_->Overlay();
  ASSERT_TRUE(overlay->IsShown());
  ASSERT_NE(overlay->stopButton(), nullptr);
  EXPECT_EQ(overlay->stopButton()->text(), QString::fromUtf8("停止"));
  // Stopped once some files are in: the first batch has been listed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return EntryNames().size() > 1; }, 60000));
  ASSERT_TRUE(view_->ImportRunning()) << "the import ended before it could be stopped";
  EXPECT_EQ(overlay->text()->text(), QString::fromUtf8("正在导入发票…"));
  switch (GetParam()) {
    case StopWay::kStopButton:
      QTest::mouseClick(overlay->stopButton(), Qt::LeftButton);
      break;
    case StopWay::kEscape:
      QTest::keyClick(view_.data(), Qt::Key_Escape);
      break;
    case StopWay::kCloseButton: {
      auto* close = view_->FindControl<QPushButton>("closebtn");
      ASSERT_NE(close, nullptr);
      QTimer::singleShot(0, close, [close] { QTest::mouseClick(close, Qt::LeftButton); });
      QObject guard;
      QTimer::singleShot(60000, &guard, [] { QCoreApplication::exit(7); });  // a safety net for a broken stop
      EXPECT_EQ(QApplication::exec(), 0);
      break;
    }
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->ImportRunning(); }, 60000));
  const int imported = Rows() - rows_;
  EXPECT_GT(imported, 0);
  EXPECT_LT(imported, files);
  EXPECT_EQ(EntryNames().size(), imported + 1);  // listed as registered, after the invoice shown before
  EXPECT_FALSE(overlay->IsShown());
  if (GetParam() == StopWay::kCloseButton) {
    EXPECT_TRUE(boxes_.empty()) << "the program ends without a summary";
    return;
  }
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QString::fromUtf8("发票导入已停止\n共 %1 个文件: 已导入 %2 张, 未导入 0 个, 未处理 %3 个")
                                .arg(files)
                                .arg(imported)
                                .arg(files - imported));
}

// A box shown while the import runs holds its lists and its summary until it is closed, as it holds every
// job's handler: neither runs inside the box's own loop (the import's own mailbox once ran both there).
TEST_F(FolderImport, ABoxShownMeanwhileHoldsTheListAndTheSummary) {
  const int files = 30;
  const std::string tree = MakeTempDir("held");
  WriteInvoices(tree, files, folder_ + "/scratch.pdf");
  const int entriesBefore = EntryNames().size();
  size_t boxesInside = 0;
  int entriesInside = -1;
  ui::SetMessageHook([&](const ui::MessageRequest& r) {
    boxes_.push_back(r);
    if (boxes_.size() != 1) return;
    // The box's loop runs until the worker has registered every file and its mail has long arrived.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Rows() == rows_ + files; }, 60000));
    QTest::qWait(500);
    boxesInside = boxes_.size();
    entriesInside = EntryNames().size();
  });
  view_->ImportFolder(tree);
  ui::ShowMessage(view_.data(), QStringLiteral("another box"), QString(), ui::MessageIcon::kInformation);
  EXPECT_EQ(boxesInside, 1u) << "no summary inside the other box";
  EXPECT_EQ(entriesInside, entriesBefore) << "no entries listed inside the other box";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->ImportRunning(); }, 60000));
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_TRUE(boxes_[1].text.startsWith(QString::fromUtf8("发票导入完成\n共 30 个文件: 已导入 30 张")))
      << boxes_[1].text.toStdString();
  EXPECT_EQ(EntryNames().size(), entriesBefore + files);
}

INSTANTIATE_TEST_SUITE_P(Ways, FolderImportStop,
                         ::testing::Values(StopWay::kStopButton, StopWay::kEscape, StopWay::kCloseButton), StopWayName);

}  // namespace
}  // namespace quillet::test

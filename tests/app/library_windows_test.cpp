// The two library windows over the built skin, a real library file and the companion service in-process.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <array>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "app/app_test_env.h"
#include "app/last_folder.h"
#include "app/view_check_extract.h"
#include "app/view_extract.h"
#include "app/window_openers.h"
#include "common/codecs.h"
#include "common/files.h"
#include "library/invoice_index.h"
#include "library/local_store.h"
#include "live_service.h"
#include "service/answer.h"
#include "service/reply.h"
#include "service/service_client.h"
#include "service/session.h"
#include "stop_ways.h"
#include "support/wait_for.h"
#include "ui/busy_overlay.h"
#include "ui/date_field.h"
#include "ui/row_table.h"
namespace quillet {
namespace {

using test::MakeTempDir;
using test::WaitFor;

// Bytes that look like a PDF to the service but hold no invoice: the service refuses them quickly.
std::string NotAnInvoice(int n) { return "%PDF-1.4\n%" + std::string(2000, 'x') + std::to_string(n) + "\n%%EOF\n"; }

class LibraryWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::UseBuildSkin());
    folder_ = MakeTempDir("libwin");
    // Each test its own library.
    setenv("QUILLET_DATA_DIR", (folder_ + "/data").c_str(), 1);
    store_ = LocalStore();
    previousHook_ = ui::SetMessageHook([this](const ui::MessageRequest& r) { boxes_.push_back(r); });
  }
  void TearDown() override {
    ui::SetMessageHook(previousHook_);
    CurrentSession() = Session{};
  }
  void StartService(int extractions = 20) {
    service_ = std::make_unique<test::LiveService>(
        folder_, [extractions](server::ServerSettings& s) { s.startExtractions = extractions; });
    Answer login = service_->Login("13900139011");
    ASSERT_TRUE(login.Succeeded());
    CurrentSession() = Session{};
    CurrentSession().token = *StringMember(*login.ResultObject(), "token");
    CurrentSession().loggedIn = true;
  }
  // A file on disk registered as the history registers it.
  std::string AddFile(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    test::WriteFile(path, bytes);
    EXPECT_TRUE(store_.AddFile(Md5Hex(bytes), path, "PDF"));
    return Md5Hex(bytes);
  }
  template <typename W>
  W* Open(W* window) {
    window->Create(QStringLiteral("library"), 500, 572);
    window->show();
    return window;
  }
  static QString Label(ui::Window* w, const char* name) {
    auto* label = w->FindControl<QLabel>(QString::fromLatin1(name));
    return label ? label->text() : QString();
  }
  // The cell of the column titled `title`.
  static QString Cell(LibraryWindow* w, int row, const char* title) {
    QAbstractItemModel* model = w->Table().view()->model();
    for (int column = 0; column < model->columnCount(); ++column) {
      if (model->headerData(column, Qt::Horizontal).toString() == QString::fromUtf8(title))
        return model->index(row, column).data().toString();
    }
    ADD_FAILURE() << "no column " << title;
    return {};
  }

  std::string folder_;
  LocalStore store_{""};  // the data folder's pim.db, as the windows use it
  std::unique_ptr<test::LiveService> service_;
  std::vector<ui::MessageRequest> boxes_;
  ui::MessageHook previousHook_;
};

TEST_F(LibraryWindows, PagesFiltersAndTheStateInWords) {
  auto* empty = Open(new ViewExtract());
  EXPECT_EQ(empty->Table().RowCount(), 0);
  EXPECT_EQ(Label(empty, "lb_zongyeshu"), QStringLiteral("1"));
  empty->Close();

  for (int i = 0; i < 120; ++i)
    ASSERT_TRUE(store_.AddFile(std::to_string(1000 + i), "/f" + std::to_string(i) + ".pdf", "PDF"));
  ASSERT_TRUE(store_.SetLoadState("1003", 1));
  ASSERT_TRUE(InvoiceIndex(store_).RecordFailed("1004", "不是发票"));
  QPointer<ViewCheckExtract> w = Open(new ViewCheckExtract(Addresses()));
  EXPECT_EQ(w->Table().RowCount(), 50);
  EXPECT_EQ(w->pageCount(), 3);
  EXPECT_EQ(Label(w, "lb_zongyeshu"), QStringLiteral("3"));
  EXPECT_EQ(Cell(w, 3, "状态"), QStringLiteral("提取成功"));
  EXPECT_EQ(Cell(w, 4, "状态"), QStringLiteral("提取失败"));
  EXPECT_EQ(Cell(w, 0, "状态"), QStringLiteral("未提取"));
  QScrollBar* scroll = w->Table().view()->verticalScrollBar();
  w->Table().view()->scrollToBottom();
  ASSERT_GT(scroll->value(), 0);
  QTest::mouseClick(w->FindControl<QPushButton>("bt_zuihouye"), Qt::LeftButton);
  EXPECT_EQ(w->page(), 3);
  EXPECT_EQ(scroll->value(), 0) << "another page is shown from its first row";
  EXPECT_EQ(w->Table().RowCount(), 20);
  EXPECT_EQ(Cell(w, 0, "序号"), QStringLiteral("101"));  // numbered across the pages
  EXPECT_EQ(Cell(w, 19, "序号"), QStringLiteral("120"));
  QTest::mouseClick(w->FindControl<QPushButton>("bt_shangyiye"), Qt::LeftButton);
  EXPECT_EQ(Cell(w, 0, "序号"), QStringLiteral("51"));
  QTest::mouseClick(w->FindControl<QPushButton>("bt_xiayiye"), Qt::LeftButton);
  EXPECT_EQ(w->page(), 3);

  w->FindControl<QComboBox>("cb_isload")->setCurrentText(QStringLiteral("提取失败"));
  QTest::mouseClick(w->FindControl<QPushButton>("bt_search"), Qt::LeftButton);
  ASSERT_EQ(w->Table().RowCount(), 1);
  EXPECT_EQ(w->Table().Row(0)->entry.file.md5, "1004");
  EXPECT_EQ(Cell(w, 0, "说明"), QStringLiteral("不是发票"));

  // Nothing ticked: the box says so (written as "请", not "清").
  QTest::mouseClick(w->FindControl<QPushButton>("bt_checkextract"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("请勾选要提取的发票！"));
  EXPECT_EQ(boxes_[0].title, QStringLiteral("Quillet:"));
  w->Close();

  auto* v = Open(new ViewExtract());
  EXPECT_FALSE(v->FindControl("bt_extract")->isVisible());
  v->FindControl<QComboBox>("cb_isload")->setCurrentText(QStringLiteral("是"));
  QTest::mouseClick(v->FindControl<QPushButton>("bt_search"), Qt::LeftButton);
  ASSERT_EQ(v->Table().RowCount(), 1);
  EXPECT_EQ(v->Table().Row(0)->entry.file.md5, "1003");
  v->Close();
}

// The count of the filter's files and the sums of their invoices, over every page.
TEST_F(LibraryWindows, TheFiltersCountAndSumsAreShown) {
  for (int i = 0; i < 60; ++i) {
    const std::string md5 = std::to_string(3000 + i);
    ASSERT_TRUE(store_.AddFile(md5, "/t" + std::to_string(i) + ".pdf", "PDF"));
    if (i % 4 == 3) continue;  // not extracted: counted, adds nothing
    ExtractedInvoice d;
    d.md5 = md5;
    d.number = std::to_string(40000000 + i);
    d.sellerName = i % 2 ? "上海某科技有限公司" : "南京某文化传播有限公司";
    d.amount = std::to_string(100 + i) + ".10";
    d.tax = "0.07";
    d.total = std::to_string(100 + i) + ".17";
    ASSERT_TRUE(InvoiceIndex(store_).RecordExtracted(d));
  }
  auto* v = Open(new ViewExtract());
  // 45 extracted: amounts 100..159 without every fourth, each with 0.10, 0.07 and 0.17
  int64_t whole = 0;
  int extracted = 0, shanghai = 0;
  int64_t shanghaiWhole = 0;
  for (int i = 0; i < 60; ++i) {
    if (i % 4 == 3) continue;
    whole += 100 + i;
    ++extracted;
    if (i % 2) {
      shanghaiWhole += 100 + i;
      ++shanghai;
    }
  }
  auto text = [](int count, int64_t whole, int n) {
    return QStringLiteral("共 %1 个文件　金额 %2.%3　税额 %4　价税合计 %5")
        .arg(count)
        .arg(whole + n / 10)
        .arg(n % 10 * 10, 2, 10, QLatin1Char('0'))
        .arg(QString::number(0.07 * n, 'f', 2), QString::number(double(whole) + 0.17 * n, 'f', 2));
  };
  EXPECT_EQ(Label(v, "lb_totals"), text(60, whole, extracted));
  v->FindControl<QLineEdit>("e_xfmc")->setText(QStringLiteral("上海"));
  QTest::mouseClick(v->FindControl<QPushButton>("bt_search"), Qt::LeftButton);
  EXPECT_EQ(Label(v, "lb_totals"), text(shanghai, shanghaiWhole, shanghai));
  v->Close();
}

// The open-date filters take what is typed, may be emptied (no bound), and an unreadable one stops the
// search with the field red.
TEST_F(LibraryWindows, DateFiltersAreTypedEmptiedOrRefused) {
  ASSERT_TRUE(store_.AddFile("2000", "/a.pdf", "PDF"));
  auto* w = Open(new ViewExtract());
  EXPECT_EQ(w->Table().RowCount(), 1);
  auto* start = w->FindControl<ui::DateField>("dt_datestart");
  auto* end = w->FindControl<ui::DateField>("dt_dateend");
  ASSERT_TRUE(start && end);
  start->clear();
  QTest::keyClicks(start, QStringLiteral("20240105"));
  emit start->editingFinished();
  EXPECT_EQ(w->Search(1).files.startDate, "2024-01-05");
  start->clear();
  end->clear();
  EXPECT_EQ(w->Search(1).files.startDate, "");
  EXPECT_EQ(w->Search(1).files.endDate, "");

  end->setText(QStringLiteral("2024/02/30"));
  w->FindControl<QComboBox>("cb_isload")->setCurrentText(QStringLiteral("是"));
  QTest::mouseClick(w->FindControl<QPushButton>("bt_search"), Qt::LeftButton);
  EXPECT_EQ(w->Table().RowCount(), 1) << "the list stays as it was";
  EXPECT_FALSE(end->Hint().isEmpty());
  end->clear();
  QTest::mouseClick(w->FindControl<QPushButton>("bt_search"), Qt::LeftButton);
  EXPECT_EQ(w->Table().RowCount(), 0);
  w->Close();
}

TEST_F(LibraryWindows, AFileThatHasGoneKeepsItsRowAndACopyIsNamedWhenOpened) {
  const std::string first = AddFile("first.pdf", NotAnInvoice(1));
  const std::string second = AddFile("second.pdf", NotAnInvoice(2));
  std::remove((folder_ + "/first.pdf").c_str());
  std::remove((folder_ + "/second.pdf").c_str());
  InvoiceIndex index(store_);
  for (const std::string& md5 : {first, second}) {
    ExtractedInvoice e;
    e.md5 = md5;
    e.code = "032001900311";
    e.number = "25577301";
    e.total = "181.14";
    ASSERT_TRUE(index.RecordExtracted(e));
  }
  auto* w = Open(new ViewExtract());
  ASSERT_EQ(w->Table().RowCount(), 2);
  EXPECT_EQ(Cell(w, 0, "重复"), QStringLiteral("有重复"));
  EXPECT_EQ(Cell(w, 1, "重复"), QStringLiteral("重复"));
  EXPECT_EQ(Cell(w, 1, "价税合计"), QStringLiteral("181.14"));
  EXPECT_EQ(Cell(w, 1, "发票类型"), QStringLiteral("普通电子发票")) << "the kind its code tells";

  QTest::mouseClick(w->FindControl<QPushButton>("bt_look"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("请选择一条发票信息！"));

  w->Table().view()->setCurrentIndex(w->Table().view()->model()->index(1, 0));
  QTest::mouseClick(w->FindControl<QPushButton>("bt_look"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_TRUE(boxes_[1].text.contains(QStringLiteral("重复发票")));
  EXPECT_TRUE(boxes_[1].text.contains(QStringLiteral("first.pdf")));
  // The box names the gone file and offers to drop its row; "否" keeps it.
  EXPECT_TRUE(boxes_[2].text.contains(QString::fromStdString(folder_ + "/second.pdf"))) << boxes_[2].text.toStdString();
  EXPECT_TRUE(boxes_[2].text.contains(QStringLiteral("删除"))) << boxes_[2].text.toStdString();
  EXPECT_TRUE(store_.FindFile(second));
  EXPECT_EQ(w->Table().RowCount(), 2);
  // "是" removes it from the library and the list.
  const ui::AnswerHook previous = ui::SetAnswerHook([](const ui::MessageRequest&) { return true; });
  w->Table().view()->setCurrentIndex(w->Table().view()->model()->index(1, 0));
  QTest::mouseClick(w->FindControl<QPushButton>("bt_look"), Qt::LeftButton);
  ui::SetAnswerHook(previous);
  EXPECT_FALSE(store_.FindFile(second));
  EXPECT_TRUE(store_.FindFile(first));
  EXPECT_EQ(w->Table().RowCount(), 1);
  w->Close();
}

// At the size the main window opens them: every filter box has a label a reader (and a screen reader)
// can name it by, and the file column is in sight without scrolling.
TEST_F(LibraryWindows, FiltersAreLabelledAndTheFileColumnIsInSight) {
  AddFile("a.pdf", NotAnInvoice(1));
  struct Case {
    LibraryWindow* window;
    QString stateLabel;
  };
  for (const Case& c : {Case{new ViewExtract(), QStringLiteral("已提取")},
                        Case{new ViewCheckExtract(ServiceAddresses{}), QStringLiteral("提取状态")}}) {
    LibraryWindow* w = c.window;
    w->Create(QStringLiteral("library"), kOpenedWindowWidth, kOpenedWindowHeight);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    for (const char* box : {"cb_isload", "cb_type"}) {
      QWidget* control = w->FindControl(QString::fromLatin1(box));
      bool labelled = false;
      for (QLabel* label : w->findChildren<QLabel*>()) {
        if (label->buddy() == control && !label->text().isEmpty() && label->isVisible()) labelled = true;
      }
      EXPECT_TRUE(labelled) << box;
    }
    EXPECT_EQ(w->FindControl<QLabel>("lb_isload")->text(), c.stateLabel);
    QTableView* view = w->Table().view();
    int fileColumn = -1;
    for (int column = 0; column < view->model()->columnCount(); ++column)
      if (view->model()->headerData(column, Qt::Horizontal).toString() == QStringLiteral("文件")) fileColumn = column;
    ASSERT_GE(fileColumn, 0);
    EXPECT_LT(view->columnViewportPosition(fileColumn) + 40, view->viewport()->width())
        << "the file column is off-screen";
    w->Close();
  }
}

// The export's save dialog starts in the folder of the last export, else in Documents; never in the
// program's working folder.
TEST_F(LibraryWindows, TheExportStartsInTheLastExportFolderElseDocuments) {
  const std::string config = MakeTempDir("export-config");
  const std::string before = std::getenv("QUILLET_CONFIG_DIR") ? std::getenv("QUILLET_CONFIG_DIR") : "";
  setenv("QUILLET_CONFIG_DIR", config.c_str(), 1);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  EXPECT_EQ(QFileInfo(LibraryWindow::ExportStartPath()).absolutePath(), QDir(documents).absolutePath());
  const std::string kept = MakeTempDir("exports");
  KeepLastExportFolder(QString::fromStdString(kept + "/发票信息.csv"));
  EXPECT_EQ(LibraryWindow::ExportStartPath(), QString::fromStdString(kept + "/发票信息.xlsx"));
  std::filesystem::remove_all(kept);  // a folder that has gone gives way to Documents
  EXPECT_EQ(QFileInfo(LibraryWindow::ExportStartPath()).absolutePath(), QDir(documents).absolutePath());
  setenv("QUILLET_CONFIG_DIR", before.c_str(), 1);
}

TEST_F(LibraryWindows, ExtractionJobShowsProgressAndTheListFollows) {
  StartService();
  for (int i = 0; i < 3; ++i) AddFile("f" + std::to_string(i) + ".pdf", NotAnInvoice(i));
  QPointer<ViewCheckExtract> w = Open(new ViewCheckExtract(service_->addresses()));
  ASSERT_TRUE(w->ExtractPending());
  EXPECT_TRUE(w->Overlay()->IsShown());
  ASSERT_TRUE(WaitFor([&] { return !boxes_.empty(); }));
  EXPECT_EQ(boxes_[0].text, QStringLiteral("发票信息提取完成\n共 3 张: 成功 0 张, 失败 3 张, 未处理 0 张"));
  EXPECT_FALSE(w->Overlay()->IsShown());
  EXPECT_EQ(w->Overlay()->progress()->maximum(), 3);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(w, row, "状态"), QStringLiteral("提取失败"));
  w->Close();
}

// Closing the window mid-way stops the job before its next file and waits for the one on its way: what
// the store shows afterwards stays, every file either untouched or recorded in full.
TEST_F(LibraryWindows, ClosingMidWayStopsTheJobWithEveryFinishedFileRecorded) {
  StartService();
  const int files = 40;
  for (int i = 0; i < files; ++i) AddFile("f" + std::to_string(i) + ".pdf", NotAnInvoice(i));
  QPointer<ViewCheckExtract> w = Open(new ViewCheckExtract(service_->addresses()));
  ASSERT_TRUE(w->ExtractPending());
  ASSERT_TRUE(WaitFor([&] { return w->Overlay()->progress()->value() >= 2; }));
  w->Close();
  EXPECT_TRUE(boxes_.empty());  // a stopped job says nothing
  auto states = [&] {
    std::vector<int> out;
    FileFilter all;
    all.pageSize = files;
    for (const FpRecord& r : store_.ListFiles(all)) out.push_back(r.isLoad);
    return out;
  };
  const std::vector<int> after = states();
  LibrarySearch failed;
  failed.files.loadState = 2;
  failed.files.pageSize = files;
  int done = 0;
  for (int s : after) done += s == 2;
  EXPECT_GE(done, 1);
  for (const LibraryEntry& e : InvoiceIndex(store_).List(failed)) EXPECT_FALSE(e.failure.empty());
  QTest::qWait(200);
  EXPECT_EQ(states(), after);  // nothing is written after the window closed
}

// Library files by state: {not processed, extracted, failed}.
std::array<int, 3> StateCounts(const LocalStore& store, int files) {
  std::array<int, 3> counts{};
  FileFilter all;
  all.pageSize = files;
  for (const FpRecord& r : store.ListFiles(all))
    if (r.isLoad >= 0 && r.isLoad <= 2) ++counts[r.isLoad];
  return counts;
}

// The account as the service counts it: {extractions recorded, extractions left}.
std::pair<int, int> ServiceExtractions(const test::LiveService& service) {
  const Reply reply = GetReply(ServiceClient(), service.addresses().userinfo, CurrentSession().token);
  const rapidjson::Value* result = reply.answer.ResultObject();
  const rapidjson::Value* info = result ? ObjectMember(*result, "userInfo") : nullptr;
  if (!info) return {-1, -1};
  return {int(Int64Member(*info, "fpcysl").value_or(-1)), int(Int64Member(*info, "fptqye").value_or(-1))};
}

// A job that ran to its end counts every file once: the refused ones and a file gone from the disk as
// failed, the read invoices as extracted.
TEST_F(LibraryWindows, TheEndBoxCountsSuccessesFailuresAndTheRest) {
  QUILLET_REQUIRE_SAMPLES(samples);
  const std::string pdf = ReadFileBytes(samples + "/pdf/jd_tianjin_2019a.pdf").value_or("");
  ASSERT_FALSE(pdf.empty());
  StartService();
  for (int i = 0; i < 3; ++i) AddFile("inv" + std::to_string(i) + ".pdf", pdf + "\n% copy " + std::to_string(i) + "\n");
  for (int i = 0; i < 2; ++i) AddFile("no" + std::to_string(i) + ".pdf", NotAnInvoice(i));
  AddFile("gone.pdf", NotAnInvoice(9));
  std::remove((folder_ + "/gone.pdf").c_str());
  QPointer<ViewCheckExtract> w = Open(new ViewCheckExtract(service_->addresses()));
  ASSERT_TRUE(w->ExtractPending());
  ASSERT_TRUE(WaitFor([&] { return !boxes_.empty(); }));
  EXPECT_EQ(boxes_[0].text, QStringLiteral("发票信息提取完成\n共 6 张: 成功 3 张, 失败 3 张, 未处理 0 张"));
  EXPECT_EQ(ServiceExtractions(*service_), std::make_pair(3, 17));
  w->Close();
}

using test::StopWay;

class LibraryStop : public LibraryWindows, public ::testing::WithParamInterface<StopWay> {};

// A long extraction stopped from its window takes no further file, and every upload it began is awaited
// and recorded: the service's records and its quota agree with the library, nothing charged unrecorded.
// 停止 and Escape end with the box, whose counts are the library's; ✕ closes the window without one.
TEST_P(LibraryStop, ALongExtractionStopsFromItsWindow) {
  QUILLET_REQUIRE_SAMPLES(samples);
  const std::string pdf = ReadFileBytes(samples + "/pdf/jd_tianjin_2019a.pdf").value_or("");
  ASSERT_FALSE(pdf.empty());
  const int files = 60;
  const int quota = files;  // enough for all: only the stop ends the job early
  StartService(quota);
  // Every other file a readable invoice (a copy of its own), the rest refused.
  for (int i = 0; i < files; ++i) {
    const std::string name = "f" + std::to_string(i) + ".pdf";
    AddFile(name, i % 2 == 0 ? pdf + "\n% copy " + std::to_string(i) + "\n" : NotAnInvoice(i));
  }
  QPointer<ViewCheckExtract> w = Open(new ViewCheckExtract(service_->addresses()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
  ASSERT_TRUE(w->ExtractPending());
  ui::BusyOverlay* overlay = w->Overlay();
  ASSERT_TRUE(WaitFor([&] { return overlay->progress()->value() >= 3; }));
  ASSERT_NE(overlay->stopButton(), nullptr);
  EXPECT_TRUE(overlay->stopButton()->isVisible());
  EXPECT_EQ(overlay->stopButton()->text(), QStringLiteral("停止"));
  auto* close = w->FindControl<QPushButton>(QStringLiteral("closebtn"));
  ASSERT_NE(close, nullptr);
  // The ✕ is not under the overlay: a press there reaches it.
  EXPECT_EQ(w->childAt(close->mapTo(w.data(), close->rect().center())), close);

  switch (GetParam()) {
    case StopWay::kStopButton:
      QTest::mouseClick(overlay->stopButton(), Qt::LeftButton);
      break;
    case StopWay::kEscape:
      QTest::keyClick(w.data(), Qt::Key_Escape);
      break;
    case StopWay::kCloseButton:
      QTest::mouseClick(close, Qt::LeftButton);
      break;
  }
  if (GetParam() == StopWay::kCloseButton) {
    ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
    EXPECT_TRUE(boxes_.empty());
  } else {
    ASSERT_TRUE(WaitFor([&] { return !boxes_.empty(); }));
    EXPECT_FALSE(overlay->IsShown());
  }
  const std::array<int, 3> states = StateCounts(store_, files);  // not processed, extracted, failed
  EXPECT_EQ(states[0] + states[1] + states[2], files);
  EXPECT_GT(states[0], 0);              // stopped before the end
  EXPECT_GE(states[1] + states[2], 3);  // what was begun before the stop is recorded
  // Each charge has its record, and each has its file recorded as extracted.
  EXPECT_EQ(ServiceExtractions(*service_), std::make_pair(states[1], quota - states[1]));
  if (GetParam() != StopWay::kCloseButton) {
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("发票信息提取已停止\n共 %1 张: 成功 %2 张, 失败 %3 张, 未处理 %4 张")
                                  .arg(files)
                                  .arg(states[1])
                                  .arg(states[2])
                                  .arg(states[0]));
    w->Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, LibraryStop,
                         ::testing::Values(StopWay::kStopButton, StopWay::kEscape, StopWay::kCloseButton),
                         test::StopWayName);

TEST_F(LibraryWindows, TheMainWindowOpensBothAndExportWritesWhatIsListed) {
  EXPECT_TRUE(FindButtonWindow(QStringLiteral("bt_xxtq"))->create);
  EXPECT_TRUE(FindButtonWindow(QStringLiteral("bt_xxtq"))->login_needed);
  EXPECT_TRUE(FindButtonWindow(QStringLiteral("bt_import"))->create);
  EXPECT_FALSE(FindButtonWindow(QStringLiteral("bt_import"))->login_needed);

  const std::string a = AddFile("a.pdf", NotAnInvoice(1));
  AddFile("b.pdf", NotAnInvoice(2));
  ExtractedInvoice e;
  e.md5 = a;
  e.code = "032001900311";
  e.number = "00012345";
  e.sellerName = "南京某文化传播有限公司";
  e.total = "1234.50";
  e.issueDate = "2024-01-05";
  e.sellerTaxNumber = "320102198001011234";
  ASSERT_TRUE(InvoiceIndex(store_).RecordExtracted(e));
  auto* w = Open(new ViewExtract());
  w->FindControl<QLineEdit>("e_xfmc")->setText(QStringLiteral("南京"));
  QTest::mouseClick(w->FindControl<QPushButton>("bt_search"), Qt::LeftButton);
  ASSERT_EQ(w->Table().RowCount(), 1);
  const std::string csv = folder_ + "/list.csv";
  EXPECT_EQ(w->ExportTo(csv), "");
  const std::string text = ReadFileBytes(csv).value_or("");
  // Codes and tax numbers as text a spreadsheet keeps whole; the day as it is.
  EXPECT_NE(text.find(",\"=\"\"032001900311\"\"\",\"=\"\"00012345\"\"\",2024-01-05,普通电子发票,南京某文化传播有限公司,"
                      "\"=\"\"320102198001011234\"\"\","),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("b.pdf"), std::string::npos);  // filtered out
  const std::string xlsx = folder_ + "/list.xlsx";
  EXPECT_EQ(w->ExportTo(xlsx), "");
  w->Close();
  const std::optional<std::string> python = test::PythonWithOpenpyxl();
  if (!python) GTEST_SKIP() << "python3 with openpyxl absent: install python3-openpyxl (scripts/install-deps)";
  const std::string command =
      *python +
      " -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active;"
      " print(ws.max_row, repr(ws['C2'].value), repr(ws['D2'].value), ws['E2'].value, ws['E2'].number_format,"
      " ws['F2'].value, repr(ws['H2'].value), ws['M2'].value, ws['M2'].number_format)\" '" +
      xlsx + "'";
  EXPECT_EQ(
      test::RunCommand(command).output,
      "2 '032001900311' '00012345' 2024-01-05 00:00:00 yyyy-mm-dd 普通电子发票 '320102198001011234' 1234.5 0.00\n");
}

}  // namespace
}  // namespace quillet

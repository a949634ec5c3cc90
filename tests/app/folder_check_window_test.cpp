// "查验文件夹" from the main window against the companion service in-process: a folder of invoices made in
// code is imported into the library and verified as one job. The summary counts each outcome with its
// reasons and agrees with the service's records and quota; a file the library knows verified is not
// paid for again; a stop awaits the uploads begun, charges each file once and leaves the rest pending;
// nobody logged in is asked to log in first.
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "../server/invoice_upload_fixture.h"
#include "app/login_view.h"
#include "app/startup.h"
#include "app/view_fp_list.h"
#include "app_test_env.h"
#include "common/dates.h"
#include "common/files.h"
#include "library/invoice_index.h"
#include "live_service.h"
#include "record_seed.h"
#include "service/session.h"
#include "stop_ways.h"
#include "ui/busy_overlay.h"
#include "ui/date_field.h"
#include "ui/row_table.h"
namespace quillet::test {
namespace {

constexpr int kVerifications = 40;
constexpr const char* kCode = "032001900311";
constexpr const char* kCheckCode = "65432101234567890123";

// An unsigned OFD invoice numbered `number` that the service reads with its code, date and check code; `tail`
// makes another file of the same invoice.
std::string CheckableInvoice(const std::string& number, const std::string& tail = "") {
  fixtures::InvoiceParts parts = fixtures::DefaultInvoiceParts();
  const std::string numbered = "<ofd:CustomData Name=\"发票号码\">25577301</ofd:CustomData>";
  parts.ofdXml.replace(parts.ofdXml.find(numbered), numbered.size(),
                       "<ofd:CustomData Name=\"发票号码\">" + number + "</ofd:CustomData>");
  const std::string close = "</ofd:CustomDatas>";
  parts.ofdXml.insert(parts.ofdXml.find(close), std::string("<ofd:CustomData Name=\"发票代码\">") + kCode +
                                                    "</ofd:CustomData>"
                                                    "<ofd:CustomData Name=\"开票日期\">2020年11月12日</ofd:CustomData>"
                                                    "<ofd:CustomData Name=\"校验码\">" +
                                                    kCheckCode + "</ofd:CustomData>");
  return UnsignedInvoice(parts, tail);
}

// The registry's entry for it; another date makes the verification disagree.
InvoiceData Registered(const std::string& number, const std::string& date = "2020-11-12") {
  InvoiceData d;
  d.kind = "10";
  d.code = kCode;
  d.number = number;
  d.issueDate = date;
  d.checkCode = kCheckCode;
  d.total = "181.14";
  d.seller.name = "南京某文化传播有限公司";
  d.buyer.name = "四川某电器股份有限公司";
  return d;
}

class FolderCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseBuildSkin());
    folder_ = MakeTempDir("foldercheck");
    setenv("QUILLET_DATA_DIR", (folder_ + "/data").c_str(), 1);  // a library of its own
  }
  // `gated`: the service's reader waits for the test to open the gate, so uploads stay on their way.
  void StartService(bool gated = false) {
    gate_ = folder_ + "/gate";
    std::string reader = ServiceProgram();
    if (gated) {
      reader = folder_ + "/gated-reader";
      WriteFile(reader, "#!/bin/sh\nwhile [ ! -e '" + gate_ + "' ]; do sleep 0.02; done\nexec '" + ServiceProgram() +
                            "' \"$@\"\n");
      ASSERT_EQ(chmod(reader.c_str(), 0700), 0);
    }
    service_ = std::make_unique<LiveService>(folder_, [&](server::ServerSettings& s) {
      s.extractProgram = reader;
      s.startVerifications = kVerifications;
    });
    setenv("QUILLET_SERVICE_URL", service_->addresses().base.c_str(), 1);
    Answer login = service_->Login(kPhone);
    ASSERT_TRUE(login.Succeeded());
    token_ = *StringMember(*login.ResultObject(), "token");
    previousHook_ = ui::SetMessageHook([this](const ui::MessageRequest& r) { boxes_.push_back(r); });
    view_ = CreateMainWindow("");
    ASSERT_NE(view_, nullptr);
    CurrentSession() = Session{};
    CurrentSession().token = token_;
    CurrentSession().loggedIn = true;
  }
  void TearDown() override {
    if (!gate_.empty()) WriteFile(gate_, "");  // a failed test must not leave the service's reader waiting
    delete view_.data();
    ui::SetMessageHook(previousHook_);
    unsetenv("QUILLET_SERVICE_URL");
    CurrentSession() = Session{};
  }
  std::string Database() const { return folder_ + "/service.db"; }
  int VerificationsLeft() const { return QuotaLeft(Database(), kPhone).first; }
  // The account's records, as the service lists them.
  int Records() const {
    const Reply reply = GetReply(ServiceClient(), service_->addresses().fpList + "?pageNo=1&pageSize=50", token_);
    const rapidjson::Value* result = reply.answer.ResultObject();
    return result ? int(Int64Member(*result, "total").value_or(-1)) : -1;
  }
  int LibraryFiles(int state) const {
    FileFilter filter;
    filter.loadState = state;
    return LocalStore().CountFiles(filter);
  }
  void CheckAndWait(const std::string& tree) {
    boxes_.clear();
    view_->CheckFolder(tree);
    ASSERT_TRUE(view_->FolderCheckRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->FolderCheckRunning(); }, 120000));
    ASSERT_EQ(boxes_.size(), 1u);
  }
  QString Text(const char* utf8) const { return QString::fromUtf8(utf8); }

  static constexpr const char* kPhone = "13700137011";
  std::string folder_;
  std::string gate_;
  std::string token_;
  std::unique_ptr<LiveService> service_;
  QPointer<View> view_;
  std::vector<ui::MessageRequest> boxes_;
  ui::MessageHook previousHook_;
};

TEST_F(FolderCheck, TheSummaryCountsEachOutcomeAndAFileVerifiedBeforeIsNotPaidForAgain) {
  StartService();
  RegisterInvoices(Database(), {Registered("10000001"), Registered("10000002"), Registered("10000003", "2020-12-01")});
  const std::string tree = MakeTempDir("batch");
  WriteFile(tree + "/a.ofd", CheckableInvoice("10000001"));
  WriteFile(tree + "/a_copy.ofd", CheckableInvoice("10000001"));  // the same bytes: one upload
  WriteFile(tree + "/b.ofd", CheckableInvoice("10000002"));
  WriteFile(tree + "/b_again.ofd", CheckableInvoice("10000002", " "));  // another file of the same invoice
  WriteFile(tree + "/c.ofd", CheckableInvoice("10000003"));             // registered with another date
  WriteFile(tree + "/d.ofd", CheckableInvoice("10000004"));             // not registered
  WriteFile(tree + "/notes.pdf", "Shopping list: milk, bread, an invoice printer\n" + std::string(2000, '.'));

  CheckAndWait(tree);
  const ui::MessageRequest& box = boxes_[0];
  EXPECT_TRUE(
      box.text.startsWith(Text("文件夹查验完成\n共 7 个文件: 查验无误 2 张, 查验异常 1 张, 查无此票 1 张, 重复 2 张, "
                               "不是发票 1 个, 未处理 0 个")))
      << box.text.toStdString();
  for (const std::string& line : {"c.ofd：查验异常：开票日期不符（" + tree + "）", "d.ofd：查无此票（" + tree + "）",
                                  "notes.pdf：不是 OFD 或 PDF 文件（" + tree + "）"}) {
    EXPECT_TRUE(box.text.contains(QString::fromStdString(line))) << line << "\n" << box.text.toStdString();
    EXPECT_TRUE(box.details.contains(QString::fromStdString(line))) << line;
  }
  EXPECT_EQ(box.icon, ui::MessageIcon::kWarning);
  EXPECT_EQ(box.action, Text("查看本次查验记录"));
  // Five uploads, each paid once and recorded once; the identical copy was not sent.
  EXPECT_EQ(VerificationsLeft(), kVerifications - 5);
  EXPECT_EQ(Records(), 5);
  EXPECT_EQ(LibraryFiles(-1), 5);                  // a and its copy are one content; notes.pdf is no document
  EXPECT_EQ(LibraryFiles(0), 0);                   // nothing left pending
  EXPECT_EQ(LibraryFiles(2), 1);                   // 查无此票
  EXPECT_EQ(view_->History().Paths().size(), 6u);  // the files that open are listed

  // The batch's records: checked today, whatever their invoices' dates.
  QPointer<ViewFPList> records = View::BatchRecordsWindow(service_->addresses(), NowText(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return records->Jobs().Running() == 0; }, 20000));
  EXPECT_EQ(records->Table().RowCount(), 5);
  EXPECT_TRUE(records->FindControl<ui::DateField>("dt_datestart")->DateText().isEmpty());
  const RecordFilters filters = records->Filters();
  const Date today = TodayDate();
  EXPECT_EQ(filters.cyrqStart, (QDate(today.year, today.month, today.day).toString(Qt::ISODate).toStdString()));
  EXPECT_EQ(filters.cyrqEnd, filters.cyrqStart);
  delete records.data();

  // Again: the library knows what was verified; only the invoice the registry did not know is sent.
  CheckAndWait(tree);
  EXPECT_TRUE(
      boxes_[0].text.startsWith(Text("文件夹查验完成\n共 7 个文件: 查验无误 0 张, 查验异常 0 张, 查无此票 1 张, 重复 5 "
                                     "张, 不是发票 1 个, 未处理 0 个")))
      << boxes_[0].text.toStdString();
  EXPECT_TRUE(boxes_[0].text.contains(Text("c.ofd：已查验过"))) << boxes_[0].text.toStdString();
  EXPECT_EQ(VerificationsLeft(), kVerifications - 6);
  EXPECT_EQ(Records(), 6);
}

class FolderCheckStop : public FolderCheck, public ::testing::WithParamInterface<StopWay> {};

// The service holds the first two uploads at its reading step; the stop comes while they are on their way.
TEST_P(FolderCheckStop, BegunUploadsAreRecordedAndPaidOnceAndTheRestStaysPending) {
  StartService(true);
  constexpr int kFiles = 12;
  std::vector<InvoiceData> registered;
  const std::string tree = MakeTempDir("stopped");
  for (int i = 0; i < kFiles; ++i) {
    const std::string number = std::to_string(20000001 + i);
    registered.push_back(Registered(number));
    WriteFile(tree + "/f" + std::to_string(i) + ".ofd", CheckableInvoice(number));
  }
  RegisterInvoices(Database(), registered);
  view_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.data()));
  view_->CheckFolder(tree);
  ui::BusyOverlay* overlay = view_->Overlay();
  ASSERT_TRUE(overlay->IsShown());
  ASSERT_NE(overlay->stopButton(), nullptr);
  EXPECT_EQ(overlay->stopButton()->text(), Text("停止"));
  // The second upload has begun: both are held by the service. The import, ahead of them, has ended.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return overlay->text()->text().startsWith(Text("正在查验第 2/%1 个文件：").arg(kFiles)); }, 30000))
      << overlay->text()->text().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return LibraryFiles(-1) == kFiles; }, 30000));
  if (GetParam() == StopWay::kStopButton)
    QTest::mouseClick(overlay->stopButton(), Qt::LeftButton);
  else
    QTest::keyClick(view_.data(), Qt::Key_Escape);
  QTest::qWait(300);
  EXPECT_TRUE(view_->FolderCheckRunning()) << "the uploads on their way are awaited";
  EXPECT_TRUE(boxes_.empty());
  WriteFile(gate_, "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->FolderCheckRunning(); }, 60000));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].text.startsWith(Text("文件夹查验已停止\n共 %1 个文件: 查验无误 2 张, 查验异常 0 张, 查无此票 0 "
                                             "张, 重复 0 张, 不是发票 0 个, 未处理 %2 个")
                                            .arg(kFiles)
                                            .arg(kFiles - 2)))
      << boxes_[0].text.toStdString();
  EXPECT_EQ(VerificationsLeft(), kVerifications - 2);
  EXPECT_EQ(Records(), 2);
  EXPECT_EQ(LibraryFiles(1), 2);
  EXPECT_EQ(LibraryFiles(0), kFiles - 2);  // pending, for the next job
  EXPECT_FALSE(overlay->IsShown());
  EXPECT_EQ(view_->Jobs().Running(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, FolderCheckStop, ::testing::Values(StopWay::kStopButton, StopWay::kEscape), StopWayName);

TEST_F(FolderCheck, NobodyLoggedInIsAskedToLogInAndNothingIsImported) {
  StartService();
  CurrentSession() = Session{};
  const std::string tree = MakeTempDir("loggedout");
  WriteFile(tree + "/a.ofd", CheckableInvoice("10000001"));
  bool askedToLogIn = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* login = qobject_cast<LoginView*>(QApplication::activeModalWidget())) {
      askedToLogIn = true;
      login->Close(0);
    }
  });
  poll.start(20);
  // The key and the button go the same way.
  view_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.data()));
  view_->activateWindow();
  QTest::keySequence(view_.data(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
  QApplication::processEvents();
  EXPECT_TRUE(askedToLogIn);
  askedToLogIn = false;
  view_->CheckFolder(tree);
  EXPECT_TRUE(askedToLogIn);
  EXPECT_FALSE(view_->FolderCheckRunning());
  EXPECT_EQ(LibraryFiles(-1), 0);
  EXPECT_EQ(VerificationsLeft(), kVerifications);
  EXPECT_TRUE(boxes_.empty());
}

TEST(FolderCheckSummary, ReasonListsAreCutUnderEachHeading) {
  FolderCheckResult r;
  r.total = 9;
  r.agreed = {"/x/a.ofd"};
  r.disagreed = {{"/x/b.ofd", "查验异常：开票日期不符"}, {"/x/c.ofd", "查验异常：开具金额不符"}};
  r.notFound = {"/x/d.ofd"};
  r.copies = {{"/x/e.ofd", "已查验过"}};
  r.notInvoices = {{"/x/f.pdf", "文件已损坏"}};
  EXPECT_EQ(FolderCheckSummary(r),
            "文件夹查验完成\n共 9 个文件: 查验无误 1 张, 查验异常 2 张, 查无此票 1 张, 重复 1 张, 不是发票 1 个, "
            "未处理 3 个");
  r.end = ExtractionEnd::kQuotaUsedUp;
  EXPECT_EQ(FolderCheckSummary(r).substr(0, FolderCheckSummary(r).find('\n')), "查验次数不足，请充值后使用！");
  EXPECT_EQ(FolderCheckReasons(r, 1),
            "查验异常:\nb.ofd：查验异常：开票日期不符（/x）\n…… 等 2 个\n\n查无此票:\nd.ofd：查无此票（/x）\n\n"
            "重复:\ne.ofd：已查验过（/x）\n\n不是发票:\nf.pdf：文件已损坏（/x）\n");
}

}  // namespace
}  // namespace quillet::test

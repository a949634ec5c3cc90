// The verification records window and the main window's verify button against the companion service
// in-process: pages and filters, reimbursement marks, verifying again (and closing mid-way), exports, and
// the open sample verified into a record that opens in the detail and invoice file windows.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/view_fp.h"
#include "app/view_fp_info.h"
#include "app/view_fp_list.h"
#include "app_test_env.h"
#include "common/files.h"
#include "library/invoice_index.h"
#include "live_service.h"
#include "record_seed.h"
#include "server/register_command.h"
#include "service/session.h"
#include "support/wait_for.h"
#include "ui/busy_overlay.h"
#include "ui/date_field.h"
#include "ui/row_table.h"

namespace quillet::test {
namespace {

// The seeding, quota and unverified-count helpers are passed this same number that SetUp logs in
// with; with another one they would work on rows the window under test does not list.
constexpr const char* kPhone = "13600136001";
constexpr const char* kOfdSample = "ofd/vat_ordinary_jiangsu_2020.ofd";

// Each test gets its own folder, database and service, while the session, the hooks and the
// environment variable belong to the process and are put back in TearDown. Tests drive the real
// window and the service answers it; seeding and the quota checks go straight to the database
// file.
class RecordsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseBuildSkin());
    folder_ = MakeTempDir("records");
    service_ = std::make_unique<LiveService>(folder_, [](server::ServerSettings& s) {
      s.startExtractions = 1000;
      // ClosingStopsTheVerificationBeforeTheNextRecord subtracts the quota left from this 100, so
      // the two numbers change together.
      s.startVerifications = 100;
    });
    // The View that MainWindow builds is handed no addresses, unlike the ViewFPList in Open, so
    // the service's address goes into the environment before any window exists.
    setenv("QUILLET_SERVICE_URL", service_->addresses().base.c_str(), 1);
    Answer login = service_->Login(kPhone);
    ASSERT_TRUE(login.Succeeded());
    token_ = *StringMember(*login.ResultObject(), "token");
    LogIn();
    // Boxes are recorded rather than shown, as a real one would wait for a user. Texts pile up in
    // order for the whole test, which is why the tests count them as well as read the last.
    previousHook_ = ui::SetMessageHook([this](const ui::MessageRequest& r) { boxes_.push_back(r.text); });
    // The answer is read when the question comes up, so a test can change answer_ between two
    // clicks. A question's text also lands in boxes_ through the message hook.
    previousAnswers_ = ui::SetAnswerHook([this](const ui::MessageRequest&) { return answer_; });
  }
  void TearDown() override {
    // The window goes first, while the hooks, the session and the service it uses are still in
    // place. If it has already deleted itself the QPointer is null, and deleting null does
    // nothing.
    delete list_.data();
    ui::SetMessageHook(previousHook_);
    ui::SetAnswerHook(previousAnswers_);
    unsetenv("QUILLET_SERVICE_URL");
    // The session is shared by the whole process; left logged in, it would carry this test's token
    // into the next one.
    CurrentSession() = Session{};
  }
  // Also after a main window was created: it starts logged out until the stored user is renewed.
  void LogIn() {
    CurrentSession() = Session{};
    CurrentSession().token = token_;
    CurrentSession().loggedIn = true;
  }
  std::unique_ptr<View> MainWindow() {
    auto view = std::make_unique<View>();
    // EXPECT and not ASSERT: gtest's fatal assertions return without a value, so they cannot stand
    // in a function that returns one.
    EXPECT_TRUE(view->Create(QStringLiteral("Quillet"), 800, 572));
    LogIn();
    return view;
  }
  std::string Database() const { return folder_ + "/service.db"; }
  // `sfcy` 0: records not verified yet; 1: verified.
  void Seed(int count, int registered, int sfcy = 0) {
    std::vector<InvoiceData> invoices;
    for (int i = 0; i < count; ++i) invoices.push_back(SeededInvoice(i));
    // The first `registered` invoices are put in the registry, so the ones it does not know are
    // the newest records at the top of the list. Seed(3, 2) leaves out invoice 2, which is row 0.
    // `registered` must not exceed `count`, or the range runs past the end of the vector.
    RegisterInvoices(Database(), std::vector<InvoiceData>(invoices.begin(), invoices.begin() + registered));
    SeedRecords(Database(), kPhone, invoices, sfcy);
  }
  // A test that opens a second window deletes the first one beforehand, since list_ holds a single
  // window and TearDown deletes just that one.
  void Open() {
    list_ = new ViewFPList(service_->addresses());
    ASSERT_TRUE(list_->Create(QString::fromUtf8(ViewFPList::kTitle), 500, 572));
    list_->show();
  }
  // Returns right after the click, with any job it started still running. A failed ASSERT in this
  // and the other helpers leaves the helper only; the test itself goes on.
  void Click(const char* name) {
    auto* button = list_->FindControl<QAbstractButton>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  // Clicks and waits until no job of the window runs any more.
  void ClickAndWait(const char* name) {
    Click(name);
    ASSERT_TRUE(WaitFor([&] { return list_->Jobs().Running() == 0; }));
  }
  void Search() { ClickAndWait("bt_search"); }
  void Choose(const char* combo, const char* text) {
    auto* box = list_->FindControl<QComboBox>(QString::fromLatin1(combo));
    ASSERT_NE(box, nullptr) << combo;
    box->setCurrentText(QString::fromUtf8(text));
    // On a combo box that is not editable, setCurrentText silently does nothing for a text missing
    // from its list. Reading it back turns a misspelt choice into a failure instead of a search
    // with the old filter.
    ASSERT_EQ(box->currentText(), QString::fromUtf8(text));
  }
  // Rows count within the page on display, and ticks are added to those already set.
  void Tick(std::initializer_list<int> rows) {
    for (int row : rows) list_->Table().SetChecked(row, true);
  }
  int Rows() { return list_->Table().RowCount(); }
  // Reads labels and line edits alike. A missing control gives an empty text, so a comparison with
  // the expected words fails rather than crashes.
  QString Label(const char* name) {
    QWidget* w = list_->FindControl(QString::fromLatin1(name));
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    return {};
  }
  // A cell's text as the table shows it (column 0 holds the check boxes).
  QString Cell(int row, int column) {
    QAbstractItemModel* model = list_->Table().view()->model();
    return model->data(model->index(row, column)).toString();
  }
  // Finds a column by its heading, so the tests do not depend on the order of columns; -1 when no
  // heading matches.
  int ColumnOf(const char* header) {
    QAbstractItemModel* model = list_->Table().view()->model();
    for (int c = 0; c < model->columnCount(); ++c)
      if (model->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(header)) return c;
    return -1;
  }

  std::string folder_;
  std::string token_;
  std::unique_ptr<LiveService> service_;
  // Turns null by itself when the window is deleted, which lets a test close the window and still
  // ask about it afterwards.
  QPointer<ViewFPList> list_;
  std::vector<QString> boxes_;
  ui::MessageHook previousHook_;
  ui::AnswerHook previousAnswers_;
  bool answer_ = false;  // what a question box is answered
};

// 60 records at 50 to a page make two pages of 50 and 10. Seeded invoice i carries the number
// 30000000 + i, so the newest, i = 59, is expected in row 0 as 30000059.
TEST_F(RecordsWindow, FiftyToAPageNewestFirstWithTheFilters) {
  Seed(60, 0);
  Open();
  EXPECT_EQ(Rows(), 0) << "nothing is asked before a search";
  Search();
  ASSERT_EQ(Rows(), 50);
  EXPECT_EQ(Label("lb_zongyeshu"), "2");
  EXPECT_EQ(Label("e_number"), "1");
  EXPECT_EQ(Cell(0, ColumnOf("发票号码")), "30000059");
  EXPECT_EQ(Cell(0, ColumnOf("查验结果")), QString::fromUtf8("未查验"));
  EXPECT_EQ(Cell(0, ColumnOf("报销状态")), QString::fromUtf8("未报销"));
  EXPECT_EQ(Cell(0, ColumnOf("发票状态")), QString::fromUtf8("正常"));
  EXPECT_EQ(Cell(0, ColumnOf("发票类型")), QString::fromUtf8("普通电子发票"));
  EXPECT_EQ(Cell(0, ColumnOf("价税合计")), "159.50");
  ClickAndWait("bt_xiayiye");
  EXPECT_EQ(Rows(), 10);
  EXPECT_EQ(Label("e_number"), "2");
  ClickAndWait("bt_xiayiye");  // the last page: nothing more
  EXPECT_EQ(Label("e_number"), "2");

  list_->FindControl<QLineEdit>("e_xfmc")->setText(QString::fromUtf8("上海"));
  Search();
  // Half of the 60 seeded invoices have this seller. They fit on one page, so the page count drops
  // from 2 to 1.
  EXPECT_EQ(Rows(), 30);
  EXPECT_EQ(Label("lb_zongyeshu"), "1");
  list_->FindControl<QLineEdit>("e_xfmc")->clear();
  list_->FindControl<QLineEdit>("e_fphm")->setText("30000007");
  Search();
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, ColumnOf("销方名称")), QString::fromUtf8("上海某科技有限公司"));
  // The filters add up, so the number is cleared first: the zero rows below must come from the
  // verification state alone, as Seed left every record unverified.
  list_->FindControl<QLineEdit>("e_fphm")->clear();
  Choose("cy_type", "查验正确");
  Search();
  EXPECT_EQ(Rows(), 0);
  // gtest evaluates the streamed text only when the check fails, and then boxes_ has a first
  // element to read.
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].toStdString();
}

// The date filters take what is typed, may be emptied, and an unreadable one stops the search.
TEST_F(RecordsWindow, DateFiltersAreTypedEmptiedOrRefused) {
  Seed(3, 0);
  Open();
  auto type = [&](const char* name, const char* text) {
    auto* field = list_->FindControl<ui::DateField>(QString::fromLatin1(name));
    field->selectAll();
    field->del();
    QTest::keyClicks(field, QString::fromLatin1(text));
    // Typed keys alone do not end the editing; Qt sends this signal on Return or when the focus
    // leaves, so the test sends it itself to have the text taken over.
    emit field->editingFinished();
    return field;
  };
  type("dt_cydatestart", "2023/01/05");
  // What was typed with slashes reaches the filter in the dashed form.
  EXPECT_EQ(list_->Filters().cyrqStart, "2023-01-05");
  type("dt_cydatestart", "");
  EXPECT_EQ(list_->Filters().cyrqStart, "");
  type("dt_datestart", "");
  EXPECT_EQ(list_->Filters().kprqStart, "");
  EXPECT_EQ(list_->Filters().kprqEnd, "");

  // 30 February matches the pattern of a date but is not a day, so the field has to refuse it and
  // not just check its shape.
  ui::DateField* end = type("dt_dateend", "2023-02-30");
  // Click and not Search, because the refusal has to come before any job starts: the running count
  // is read at once and must already be 0.
  Click("bt_search");
  EXPECT_EQ(list_->Jobs().Running(), 0);
  EXPECT_FALSE(end->Hint().isEmpty());
  EXPECT_EQ(Rows(), 0);
  type("dt_dateend", "");
  EXPECT_TRUE(end->Hint().isEmpty());
  // Emptying the field removes the hint and unblocks the search, which now finds all three
  // records.
  Search();
  EXPECT_EQ(Rows(), 3);
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].toStdString();
}

TEST_F(RecordsWindow, MaximisingShowsTheListFromItsFirstRow) {
  Seed(60, 0);
  Open();
  Search();
  QTableView* view = list_->Table().view();
  view->scrollToBottom();
  // Without this the check after maximising would pass on a list that had never been scrolled.
  ASSERT_GT(view->verticalScrollBar()->value(), 0);
  Click("maxbtn");
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(list_->IsMaximized());
  Click("restorebtn");
  EXPECT_FALSE(list_->IsMaximized());
}

TEST_F(RecordsWindow, TickedRecordsAreMarkedReimbursedAndFoundByTheMark) {
  // Seeded as verified, since marking an unverified record brings up a question, which
  // RefusedMarksAreShownAndUnverifiedOnesMarkedAsConfirmed covers.
  Seed(8, 0, 1);
  Open();
  Search();
  ASSERT_EQ(Rows(), 8);
  Click("bt_bj");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_.back(), QString::fromUtf8("请选择未报销的发票"));
  // The numbers are noted before the reload, in table order. The filtered list further down is
  // also newest first, so its rows 0 to 2 must match them one by one.
  const QString numbers[] = {Cell(1, ColumnOf("发票号码")), Cell(3, ColumnOf("发票号码")),
                             Cell(4, ColumnOf("发票号码"))};
  Tick({1, 3, 4});
  ClickAndWait("bt_bj");
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_.back(), QString::fromUtf8("已将3张发票标记为已报销"));
  ASSERT_TRUE(WaitFor([&] { return Rows() == 8; }));  // reloaded, ticks cleared
  EXPECT_EQ(Cell(3, ColumnOf("报销状态")), QString::fromUtf8("已报销"));
  EXPECT_EQ(Cell(2, ColumnOf("报销状态")), QString::fromUtf8("未报销"));
  EXPECT_TRUE(list_->Table().CheckedIndexes().empty());
  // Both rows are reimbursed by now, so nothing is left to mark and the user gets the same words
  // as with no tick at all.
  Tick({1, 3});
  ClickAndWait("bt_bj");
  EXPECT_EQ(boxes_.back(), QString::fromUtf8("请选择未报销的发票"));

  Choose("cy_bx", "已报销");
  Search();
  ASSERT_EQ(Rows(), 3);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(row, ColumnOf("发票号码")), numbers[row]);
  Click("bt_canbj");
  EXPECT_EQ(boxes_.back(), QString::fromUtf8("请选择已报销的发票"));
  Tick({0});
  ClickAndWait("bt_canbj");
  EXPECT_EQ(boxes_.back(), QString::fromUtf8("已将1张发票标记为未报销"));
  // The filter for reimbursed records is still in force, so the one just unmarked drops out and
  // three rows become two.
  ASSERT_TRUE(WaitFor([&] { return Rows() == 2; }));
}

TEST_F(RecordsWindow, TickedRecordsAreVerifiedAgain) {
  Seed(3, 2);  // the newest record is not in the registry
  Open();
  Search();
  ASSERT_EQ(Rows(), 3);
  Click("bt_cy");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_.back(), QString::fromUtf8("请勾选要查验的发票！"));
  Tick({0, 1, 2});
  Click("bt_cy");
  EXPECT_TRUE(list_->Overlay()->IsShown());
  // Read straight after the click, before the event loop has handled any reply, so this is the
  // opening text: record 1 of 3, none succeeded.
  EXPECT_EQ(list_->Overlay()->text()->text(), QString::fromUtf8("总共查验3张发票,当前查验第1张,其中成功0张"));
  // The second box is the summary; the first was the request to tick something. The list reloads
  // after it, hence the further wait for rows and jobs.
  ASSERT_TRUE(WaitFor([&] { return boxes_.size() == 2; }));
  EXPECT_EQ(boxes_.back(), QString::fromUtf8("发票信息查验完成,总共查验3张,其中成功2张"));
  ASSERT_TRUE(WaitFor([&] { return Rows() == 3 && list_->Jobs().Running() == 0; }));
  EXPECT_EQ(Cell(0, ColumnOf("查验结果")), QString::fromUtf8("查验异常"));
  EXPECT_EQ(Cell(1, ColumnOf("查验结果")), QString::fromUtf8("查验无误"));
  EXPECT_EQ(Cell(2, ColumnOf("查验结果")), QString::fromUtf8("查验无误"));
  EXPECT_FALSE(list_->Overlay()->IsShown());
}

TEST_F(RecordsWindow, ClosingStopsTheVerificationBeforeTheNextRecord) {
  // All 50 are registered and the quota of 100 covers them, so only the close can leave records
  // unverified.
  Seed(50, 50);
  Open();
  Search();
  ASSERT_EQ(Rows(), 50);
  list_->Table().SetAllChecked(true);
  Click("bt_cy");
  QProgressBar* bar = list_->Overlay()->progress();
  ASSERT_NE(bar, nullptr);
  // Progress of at least 1 puts the close in the middle of the job and not before its start.
  ASSERT_TRUE(WaitFor([&] { return bar->value() >= 1; }));
  // The overlay leaves the title bar free, so the user can close the window during the job.
  EXPECT_FALSE(list_->Overlay()->overlay()->parentWidget()->isAncestorOf(list_->FindControl("closebtn")));
  Click("closebtn");  // stops the job and waits for it
  // Either outcome of closing is accepted: the window deleted, or just hidden.
  EXPECT_TRUE(list_.isNull() || !list_->isVisible());
  const int unverified = UnverifiedRecords(Database(), kPhone);
  // If 12 records were verified before the close, 38 stay unverified and 88 verifications are
  // left: used is 100 - 88 = 12, the same as 50 - 38. A record charged but not saved, or saved but
  // not charged, breaks the equality.
  const int used = 100 - QuotaLeft(Database(), kPhone).first;
  EXPECT_GT(unverified, 0) << "the job went on after the window closed";
  EXPECT_EQ(used, 50 - unverified) << "every verified record used its verification, no other did";
  // Nothing more happens after the close.
  QTest::qWait(200);
  // The wait above keeps the event loop turning, so a job that outlived the window would have
  // changed the count by now.
  EXPECT_EQ(UnverifiedRecords(Database(), kPhone), unverified);
  EXPECT_TRUE(boxes_.empty());
}

// Every issue date at first (an invoice of any year is listed), the range in force said in the window, and
// the range last searched kept for the next window of this login.
TEST_F(RecordsWindow, IssueDatesStartOpenAndTheRangeInForceIsShown) {
  // Only the first two get dates of their own. The third keeps its seeded date, which lies outside
  // the 2018 to 2024 range set below and accounts for the step from three rows to two.
  std::vector<InvoiceData> invoices = {SeededInvoice(0), SeededInvoice(1), SeededInvoice(2)};
  invoices[0].issueDate = "2018-03-05";
  invoices[1].issueDate = "2024-07-01";
  SeedRecords(Database(), kPhone, invoices);
  Open();
  EXPECT_EQ(list_->Filters().kprqStart, "");
  EXPECT_EQ(list_->Filters().kprqEnd, "");
  EXPECT_EQ(Label("lb_range"), QString::fromUtf8("开票日期：全部"));
  Search();
  EXPECT_EQ(Rows(), 3);
  list_->FindControl<ui::DateField>("dt_datestart")->SetDate(QDate(2018, 1, 1));
  list_->FindControl<ui::DateField>("dt_dateend")->SetDate(QDate(2024, 12, 31));
  Search();
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(Label("lb_range"), QString::fromUtf8("开票日期：2018-01-01 至 2024-12-31"));
  // The first window is gone before the second opens, and the second is read before any search, so
  // the range must have been kept outside the window.
  delete list_.data();
  Open();
  EXPECT_EQ(list_->Filters().kprqStart, "2018-01-01");
  EXPECT_EQ(list_->Filters().kprqEnd, "2024-12-31");
  EXPECT_EQ(Label("lb_range"), QString::fromUtf8("开票日期：2018-01-01 至 2024-12-31"));
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].toStdString();
}

// Marking refused for a second record of one invoice and for records not verified: a box says which and
// why; the unverified ones are marked only when the user says yes.
TEST_F(RecordsWindow, RefusedMarksAreShownAndUnverifiedOnesMarkedAsConfirmed) {
  InvoiceData same = SeededInvoice(0);
  // Two records of one invoice, both verified, so the only ground for refusing one of them is that
  // the other is already marked.
  SeedRecords(Database(), kPhone, {same, same}, 1);
  SeedRecords(Database(), kPhone, {SeededInvoice(1), SeededInvoice(2)}, 0);
  Open();
  Search();
  ASSERT_EQ(Rows(), 4);
  // newest first: 30000002 and 30000001 unverified, then the two records of 30000000
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  // One unverified record and both records of invoice 0. One of the pair is marked, its twin and
  // the unverified one are refused, which gives the 1 marked and 2 not marked in the message.
  Tick({0, 2, 3});
  answer_ = false;
  ClickAndWait("bt_bj");
  ASSERT_EQ(boxes_.size(), 1u);
  const std::string said = boxes_.back().toStdString();
  EXPECT_NE(said.find("已将1张发票标记为已报销，2张未标记"), std::string::npos) << said;
  EXPECT_NE(said.find("发票号码 30000000：该发票已于 " + today.toStdString() + " 标记报销"), std::string::npos) << said;
  EXPECT_NE(said.find("发票号码 30000002：未查验"), std::string::npos) << said;
  EXPECT_NE(said.find("仍要标记为已报销吗"), std::string::npos) << said;
  ASSERT_TRUE(WaitFor([&] { return Rows() == 4 && list_->Jobs().Running() == 0; }));
  EXPECT_EQ(Cell(0, ColumnOf("报销状态")), QString::fromUtf8("未报销")) << "not confirmed";
  EXPECT_EQ(Cell(2, ColumnOf("报销状态")), QString::fromUtf8("已报销")) << "the first record of the invoice asked";
  EXPECT_EQ(Cell(3, ColumnOf("报销状态")), QString::fromUtf8("未报销"));

  Tick({0, 1, 2});  // the two unverified ones and the invoice's record already marked (not sent)
  answer_ = true;
  Click("bt_bj");
  // Two more boxes follow the one from the first round: boxes_[1] is the question about the
  // unverified records and boxes_[2] the result after the yes.
  ASSERT_TRUE(WaitFor([&] { return boxes_.size() == 3 && list_->Jobs().Running() == 0; }));
  EXPECT_EQ(boxes_[2], QString::fromUtf8("已将2张发票标记为已报销")) << boxes_[1].toStdString();
  ASSERT_TRUE(WaitFor([&] { return Rows() == 4; }));
  EXPECT_EQ(Cell(0, ColumnOf("报销状态")), QString::fromUtf8("已报销"));
  EXPECT_EQ(Cell(1, ColumnOf("报销状态")), QString::fromUtf8("已报销"));
  // Not ticked this time, so the second record of invoice 0 must still be unmarked.
  EXPECT_EQ(Cell(3, ColumnOf("报销状态")), QString::fromUtf8("未报销"));
}

// A repeated invoice is marked in its result, and the count and sums cover every page of the filters.
TEST_F(RecordsWindow, RepeatsAndTheFiltersTotalsAreShown) {
  std::vector<InvoiceData> invoices;
  for (int i = 0; i < 60; ++i) invoices.push_back(SeededInvoice(i));
  invoices.push_back(SeededInvoice(7));  // checked again
  SeedRecords(Database(), kPhone, invoices);
  Open();
  Search();
  ASSERT_EQ(Rows(), 50);
  EXPECT_EQ(Cell(0, ColumnOf("查验结果")), QString::fromUtf8("未查验（重复，首次查验 2026-12-01）"));
  EXPECT_EQ(Cell(1, ColumnOf("查验结果")), QString::fromUtf8("未查验"));
  // Summed over all 61 invoices although the page shows 50, so totals taken from the visible rows
  // alone would not match.
  RecordTotals expected;
  for (const InvoiceData& d : invoices) {
    ++expected.count;
    expected.amount += std::atof(d.amount.c_str());
    expected.tax += std::atof(d.tax.c_str());
    expected.total += std::atof(d.total.c_str());
  }
  EXPECT_EQ(Label("lb_totals"), QString::fromStdString(TotalsText(expected)));
  EXPECT_NE(Label("lb_totals").toStdString().find("共 61 张"), std::string::npos) << Label("lb_totals").toStdString();
  list_->FindControl<QLineEdit>("e_xfmc")->setText(QString::fromUtf8("上海"));
  Search();
  // The 30 invoices of this seller plus the repeated invoice 7, which is one of them: a repeat
  // counts as a record of its own.
  EXPECT_NE(Label("lb_totals").toStdString().find("共 31 张"), std::string::npos) << Label("lb_totals").toStdString();
}

// Every unverified record of the filters, on all pages, is verified by one stoppable job.
TEST_F(RecordsWindow, EveryUnverifiedRecordOfTheFiltersIsVerified) {
  // More than one page of 50, and nothing gets ticked: a job that took only the rows on display
  // would report 50 and leave 20 unverified.
  Seed(70, 70);
  Open();
  Search();
  Click("bt_cyall");
  ASSERT_TRUE(WaitFor([&] { return !boxes_.empty() && list_->Jobs().Running() == 0; }, 60000));
  EXPECT_EQ(boxes_.back(), QString::fromUtf8("发票信息查验完成,总共查验70张,其中成功70张"));
  EXPECT_EQ(UnverifiedRecords(Database(), kPhone), 0);
}

// Column widths the user set stay for the next page and the next window.
TEST_F(RecordsWindow, ColumnWidthsTheUserSetAreKept) {
  Seed(60, 0);
  Open();
  Search();
  QHeaderView* header = list_->Table().view()->horizontalHeader();
  const int column = ColumnOf("销方名称");
  header->resizeSection(column, 57);
  ClickAndWait("bt_xiayiye");
  EXPECT_EQ(Rows(), 10);
  EXPECT_EQ(header->sectionSize(column), 57);
  // Deleting the window shows that the width is stored outside it; the same column index then
  // serves for the new window.
  delete list_.data();
  Open();
  Search();
  EXPECT_EQ(list_->Table().view()->horizontalHeader()->sectionSize(column), 57);
}

TEST_F(RecordsWindow, ExportWritesEveryPageTheFiltersSelect) {
  // Half of the 130 have this buyer, so 65 records are selected on pages of 50 and 15. An export
  // of the page on display would write only 50.
  Seed(130, 0);
  Open();
  list_->FindControl<QLineEdit>("e_gfmc")->setText(QString::fromUtf8("无锡"));
  Search();
  ASSERT_EQ(Rows(), 50);
  EXPECT_EQ(Label("lb_zongyeshu"), "2");

  const std::string csv = MakeTempDir("export") + "/records.csv";
  // The export ends after this call returns, and the box is what tells that the file is complete
  // and may be read.
  list_->ExportTo(csv);
  ASSERT_TRUE(WaitFor([&] { return !boxes_.empty(); }));
  EXPECT_EQ(boxes_.back(), QString::fromUtf8(("已导出65张发票到\n" + csv).c_str()));
  std::ifstream in(csv, std::ios::binary);
  std::string header, line;
  std::getline(in, header);
  // Searched for instead of compared whole: the file begins with a byte order mark, and getline
  // leaves the carriage return at the end of the line.
  EXPECT_NE(
      header.find("查验结果,查验异常原因,报销状态,报销日期,发票状态,重复发票,首次查验日期,查验时间,发票类型,"
                  "发票代码,发票号码,开票日期,销方名称,销方税号,金额(不含税),税率,税额,价税合计,购方税号,购方名称"),
      std::string::npos)
      << header;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_NE(line.find("无锡某工程有限公司"), std::string::npos) << line;
    // The code keeps its leading zero in a spreadsheet.
    EXPECT_NE(line.find(",\"=\"\"032001900311\"\"\","), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 65);

  const auto python = PythonWithOpenpyxl();
  // Comes after the CSV checks, so those have run even where the workbook cannot be read back.
  if (!python) GTEST_SKIP() << "python3 with openpyxl absent";
  const std::string xlsx = MakeTempDir("export") + "/records.xlsx";
  list_->ExportTo(xlsx);
  ASSERT_TRUE(WaitFor([&] { return boxes_.size() == 2; }));
  EXPECT_EQ(boxes_.back(), QString::fromUtf8(("已导出65张发票到\n" + xlsx).c_str()));
  const std::string script = MakeTempDir("py") + "/read.py";
  // The script's rows count from 0 and ws.cell from 1, so rows[1][17] and ws.cell(2, 18) are the
  // same cell: the total of the first record below the headings.
  WriteFile(script, R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = list(ws.iter_rows(values_only=True))
print(ws.title, len(rows), rows[0][10], rows[0][17])
print(rows[1][9], rows[1][10], rows[1][17], type(rows[1][17]).__name__, ws.cell(2, 18).number_format, rows[1][19])
print(rows[1][11], ws.cell(2, 12).number_format, rows[1][7], ws.cell(2, 8).number_format, rows[1][14], rows[1][16])
print(sum(1 for r in rows[1:] if r[19] == '无锡某工程有限公司'))
)");
  // 66 rows are the headings and 65 records. The code keeps its leading zero as text, while the
  // total comes back as a float and the dates with date formats, so a spreadsheet can add and sort
  // them.
  EXPECT_EQ(RunCommand(*python + " '" + script + "' '" + xlsx + "'").output,
            "我的发票 66 发票号码 价税合计\n"
            "032001900311 30000129 229.5 float 0.00 无锡某工程有限公司\n"
            "2026-04-19 00:00:00 yyyy-mm-dd 2026-12-01 10:00:39 yyyy-mm-dd hh:mm:ss 229.5 1.25\n"
            "65\n");
}

TEST_F(RecordsWindow, MainWindowButtonsOpenTheRecordsWindow) {
  QString seen;
  // Armed before the click because the click does not return while the modal window is open. The
  // timer fires inside that window's own loop, notes what it is and closes it, which lets the test
  // go on.
  QTimer::singleShot(0, [&] {
    if (auto* w = qobject_cast<ui::Window*>(QApplication::activeModalWidget())) {
      seen = w->options().class_name + ":" + w->windowTitle();
      w->Close(0);
    }
  });
  std::unique_ptr<View> view = MainWindow();
  view->FindControl<QAbstractButton>("bt_fplist")->click();
  EXPECT_EQ(seen, QString::fromUtf8("viefplist:我的发票"));
  // Emptied so that the second button cannot pass on the name the first one left behind.
  seen.clear();
  QTimer::singleShot(0, [&] {
    if (auto* w = qobject_cast<ui::Window*>(QApplication::activeModalWidget())) {
      seen = w->options().class_name;
      w->Close(0);
    }
  });
  view->FindControl<QAbstractButton>("bt_ls")->click();
  EXPECT_EQ(seen, QStringLiteral("viefplist"));
}

TEST_F(RecordsWindow, VerifyButtonNeedsALoginAndAnOpenFile) {
  std::unique_ptr<View> view = MainWindow();
  ASSERT_TRUE(view->FindControl("bt_cylist")->isEnabled());
  // Set after MainWindow, which logs in again at its end.
  CurrentSession().loggedIn = false;
  QString seen;
  QTimer::singleShot(0, [&] {
    if (auto* w = qobject_cast<ui::Window*>(QApplication::activeModalWidget())) {
      seen = w->options().class_name;
      w->Close(0);
    }
  });
  view->FindControl<QAbstractButton>("bt_cylist")->click();
  EXPECT_EQ(seen, QStringLiteral("loginview"));
  // No file is open either, yet nothing is said about it: the login is asked for first, and the
  // missing file is reported only once the user is logged in.
  EXPECT_TRUE(boxes_.empty());

  LogIn();
  view->FindControl<QAbstractButton>("bt_cylist")->click();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], QString::fromUtf8("请打开一个电子发票进行查验"));
  EXPECT_EQ(view->Jobs().Running(), 0);

  // A file that holds no invoice: the service's own message says so.
  const std::string pdf = WriteNumberedPdf(MakeTempDir("notinvoice") + "/letter.pdf", 1);
  view->OpenDocument(pdf);
  view->FindControl<QAbstractButton>("bt_cylist")->click();
  ASSERT_TRUE(WaitFor([&] { return boxes_.size() == 2; }));
  // The exact words are the service's own and are not pinned down; the check is that neither
  // general error text took their place.
  EXPECT_NE(boxes_[1], QString::fromUtf8("服务器出错请稍后再试！"));
  EXPECT_NE(boxes_[1], QString::fromUtf8("文件解析出错！")) << "the service gave its reason";
  EXPECT_FALSE(view->Overlay()->IsShown());
}

// The window of `T` once it is shown modally: `look` sees it, then it is closed.
template <typename T>
class ModalWatch {
 public:
  // The window opens at some point after a click, once a reply has come, so it is polled for.
  // While `look` returns false the window stays open and is tried again 50 ms later, which gives
  // its fields time to fill. What `look` captures by reference must outlive the watch.
  explicit ModalWatch(std::function<bool(T*)> look) : look_(std::move(look)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<T*>(w);
        if (!window || !window->isVisible() || !look_(window)) continue;
        seen_ = true;
        // Closing ends the modal loop that holds up the code which opened the window. The timer is
        // not stopped here, so a later window of the same type is closed too if `look` accepts it;
        // the tests keep each watch in a block of its own for that reason.
        window->Close();
      }
    });
    poll_.start(50);
  }
  bool seen() const { return seen_; }

 private:
  std::function<bool(T*)> look_;
  QTimer poll_;
  bool seen_ = false;
};

TEST_F(RecordsWindow, TheOpenSampleIsVerifiedAndItsRecordOpens) {
  QUILLET_REQUIRE_SAMPLES(samples);
  const std::string sample = samples + "/" + kOfdSample;
  server::ServerSettings settings;
  settings.database = Database();
  std::FILE* quiet = std::fopen("/dev/null", "w");
  // The service compares invoices with its registry, so the sample has to be in there before the
  // button is pressed for the result to be a match.
  ASSERT_EQ(server::RegisterInvoiceFiles(settings, {sample}, quiet), 0);
  std::fclose(quiet);

  std::unique_ptr<View> view = MainWindow();
  view->OpenDocument(sample);
  QString title, result;
  {
    ModalWatch<ViewFP> watch([&](ViewFP* detail) {
      auto* label = detail->FindControl<QLabel>("lbcyjg");
      auto* number = detail->FindControl<QLabel>("lb_fphm");  // filled once the record arrived
      if (!label || !number || number->text().isEmpty()) return false;
      title = detail->windowTitle();
      result = label->text();
      return true;
    });
    view->FindControl<QAbstractButton>("bt_cylist")->click();
    // The click returns with the job still running; the detail window comes up during the wait
    // below.
    EXPECT_TRUE(view->Overlay()->IsShown());
    ASSERT_TRUE(WaitFor([&] { return watch.seen(); }));
  }
  EXPECT_EQ(title, QString::fromUtf8("当前发票比对正常"));
  EXPECT_EQ(result, QString::fromUtf8("查验无误"));
  EXPECT_FALSE(view->Overlay()->IsShown());
  // The local store knows a file by the MD5 of its content, so the row is looked up by hash and
  // not by path.
  auto row = LocalStore().FindFile(*FileMd5Hex(sample));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->isLoad, 1);
  // The verified invoice's data is in the library too: the file is found by its number.
  LibrarySearch byNumber;
  byNumber.number = "25577301";
  const std::vector<LibraryEntry> found = InvoiceIndex(LocalStore()).List(byNumber);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].file.md5, *FileMd5Hex(sample));
  ASSERT_TRUE(found[0].invoice);
  EXPECT_EQ(found[0].invoice->total, "181.14");
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].toStdString();

  // The new record in the records window: its details, and its file from the service. The sample was
  // issued in 2020, before the year the window shows at first.
  Open();
  list_->FindControl<ui::DateField>("dt_datestart")->SetDate(QDate(2020, 1, 1));
  Search();
  // Nothing was seeded, so this single row is the record made by verifying the sample.
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, ColumnOf("发票号码")), "25577301");
  {
    ModalWatch<ViewFP> watch([&](ViewFP* detail) {
      auto* label = detail->FindControl<QLabel>("lb_fphm");
      return label && label->text() == "25577301";
    });
    // Activating a row opens its details, while a plain click on the cell in column 2 further down
    // opens the invoice file window. Both signals are sent by hand with the column that matters.
    emit list_->Table().view()->activated(list_->Table().view()->model()->index(0, 3));
    ASSERT_TRUE(WaitFor([&] { return watch.seen(); }));
  }
  {
    ModalWatch<ViewFpInfo> watch([&](ViewFpInfo*) { return true; });
    emit list_->Table().view()->clicked(list_->Table().view()->model()->index(0, 2));
    ASSERT_TRUE(WaitFor([&] { return watch.seen(); }));
  }
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].toStdString();
}

// The marks the tax authority puts on issued invoices, set on the service by its mark command after the
// records agreed: the list's state column and the detail window show them, a reversal over a voiding.
TEST_F(RecordsWindow, VoidedAndReversedMarksShowInTheListAndTheDetail) {
  Seed(3, 3);
  Open();
  Search();
  ASSERT_EQ(Rows(), 3);
  Tick({0, 1, 2});
  Click("bt_cy");
  ASSERT_TRUE(WaitFor([&] { return boxes_.size() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return Rows() == 3 && list_->Jobs().Running() == 0; }));

  server::ServerSettings settings;
  settings.database = Database();
  std::FILE* quiet = std::fopen("/dev/null", "w");
  auto mark = [&](int n, bool voided, bool reversed) {
    const InvoiceData d = SeededInvoice(n);
    server::InvoiceMarkChange change;
    // A false here leaves an existing mark alone and does not remove it: after the second call for
    // invoice 2 the voided filter below still finds it.
    change.voided = voided;
    change.reversed = reversed;
    EXPECT_EQ(server::MarkInvoice(settings, d.code, d.number, change, quiet), 0) << n;
  };
  mark(0, true, false);
  mark(1, false, true);
  mark(2, true, false);
  mark(2, false, true);  // both marks: the reversal is what shows
  std::fclose(quiet);

  Search();
  ASSERT_EQ(Rows(), 3);
  const int state = ColumnOf("发票状态");
  EXPECT_EQ(Cell(0, state), QString::fromUtf8("已红冲"));  // newest first: invoice 2
  EXPECT_EQ(Cell(1, state), QString::fromUtf8("已红冲"));
  EXPECT_EQ(Cell(2, state), QString::fromUtf8("已作废"));
  Choose("cy_zf", "是");
  Search();
  // Invoice 2 reads as reversed in the state column and is still selected, so the filter goes by
  // the voided mark itself and not by the text on display.
  EXPECT_EQ(Rows(), 2) << "invoices 0 and 2 are voided";

  Choose("cy_zf", "全部");
  Search();
  const struct {
    int row;
    const char* mark;
  } details[] = {{0, "已红冲"}, {2, "已作废"}};
  for (const auto& d : details) {
    const QString number = Cell(d.row, ColumnOf("发票号码"));
    QString shown;
    bool visible = false;
    {
      ModalWatch<ViewFP> watch([&](ViewFP* detail) {
        auto* label = detail->FindControl<QLabel>("lb_fphm");
        auto* mark = detail->FindControl<QLabel>("lbsfhc");
        // Waits for the number of the chosen record, so the mark is not read from a window whose
        // fields are still empty.
        if (!label || label->text() != number || !mark) return false;
        shown = mark->text();
        // Taken while the window is open, since a widget in a closed window is no longer visible.
        visible = mark->isVisible();
        return true;
      });
      emit list_->Table().view()->activated(list_->Table().view()->model()->index(d.row, 3));
      ASSERT_TRUE(WaitFor([&] { return watch.seen(); })) << d.row;
    }
    EXPECT_EQ(shown, QString::fromUtf8(d.mark)) << d.row;
    EXPECT_TRUE(visible) << d.row;
  }
  // The one box is the summary of the verification at the start; neither the marks nor the detail
  // windows added another.
  EXPECT_EQ(boxes_.size(), 1u);
}

}  // namespace
}  // namespace quillet::test

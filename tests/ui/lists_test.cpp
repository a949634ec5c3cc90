// The list pieces over the framework's test skin: typed rows with check boxes and their notifications,
// the paging rule and its buttons, and the copyable fields.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include "ui/field_panel.h"
#include "ui/pager.h"
#include "ui/row_table.h"
#include "ui_test_env.h"

namespace quillet::test {
namespace {

struct Record {
  int id;
  std::string code;
};

// Ids run upward from first and the code repeats the id, so a value tells which page and row it
// came from: Page(10, 3) gives ids 10, 11, 12 and codes "code10" to "code12".
std::vector<Record> Page(int first, int count) {
  std::vector<Record> rows;
  for (int i = 0; i < count; ++i) rows.push_back({first + i, "code" + std::to_string(first + i)});
  return rows;
}

class UiListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseTestSkin());
    window_ = new RecordingWindow(TestSkin());
    ASSERT_TRUE(window_->Create("lists", 500, 400));
    // With check boxes on, the ticks take model column 0 and the fields follow in the order given
    // here, so "编号" is column 1 and "代码" column 2. The control name is also the sender that
    // notifications carry.
    table_ = new ui::RowTable<Record>(window_, "tb_rows",
                                      {{"编号", [](const Record& r) { return QString::number(r.id); }},
                                       {"代码", [](const Record& r) { return QString::fromStdString(r.code); }}},
                                      ui::CheckBoxes::kOn);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }
  // The pointer starts null, so if SetUp fails before creating the window this delete does
  // nothing.
  void TearDown() override { delete window_.data(); }
  // Picks one type out of everything the window recorded, in arrival order, so a test can count it
  // without depending on what else the same action sent.
  std::vector<Received> Of(const char* type) const {
    std::vector<Received> out;
    for (const Received& r : window_->received) {
      if (r.type == type) out.push_back(r);
    }
    return out;
  }
  QPointer<RecordingWindow> window_;
  ui::RowTable<Record>* table_ = nullptr;
};

TEST_F(UiListTest, RowsComeFromTheTypedListWithACheckColumn) {
  table_->SetRows(Page(10, 3));
  QAbstractItemModel* model = table_->view()->model();
  ASSERT_EQ(model->rowCount(), 3);
  ASSERT_EQ(model->columnCount(), 3);
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("编号"));
  // Row 2 of a page starting at 10 has id 12, and column 2 is the second field once the check
  // column is counted.
  EXPECT_EQ(model->index(2, 2).data().toString(), "code12");
  EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

  // The user ticks rows 0 and 2 through the model, as the view does.
  model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
  model->setData(model->index(2, 0), Qt::Checked, Qt::CheckStateRole);
  std::vector<Record> checked = table_->CheckedRows();
  ASSERT_EQ(checked.size(), 2u);
  EXPECT_EQ(checked[0].id, 10);
  EXPECT_EQ(checked[1].id, 12);
  // Row 1 is still unticked, so two ticks of three must leave the header box off; the tick that
  // follows completes the set.
  EXPECT_FALSE(table_->HeaderChecked());
  model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(table_->HeaderChecked());  // every row ticked

  table_->SetRows(Page(20, 2));  // the next page starts unticked
  EXPECT_TRUE(table_->CheckedRows().empty());
  EXPECT_FALSE(table_->HeaderChecked());
}

TEST_F(UiListTest, TheHeaderCheckBoxTicksEveryRowAndNotifies) {
  table_->SetRows(Page(1, 4));
  QHeaderView* header = table_->view()->horizontalHeader();
  // The centre of the check column's header section, in the header viewport's coordinates, because
  // the press is sent to the viewport.
  const QPoint box(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2);
  // Nothing is ticked after SetRows, so the first press ticks all four rows and the second clears
  // them. The record is emptied before each press so that exactly one notification can be
  // asserted.
  for (bool expected : {true, false}) {
    window_->received.clear();
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(table_->CheckedIndexes().size(), expected ? 4u : 0u);
    EXPECT_EQ(table_->HeaderChecked(), expected);
    const auto sent = Of("listheaditemchecked");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sender, "tb_rows");
    EXPECT_EQ(sent[0].index, 0);
  }
}

TEST_F(UiListTest, SelectionAndActivationAreReportedOnEveryPage) {
  // The second pass replaces the rows, and selection must still be reported afterwards. Clearing
  // after SetRows keeps anything the load itself sends out of the counts.
  for (int page = 0; page < 2; ++page) {
    table_->SetRows(Page(page * 10, 3));
    window_->received.clear();
    table_->view()->setCurrentIndex(table_->view()->model()->index(2, 1));
    ASSERT_EQ(Of("itemselect").size(), 1u) << page;
    EXPECT_EQ(Of("itemselect")[0].index, 2);
    // Row 2 is current, so the id is 2 on the first pass and 12 on the second.
    EXPECT_EQ(table_->Current()->id, page * 10 + 2);
    // The view's signal is emitted directly, so no platform-dependent gesture is needed. Row 1 is
    // activated while row 2 is current, which shows that the reported index comes from the
    // activated row.
    emit table_->view()->activated(table_->view()->model()->index(1, 1));
    ASSERT_EQ(Of("itemactivate").size(), 1u);
    EXPECT_EQ(Of("itemactivate")[0].index, 1);
  }
}

TEST(UiPageRule, StepsLeadOnlyWhereThereIsAPage) {
  using Step = ui::PageRule::Step;
  // An empty target means that the step leads nowhere.
  struct Case {
    int page, pages;
    Step step;
    std::optional<int> target;
  };
  // The two ends differ: kFirst gives page 1 even from page 1, while kLast from the last page
  // gives no target. With 0 pages there is no next page either.
  const Case cases[] = {
      {1, 1, Step::kFirst, 1},
      {3, 5, Step::kFirst, 1},
      {1, 5, Step::kPrevious, std::nullopt},
      {3, 5, Step::kPrevious, 2},
      {3, 5, Step::kNext, 4},
      {5, 5, Step::kNext, std::nullopt},
      {2, 5, Step::kLast, 5},
      {5, 5, Step::kLast, std::nullopt},
      {1, 0, Step::kNext, std::nullopt},
  };
  for (const Case& c : cases) {
    ui::PageRule rule;
    rule.SetPage(c.page);
    rule.SetPages(c.pages);
    EXPECT_EQ(rule.Target(c.step), c.target) << c.page << "/" << c.pages << " step " << int(c.step);
  }
}

TEST_F(UiListTest, PageButtonsAskForPagesAndLoadedWritesTheLabels) {
  std::vector<int> asked;
  ui::PagerNames names;
  names.first = "bt_first";
  names.previous = "bt_prev";
  names.next = "bt_next";
  names.last = "bt_last";
  names.count = "lb_page";
  names.number = "e_text";
  // The callback only notes the page asked for; the test plays the loader by calling Loaded(page,
  // pages) itself, and each call sets the page the next click starts from. Next from 1 of 3 asks
  // for 2, last from 2 asks for 3, and first from 3 asks for 1.
  auto* pager = new ui::Pager(
      window_, [&](int page) { asked.push_back(page); }, names);
  pager->Loaded(1, 3);
  window_->received.clear();
  auto click = [&](const char* name) { window_->FindControl<QAbstractButton>(name)->click(); };
  click("bt_prev");  // nothing before page 1
  click("bt_next");
  pager->Loaded(2, 3);
  click("bt_last");
  pager->Loaded(3, 3);
  click("bt_next");  // nothing after the last
  click("bt_first");
  EXPECT_EQ(asked, (std::vector<int>{2, 3, 1}));
  // The final click only asked for page 1 and no Loaded followed, so the number still shows 3, the
  // page last loaded.
  EXPECT_EQ(window_->FindControl<QLabel>("lb_page")->text(), "3");
  EXPECT_EQ(window_->FindControl<QLineEdit>("e_text")->text(), "3");
  EXPECT_TRUE(window_->received.empty());  // the page buttons no longer reach Notify
}

TEST_F(UiListTest, CopyButtonsPutTheirFieldOnTheClipboard) {
  auto* fields = new ui::FieldPanel(window_);
  QWidget* area = window_->FindControl("vb_fields");
  // Button names are built from the key: "fpdm" gives "bt_copy_fpdm", and a cell adds its index,
  // so cell 1 of "wwmc" gives "bt_copy_wwmc1".
  fields->AddRow(area, "fpdm", QString::fromUtf8("发票代码"), "044031900111");
  fields->AddCell(area, "wwmc", 0, QString::fromUtf8("办公用品"));
  fields->AddCell(area, "wwmc", 1, QString::fromUtf8("打印纸"));
  QCoreApplication::processEvents();
  window_->received.clear();
  // Each expected text differs from the one before it, so a button that left the clipboard alone
  // would fail. Cell 1 is clicked before cell 0 to show that each button keeps its own text.
  const std::pair<const char*, QString> cases[] = {
      {"bt_copy_fpdm", "044031900111"},
      {"bt_copy_wwmc1", QString::fromUtf8("打印纸")},
      {"bt_copy_wwmc0", QString::fromUtf8("办公用品")},
  };
  for (const auto& [button, text] : cases) {
    auto* b = window_->FindControl<QAbstractButton>(button);
    ASSERT_NE(b, nullptr) << button;
    EXPECT_EQ(b->toolTip(), QString::fromUtf8("复制"));
    b->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text) << button;
  }
  fields->ClearCells();
  // Checked without running the event loop: a cleared cell's button must stop being found at once.
  EXPECT_EQ(window_->FindControl("bt_copy_wwmc0"), nullptr);
  EXPECT_TRUE(window_->received.empty());
}

}  // namespace
}  // namespace quillet::test

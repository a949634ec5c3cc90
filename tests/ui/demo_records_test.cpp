// The demo records window: pages fetched by a worker, ticks, the failure box, and a close during a query.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <thread>

#include "demo_records_window.h"
#include "ui/busy_overlay.h"
#include "ui/message_box.h"
#include "ui/row_table.h"
#include "ui_test_env.h"

namespace quillet::test {
namespace {

// Builds a page whose values tell where it came from: page 2 of 3 has the ids 200 to 203, the code
// "04402" and the amounts 0, 10.5, 21 and 31.5.
DemoPage PageOf(int page) {
  DemoPage answer{ReplyStatus::kOk, "", 3, {}};
  for (int i = 0; i < 4; ++i) answer.records.push_back({page * 100 + i, "0440" + std::to_string(page), 10.5 * i});
  return answer;
}

class UiDemoRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseTestSkin());
    // The hook collects the message requests in boxes_, so a test can count and read them without
    // a modal box stopping it.
    previous_ = ui::SetMessageHook([this](const ui::MessageRequest& r) { boxes_.push_back(r); });
  }
  void TearDown() override {
    delete window_.data();
    ui::SetMessageHook(previous_);
  }
  void Open(DemoSource source) {
    window_ = new DemoRecordsWindow(std::move(source), "token-7");
    ASSERT_TRUE(window_->Create("records", 500, 400));
  }
  void Click(const char* name) { window_->FindControl<QAbstractButton>(name)->click(); }
  // The -1 for an empty table lets QTRY_COMPARE poll this before the first page has arrived.
  int64_t FirstId() { return window_->Table().Rows().empty() ? -1 : window_->Table().Rows()[0].id; }

  // A QPointer turns null when its window is deleted, so the delete in TearDown does nothing if
  // the window has already gone.
  QPointer<DemoRecordsWindow> window_;
  std::vector<ui::MessageRequest> boxes_;
  ui::MessageHook previous_;
};

TEST_F(UiDemoRecords, PagesComeFromTheWorkerAndTicksAreCollected) {
  std::vector<std::string> tokens;
  Open([&](int page, const std::string& token, const std::atomic<bool>*) {
    tokens.push_back(token);  // the worker's copy (read by the test after the result arrived)
    return PageOf(page);
  });
  QTRY_COMPARE(FirstId(), 100);
  EXPECT_FALSE(window_->Overlay()->IsShown());
  EXPECT_EQ(window_->FindControl<QLabel>("lb_page")->text(), "3");
  Click("bt_next");
  QTRY_COMPARE(FirstId(), 200);
  EXPECT_EQ(window_->FindControl<QLineEdit>("e_text")->text(), "2");
  QAbstractItemModel* model = window_->Table().view()->model();
  // Column 0 carries the check box. Rows 1 and 3 of page 2 are the ids 201 and 203 expected below.
  model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole);
  model->setData(model->index(3, 0), Qt::Checked, Qt::CheckStateRole);
  Click("bt_go");
  EXPECT_EQ(window_->Marked(), (std::vector<int64_t>{201, 203}));
  // Two entries mean two queries, the one made on opening and the one for page 2, both given the
  // window's token.
  EXPECT_EQ(tokens, (std::vector<std::string>{"token-7", "token-7"}));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(UiDemoRecords, ARefusedQueryShowsTheServiceMessageAndKeepsTheList) {
  Open([](int page, const std::string&, const std::atomic<bool>*) {
    // Page 1 reports three pages, so "bt_last" asks for page 3 and gets the refusal.
    return page == 1 ? PageOf(1) : DemoPage{ReplyStatus::kRefused, "额度不足", 0, {}};
  });
  QTRY_COMPARE(FirstId(), 100);
  Click("bt_last");
  QTRY_COMPARE(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QString::fromUtf8("额度不足"));
  EXPECT_EQ(FirstId(), 100);
  // The page number stays at 1 along with the rows, because Show returns before it touches the
  // table or the pager.
  EXPECT_EQ(window_->FindControl<QLineEdit>("e_text")->text(), "1");
}

TEST_F(UiDemoRecords, ClosingDuringAQueryStopsTheWorker) {
  // Atomic because the worker writes it while the test's thread reads it.
  std::atomic<bool> saw_stop{false};
  Open([&](int, const std::string&, const std::atomic<bool>* stop) {
    while (!*stop) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    saw_stop = true;
    return DemoPage{ReplyStatus::kNoAnswer, "", 0, {}};
  });
  // The source loops until it is told to stop, so the query is certain to be running still when
  // the window is closed.
  EXPECT_TRUE(window_->Overlay()->IsShown());
  Click("closebtn");
  // Checked straight after the click with no waiting, so closing must not return before the worker
  // has seen the flag and left its loop.
  EXPECT_TRUE(saw_stop);
  // Gives a result that was still queued the chance to be delivered, so that the check for no
  // boxes means something.
  QCoreApplication::processEvents();
  EXPECT_TRUE(boxes_.empty());  // the stopped query reports nothing
}

}  // namespace
}  // namespace quillet::test

// Notifications over the framework's test skin: handlers registered by name, and "itemselect" from item
// views whose model is set or replaced after binding.
#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "ui_test_env.h"

namespace quillet::test {
namespace {

class UiNotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseTestSkin());
    window_ = new RecordingWindow(TestSkin());
    ASSERT_TRUE(window_->Create("notifications", 500, 400));
  }
  void TearDown() override { delete window_.data(); }
  int Count(const char* type) const {
    int n = 0;
    for (const Received& r : window_->received) n += r.type == type;
    return n;
  }
  QPointer<RecordingWindow> window_;
};

QStandardItemModel* Rows(int count, QObject* parent) {
  auto* model = new QStandardItemModel(count, 2, parent);
  for (int r = 0; r < count; ++r) model->setItem(r, 0, new QStandardItem(QString::number(r)));
  return model;
}

TEST_F(UiNotificationTest, RegisteredHandlersTakeTheirControlsNotifications) {
  int go = 0;
  QString typed;
  window_->OnClick("bt_go", [&] { ++go; });
  window_->On("textchanged", "e_text",
              [&](const ui::Notification& n) { typed = static_cast<QLineEdit*>(n.sender)->text(); });
  window_->FindControl<QAbstractButton>("bt_go")->click();
  QTest::keyClicks(window_->FindControl<QLineEdit>("e_text"), "ab");
  window_->FindControl<QAbstractButton>("bt_first")->click();
  EXPECT_EQ(go, 1);
  EXPECT_EQ(typed, "ab");
  // Only the control without a handler reached Notify.
  ASSERT_EQ(window_->received.size(), 1u);
  EXPECT_EQ(window_->received[0].sender, "bt_first");
  window_->OnClick("bt_go", [&] { go += 10; });  // replaces the first
  window_->FindControl<QAbstractButton>("bt_go")->click();
  EXPECT_EQ(go, 11);
}

// A model set after binding (Create, then OnCreate sets it) and a model replaced for the next page both
// keep "itemselect".
TEST_F(UiNotificationTest, SelectionIsReportedAfterSetModelAndAfterAPageChange) {
  auto* table = window_->FindControl<QTableView>("tb_rows");
  ASSERT_NE(table, nullptr);
  for (int page = 0; page < 2; ++page) {
    table->setModel(Rows(3 + page, table));
    QCoreApplication::processEvents();
    window_->received.clear();
    table->setCurrentIndex(table->model()->index(1 + page, 0));
    ASSERT_EQ(Count("itemselect"), 1) << page;
    EXPECT_EQ(window_->received.back().index, 1 + page);
    EXPECT_EQ(window_->received.back().sender, "tb_rows");
  }
  // A program that selects before the loop runs again asks for the watch itself.
  table->setModel(Rows(2, table));
  window_->WatchSelection(table);
  window_->received.clear();
  table->setCurrentIndex(table->model()->index(1, 0));
  EXPECT_EQ(Count("itemselect"), 1);
}

}  // namespace
}  // namespace quillet::test

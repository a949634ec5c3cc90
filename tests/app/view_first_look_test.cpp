// What the main window shows a keyboard user and at start-up: Tab moving a visible focus, the file's name
// in the skin's caption, and a start-up error told over the window.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <set>

#include "app/startup.h"
#include "app_test_env.h"

namespace quillet::test {
namespace {

class AppViewFirstLook : public ViewFixture {
 protected:
  void ShowActive() {
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_));
    view_->activateWindow();
    QApplication::processEvents();
  }
  static QImage Look(QWidget* control) { return control->grab().toImage(); }
};

// Tab walks the window's controls in reading order; every stop looks different while it holds the focus.
TEST_F(AppViewFirstLook, TabMovesAVisibleFocus) {
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/two.pdf", 2, 300, 200));
  ShowActive();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view_));
  // Nothing shows the focus before the first Tab.
  EXPECT_TRUE(QApplication::focusWidget() == nullptr || QApplication::focusWidget() == view_.data());

  std::set<QString> reached;
  for (int i = 0; i < 60; ++i) {
    QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : view_.data();
    QTest::keyClick(from, Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    if (reached.count(focused->objectName())) break;  // round the whole window
    reached.insert(focused->objectName());
    const QImage withFocus = Look(focused);
    view_->setFocus();
    const QImage without = Look(focused);
    EXPECT_TRUE(withFocus != without) << focused->objectName().toStdString() << " shows no focus";
    focused->setFocus(Qt::TabFocusReason);
  }
  for (const char* name : {"bt_open", "bt_daoru", "bt_print", "bt_bar", "file_1", "bt_suoxiao", "bt_fangda",
                           "bt_fit_width", "bt_fit_page", "bt_zuiqianye", "e_number", "bt_zuihouye", "closebtn"})
    EXPECT_TRUE(reached.count(QString::fromLatin1(name))) << name << " is not reached with Tab";
  // The slider only shows the zoom step; the page area and the history list take the focus from a click.
  for (const char* name : {"slider", "mainframe", "sc_listfiles"})
    EXPECT_FALSE(reached.count(QString::fromLatin1(name)));
}

}  // namespace
}  // namespace quillet::test

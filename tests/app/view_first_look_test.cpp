// What the main window shows a keyboard user and at start-up: Tab moving a visible focus, the file's name
// in the skin's caption, and a start-up error told over the window.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app_test_env.h"
#include "common/files.h"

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
  Settle();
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
  // The slider is for the mouse (keys zoom through the window); the page area and the history list take the
  // focus from a click.
  for (const char* name : {"slider", "mainframe", "sc_listfiles"})
    EXPECT_FALSE(reached.count(QString::fromLatin1(name)));
}

// The skin's own caption names the file as the window title does; a long name is cut in its middle.
TEST_F(AppViewFirstLook, TheCaptionNamesTheShownFile) {
  EXPECT_EQ(ControlText("lb_title"), "Quillet");
  const std::string shortName = WriteOfd(folder_ + "/invoice.ofd");
  const std::string longName = WriteNumberedPdf(folder_ + "/" + std::string(80, 'x') + "-the-end.pdf", 1, 300, 200);
  view_->OpenFiles({shortName, longName}, 0);
  EXPECT_EQ(ControlText("lb_title"), "invoice.ofd - Quillet");
  EXPECT_EQ(Control("lb_title")->toolTip(), QString::fromStdString(shortName));
  EXPECT_EQ(view_->windowTitle(), "invoice.ofd - Quillet");
  Entry("file_2")->click();
  const QString caption = ControlText("lb_title");
  EXPECT_TRUE(caption.startsWith("xxx")) << caption.toStdString();
  EXPECT_TRUE(caption.endsWith("the-end.pdf - Quillet")) << caption.toStdString();
  EXPECT_TRUE(caption.contains(QChar(0x2026))) << caption.toStdString();
  EXPECT_LT(caption.size(), view_->windowTitle().size());
  EXPECT_EQ(Control("lb_title")->toolTip(), QString::fromStdString(longName));
  EXPECT_TRUE(boxes_.empty());
}

// A file of the command line that does not open is told over the main window, once it is shown.
TEST_F(AppViewFirstLook, AStartUpErrorComesOverTheShownWindow) {
  delete view_;
  struct Seen {
    QWidget* owner;
    bool ownerShown;
  };
  std::vector<Seen> seen;
  const ui::MessageHook fixtureHook = ui::SetMessageHook([&seen](const ui::MessageRequest& request) {
    seen.push_back({request.owner, request.owner && request.owner->window()->isVisible()});
  });
  view_ = CreateMainWindow(std::vector<std::string>{folder_ + "/missing.ofd"});
  ui::SetMessageHook(fixtureHook);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].owner, view_.data());
  EXPECT_TRUE(seen[0].ownerShown);
}

// A large import lists every file in walk order, the shown one marked. Its entries come into the list in
// groups, each laid out and shown once: one by one, each entry laid the whole list out again, and ten
// thousand files froze the window for minutes.
TEST_F(AppViewFirstLook, ALargeImportListsEveryFileInGroups) {
  const std::string tree = MakeTempDir("many");
  const std::string first = WriteNumberedPdf(tree + "/invoice_000.pdf", 1, 300, 200);
  const std::string bytes = ReadFileBytes(first).value_or("");
  constexpr int kFiles = 450;
  for (int i = 1; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/invoice_%03d.pdf", i);
    WriteFile(tree + name, bytes + "%" + std::to_string(i) + "\n");  // bytes of its own
  }
  view_->ImportFolder(tree);
  QTRY_VERIFY_WITH_TIMEOUT(!view_->ImportRunning(), 120000);

  const std::vector<std::string>& paths = view_->History().Paths();
  ASSERT_EQ(paths.size(), size_t(kFiles));
  const QStringList names = EntryNames();
  ASSERT_EQ(names.size(), kFiles);
  int marked = 0;
  for (int i = 0; i < kFiles; ++i) {
    QAbstractButton* entry = Entry(names[i]);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->toolTip(), QString::fromStdString(paths[size_t(i)])) << i;
    if (entry->font().bold()) ++marked;
  }
  EXPECT_EQ(view_->Document().CurrentPath(), paths.back());
  EXPECT_EQ(marked, 1);
  EXPECT_TRUE(Entry(names.back())->font().bold());
  EXPECT_LE(Control("listfiles")->layout()->count(), kFiles / 20);  // groups of at least one batch (25)
  ASSERT_EQ(boxes_.size(), 1u);                                     // the summary
}

}  // namespace
}  // namespace quillet::test

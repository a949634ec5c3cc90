// What the main window shows a keyboard user and at start-up: Tab moving a visible focus, the file's name
// in the skin's caption, and a start-up error told over the window.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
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
  for (const char* name :
       {"bt_open", "bt_daoru", "bt_print", "bt_bar", "e_history_filter", "listfiles", "bt_suoxiao", "bt_fangda",
        "bt_fit_width", "bt_fit_page", "bt_zuiqianye", "e_number", "bt_zuihouye", "closebtn"})
    EXPECT_TRUE(reached.count(QString::fromLatin1(name))) << name << " is not reached with Tab";
  // The slider is for the mouse (keys zoom through the window); the page area takes the focus from a click.
  for (const char* name : {"slider", "mainframe"}) EXPECT_FALSE(reached.count(QString::fromLatin1(name)));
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
  EXPECT_TRUE(caption.endsWith(".pdf - Quillet")) << caption.toStdString();
  EXPECT_TRUE(caption.contains(QChar(0x2026))) << caption.toStdString();
  EXPECT_LT(caption.size(), view_->windowTitle().size());
  EXPECT_EQ(Control("lb_title")->toolTip(), QString::fromStdString(longName));
  EXPECT_TRUE(boxes_.empty());
}

// The caption fits the room its title bar leaves it: at the minimum width a long name is cut in its
// middle, its start, its end and " - Quillet" in sight; a wide window shows it whole. Before, the
// caption was cut to a fixed width that the minimum size does not have, and its label clipped it.
TEST_F(AppViewFirstLook, TheCaptionFitsAtEveryWidth) {
  const std::string name = "上海某某科技有限公司_电子发票_2024年第一季度_0123456789.pdf";
  const std::string path = WriteNumberedPdf(folder_ + "/" + name, 1, 300, 200);
  view_->OpenDocument(path);
  Settle();
  ShowActive();
  auto* caption = qobject_cast<QLabel*>(Control("lb_title"));
  ASSERT_NE(caption, nullptr);
  view_->resize(View::kMinimumWidth, View::kMinimumHeight);
  QApplication::processEvents();
  QString text = caption->text();
  EXPECT_LE(caption->fontMetrics().horizontalAdvance(text), caption->contentsRect().width()) << text.toStdString();
  EXPECT_TRUE(text.startsWith(QString::fromUtf8("上"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith("pdf - Quillet")) << text.toStdString();
  EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
  EXPECT_EQ(caption->toolTip(), QString::fromStdString(path));
  // A short name is shown whole at the same width.
  const std::string shortPath = WriteNumberedPdf(folder_ + "/发票.pdf", 1, 300, 200);
  view_->OpenDocument(shortPath);
  Settle();
  QApplication::processEvents();
  text = caption->text();
  EXPECT_EQ(text, QString::fromUtf8("发票.pdf - Quillet"));
  EXPECT_LE(caption->fontMetrics().horizontalAdvance(text), caption->contentsRect().width());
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

// An import lists its files in the order a person reads their names ("2" before "10", Chinese too), shows
// the first and scrolls the list to it; in directory order the file shown was any one of them.
TEST_F(AppViewFirstLook, AnImportListsFilesByNameAndShowsTheFirst) {
  const std::string tree = MakeTempDir("named");
  const std::string model = WriteNumberedPdf(tree + "/model.tmp", 1, 300, 200);
  const std::string bytes = ReadFileBytes(model).value_or("");
  std::remove(model.c_str());
  // Written in an order of their own; the list must not depend on it.
  const std::vector<std::string> written = {"发票10.pdf", "b.pdf", "发票2.pdf", "A.pdf", "a10.pdf", "a9.pdf"};
  // Chinese names first, by pinyin, as the Chinese collation orders them.
  const std::vector<std::string> expected = {"发票2.pdf", "发票10.pdf", "A.pdf", "a9.pdf", "a10.pdf", "b.pdf"};
  int n = 0;
  for (const std::string& name : written) WriteFile(tree + "/" + name, bytes + "%" + std::to_string(++n) + "\n");
  view_->ImportFolder(tree);
  QTRY_VERIFY_WITH_TIMEOUT(!view_->ImportRunning(), 120000);

  QStringList texts;
  for (const QString& name : EntryNames()) texts << Entry(name)->text();
  QStringList wanted;
  for (const std::string& name : expected) wanted << QString::fromStdString(name);
  EXPECT_EQ(texts, wanted);
  EXPECT_EQ(view_->Document().CurrentPath(), tree + "/" + expected.front());
  EXPECT_TRUE(Entry(EntryNames().front())->font().bold());
}

// A large import: every file listed, the shown one marked and in sight, the list answering a filter.
TEST_F(AppViewFirstLook, ALargeImportListsEveryFileAndScrollsToTheShownOne) {
  const std::string tree = MakeTempDir("many");
  const std::string first = WriteNumberedPdf(tree + "/invoice_0.pdf", 1, 300, 200);
  const std::string bytes = ReadFileBytes(first).value_or("");
  constexpr int kFiles = 450;
  // Numbers without padding: by name, invoice_9 comes before invoice_10.
  for (int i = 1; i < kFiles; ++i)
    WriteFile(tree + "/invoice_" + std::to_string(i) + ".pdf", bytes + "%" + std::to_string(i) + "\n");
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/before.pdf", 1, 300, 200));
  Settle();
  ShowActive();
  view_->ImportFolder(tree);
  QTRY_VERIFY_WITH_TIMEOUT(!view_->ImportRunning(), 120000);

  const std::vector<std::string>& paths = view_->History().Paths();
  ASSERT_EQ(paths.size(), size_t(kFiles + 1));
  const QStringList names = EntryNames();
  ASSERT_EQ(names.size(), kFiles + 1);
  int marked = 0;
  for (int i = 0; i < kFiles + 1; ++i) {
    const auto entry = Entry(names[i]);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->toolTip(), QString::fromStdString(paths[size_t(i)])) << i;
    if (i > 0) {
      EXPECT_EQ(entry->text(), QString("invoice_%1.pdf").arg(i - 1));
    }
    if (entry->font().bold()) ++marked;
  }
  EXPECT_EQ(view_->Document().CurrentPath(), first);
  EXPECT_EQ(marked, 1);
  EXPECT_TRUE(Entry(names[1])->font().bold());
  ASSERT_EQ(boxes_.size(), 1u);  // the summary

  // The shown entry is in sight after a jump to the list's end and a filter that keeps it.
  QListView* list = HistoryView();
  list->scrollToBottom();
  auto* filter = qobject_cast<QLineEdit*>(Control("e_history_filter"));
  ASSERT_NE(filter, nullptr);
  filter->setText("invoice_0");
  EXPECT_EQ(list->model()->rowCount(), 1);
  filter->setText("INVOICE_1");  // any case; invoice_1, invoice_10…, invoice_100…
  EXPECT_EQ(list->model()->rowCount(), 1 + 10 + 100);
  filter->clear();
  EXPECT_EQ(list->model()->rowCount(), kFiles + 1);
  const QModelIndex shown = list->currentIndex();
  EXPECT_EQ(shown.data(Qt::ToolTipRole).toString(), QString::fromStdString(first));
  QApplication::processEvents();
  const QRect at = list->visualRect(shown);
  EXPECT_TRUE(at.top() >= 0 && at.bottom() <= list->viewport()->height()) << "the shown entry is out of sight";
  Entry(names[300])->click();
  EXPECT_EQ(view_->Document().CurrentPath(), paths[300]);
  // The keyboard goes on from the shown entry: Down, then Enter shows the next file.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(view_->Document().CurrentPath(), paths[301]);
  EXPECT_TRUE(Entry(names[301])->font().bold());
}

}  // namespace
}  // namespace quillet::test

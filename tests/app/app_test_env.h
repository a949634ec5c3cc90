#pragma once
// The main window over the built skin, with message boxes and password prompts answered by the test,
// and small documents written in code.
#include <QAbstractButton>
#include <QFont>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/view.h"
#include "support/test_env.h"
#include "ui/message_box.h"

namespace quillet::test {

bool UseBuildSkin();

// Runs the event loop until `document` has no page being drawn (false when that takes longer than a
// generous minute): pages are drawn on a worker and arrive through the loop.
bool WaitForPage(DocumentController& document);

// One row of the main window's history list as a user meets it: its text, its tool tip, its font, and a
// real mouse click on it (the list is scrolled to it first).
class ListedEntry {
 public:
  ListedEntry(QListView* list, QModelIndex index) : list_(list), index_(index) {}
  QString objectName() const;
  QString text() const;
  QString toolTip() const;
  QFont font() const;
  void click() const;

 private:
  QListView* list_;
  QPersistentModelIndex index_;
};

// A View over the main skin, created the way start-up creates it (800 × 572); deleted at the end.
class ViewFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Presses a control of the window by name (it must be an enabled button).
  void Click(const char* name);
  QWidget* Control(const char* name) const { return view_->FindControl(QString::fromLatin1(name)); }
  QString ControlText(const char* name) const;
  // Names of the history entries, in order.
  QStringList EntryNames() const;
  // The listed entry "file_N" (null when none), among those the filter box lets through.
  std::shared_ptr<ListedEntry> Entry(const QString& name) const;
  QListView* HistoryView() const;
  // WaitForPage for the window's document.
  void Settle() { ASSERT_TRUE(WaitForPage(view_->Document())); }

  std::string folder_;
  QPointer<View> view_;                    // a window closed by the test deletes itself
  std::vector<ui::MessageRequest> boxes_;  // message boxes the window showed
  ui::MessageHook previousHook_;
};

// A PDF of `pages` pages of w × h points, each with its number written on it.
std::string WriteNumberedPdf(const std::string& path, int pages, float w = 595, float h = 842);
// An OFD invoice built in code whose page is w × h millimetres.
std::string WriteOfd(const std::string& path, double widthMm = 210.5, double heightMm = 140.9);

}  // namespace quillet::test

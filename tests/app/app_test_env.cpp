/*
 * Runs the main window under test as a user would, with button presses and mouse clicks, and
 * writes small PDF and OFD files for it to open. ViewFixture registers the skin, hooks the message
 * boxes and then creates the window; each Click waits until the page is drawn, so the next check
 * sees the finished state. History rows are looked up by name in the list's model and handed out
 * as ListedEntry objects, which read the model afresh on each call. The session and the message
 * hook are shared by the process, so the one is reset at the start and the other put back at the
 * end.
 */
#include "app_test_env.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/history_model.h"
#include "app/startup.h"
#include "ofd_fixtures.h"
#include "pdf_fixtures.h"
#include "service/session.h"
#include "ui/skin.h"

namespace quillet::test {

// The skin's path is fixed at build time through a macro. Fixtures call this before they create a
// window and stop when it fails.
bool UseBuildSkin() { return ui::RegisterSkinFile(QStringLiteral(QUILLET_TEST_SKIN)); }

void ViewFixture::SetUp() {
  ASSERT_TRUE(UseBuildSkin());
  folder_ = MakeTempDir("view");
  CurrentSession() = Session{};
  // Set before the window is created, so that boxes shown while it starts are recorded too.
  previousHook_ = ui::SetMessageHook([this](const ui::MessageRequest& r) { boxes_.push_back(r); });
  view_ = CreateMainWindow("");
  ASSERT_NE(view_, nullptr);
}

void ViewFixture::TearDown() {
  // Deletes nothing when the test has already closed the window. The hook captures the fixture and
  // is put back only after the window is gone.
  delete view_;
  ui::SetMessageHook(previousHook_);
}

void ViewFixture::Click(const char* name) {
  auto* button = qobject_cast<QAbstractButton*>(Control(name));
  ASSERT_NE(button, nullptr) << name;
  // A click on a disabled button would do nothing and the test would go on unaware, so it fails
  // here.
  ASSERT_TRUE(button->isEnabled()) << name;
  button->click();
  Settle();  // as a user waits for the page
}

QString ViewFixture::ControlText(const char* name) const {
  QWidget* w = Control(name);
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  return {};
}

QListView* ViewFixture::HistoryView() const { return qobject_cast<QListView*>(Control("listfiles")); }

QStringList ViewFixture::EntryNames() const {
  QStringList names;
  QListView* list = HistoryView();
  if (!list || !list->model()) return names;
  for (int row = 0; row < list->model()->rowCount(); ++row)
    names << list->model()->index(row, 0).data(HistoryModel::kNameRole).toString();
  return names;
}

std::shared_ptr<ListedEntry> ViewFixture::Entry(const QString& name) const {
  QListView* list = HistoryView();
  if (!list || !list->model()) return nullptr;
  // Stops at the first hit. The exact match matters: the default also accepts a beginning, so
  // "file_1" could find "file_10". An empty list gives no hit and so a null entry.
  const QModelIndexList found =
      list->model()->match(list->model()->index(0, 0), HistoryModel::kNameRole, name, 1, Qt::MatchExactly);
  if (found.isEmpty()) return nullptr;
  return std::make_shared<ListedEntry>(list, found.front());
}

QString ListedEntry::objectName() const { return index_.data(HistoryModel::kNameRole).toString(); }
QString ListedEntry::text() const { return index_.data(Qt::DisplayRole).toString(); }
QString ListedEntry::toolTip() const { return index_.data(Qt::ToolTipRole).toString(); }

QFont ListedEntry::font() const {
  const QVariant font = index_.data(Qt::FontRole);
  // The model gives a font only for rows that differ; the others are drawn in the list's own font.
  return font.isValid() ? font.value<QFont>() : list_->font();
}

void ListedEntry::click() const {
  list_->scrollTo(index_);
  // Taken after scrolling, because the rectangle is relative to the viewport and moves with it.
  // The click goes to the viewport for the same reason.
  const QRect at = list_->visualRect(index_);
  QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
}

// Returns true at once when nothing is being drawn, so call it after the action that starts the
// drawing.
bool WaitForPage(DocumentController& document) {
  QElapsedTimer clock;
  clock.start();
  while (document.Rendering()) {
    if (clock.elapsed() > 60000) return false;
    QTest::qWait(5);
  }
  return true;
}

std::string WriteNumberedPdf(const std::string& path, int pages, float w, float h) {
  std::vector<FixturePage> list;
  for (int i = 1; i <= pages; ++i) {
    FixturePage page;
    page.width = w;
    page.height = h;
    // A blue bar 10 points high stands for the page number through its width of 10 points per
    // page: page 3 has a bar of 30 points.
    page.contents = "0 0 1 rg 20 20 " + std::to_string(10 * i) + " 10 re f";
    list.push_back(page);
  }
  EXPECT_TRUE(WritePdf(path, list)) << path;
  return path;
}

std::string WriteOfd(const std::string& path, double widthMm, double heightMm) {
  fixtures::InvoiceParts parts = fixtures::DefaultInvoiceParts();
  const std::string box = "0 0 " + std::to_string(widthMm) + " " + std::to_string(heightMm);
  // The box is found by its exact text, so this string must stay the same as in the default
  // invoice. The new sizes are written with six decimals, 210.5 as 210.500000.
  const std::string from = "<ofd:PhysicalBox>0 0 210.5 140.9</ofd:PhysicalBox>";
  const size_t at = parts.pageXml.find(from);
  EXPECT_NE(at, std::string::npos);
  parts.pageXml.replace(at, from.size(), "<ofd:PhysicalBox>" + box + "</ofd:PhysicalBox>");
  WriteFile(path, fixtures::MakeInvoice(parts));
  return path;
}

}  // namespace quillet::test

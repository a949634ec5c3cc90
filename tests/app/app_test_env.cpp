#include "app_test_env.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/startup.h"
#include "ofd_fixtures.h"
#include "pdf_fixtures.h"
#include "service/session.h"
#include "ui/skin.h"

namespace quillet::test {

bool UseBuildSkin() { return ui::RegisterSkinFile(QStringLiteral(QUILLET_TEST_SKIN)); }

void ViewFixture::SetUp() {
  ASSERT_TRUE(UseBuildSkin());
  folder_ = MakeTempDir("view");
  CurrentSession() = Session{};
  previousHook_ = ui::SetMessageHook([this](const ui::MessageRequest& r) { boxes_.push_back(r); });
  view_ = CreateMainWindow("");
  ASSERT_NE(view_, nullptr);
}

void ViewFixture::TearDown() {
  delete view_;
  ui::SetMessageHook(previousHook_);
}

void ViewFixture::Click(const char* name) {
  auto* button = qobject_cast<QAbstractButton*>(Control(name));
  ASSERT_NE(button, nullptr) << name;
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

QStringList ViewFixture::EntryNames() const {
  QStringList names;
  QWidget* list = Control("listfiles");
  if (!list) return names;
  // An import lists its entries in groups inside the list: all of them count, in list order.
  for (QAbstractButton* b : list->findChildren<QAbstractButton*>()) names << b->objectName();
  return names;
}

QAbstractButton* ViewFixture::Entry(const QString& name) const {
  QWidget* list = Control("listfiles");
  return list ? list->findChild<QAbstractButton*>(name) : nullptr;
}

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
    page.contents = "0 0 1 rg 20 20 " + std::to_string(10 * i) + " 10 re f";
    list.push_back(page);
  }
  EXPECT_TRUE(WritePdf(path, list)) << path;
  return path;
}

std::string WriteOfd(const std::string& path, double widthMm, double heightMm) {
  fixtures::InvoiceParts parts = fixtures::DefaultInvoiceParts();
  const std::string box = "0 0 " + std::to_string(widthMm) + " " + std::to_string(heightMm);
  const std::string from = "<ofd:PhysicalBox>0 0 210.5 140.9</ofd:PhysicalBox>";
  const size_t at = parts.pageXml.find(from);
  EXPECT_NE(at, std::string::npos);
  parts.pageXml.replace(at, from.size(), "<ofd:PhysicalBox>" + box + "</ofd:PhysicalBox>");
  WriteFile(path, fixtures::MakeInvoice(parts));
  return path;
}

}  // namespace quillet::test

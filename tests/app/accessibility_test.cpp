// Every window read by a screen reader: each control a user can reach has a Chinese name, taken from the
// skin's captions and tool tips where the windows are built. Before, the picture buttons, the filter
// boxes and the lists were read as "button", "combo box" and "list" alone.
#include <QAccessible>
#include <QTest>
#include <functional>

#include "app/view_fp_info.h"
#include "app/window_openers.h"
#include "app_test_env.h"

namespace quillet::test {
namespace {

bool HasChinese(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff) return true;
  return false;
}

bool Interactive(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::Link:
      return true;
    default:
      return false;
  }
}

// The controls below `node` that a user reaches (by Tab or as an input control) but a screen reader
// cannot name in Chinese; the items of a list or table are named by their own data and not walked.
void Unnamed(QAccessibleInterface* node, QStringList& out) {
  for (int i = 0; i < node->childCount(); ++i) {
    QAccessibleInterface* child = node->child(i);
    if (!child || !child->isValid()) continue;
    const QAccessible::State state = child->state();
    if (state.invisible) continue;
    const QAccessible::Role role = child->role();
    if (state.focusable || Interactive(role)) {
      const QString name = child->text(QAccessible::Name);
      if (!HasChinese(name)) {
        const QObject* object = child->object();
        out << QStringLiteral("%1 (%2, role %3): \"%4\"")
                   .arg(object ? object->objectName() : QString(), object ? object->metaObject()->className() : "",
                        QString::number(role), name);
      }
    }
    if (role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree) continue;
    Unnamed(child, out);
  }
}

QStringList UnnamedIn(QWidget* window) {
  QStringList out;
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
  if (!root) return {QStringLiteral("no accessible interface")};
  Unnamed(root, out);
  return out;
}

class Accessibility : public ViewFixture {};

TEST_F(Accessibility, TheMainWindowNamesEveryControl) {
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/two.pdf", 2, 300, 200));
  Settle();
  view_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view_));
  const QStringList unnamed = UnnamedIn(view_);
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join('\n').toStdString();
}

TEST_F(Accessibility, EveryOpenedWindowNamesEveryControl) {
  const std::string pdf = WriteNumberedPdf(folder_ + "/one.pdf", 1, 300, 200);
  std::vector<std::pair<QString, std::function<ui::Window*()>>> windows;
  for (const ButtonWindow& line : ButtonWindows()) {
    if (line.create)
      windows.push_back({QString::fromLatin1(line.button), [&line, this] { return line.create(view_); }});
  }
  windows.push_back({QStringLiteral("ViewFpInfo"), [&] { return new ViewFpInfo(pdf, view_); }});
  for (const auto& [name, make] : windows) {
    ui::Window* window = make();
    ASSERT_TRUE(window->Create(name, kOpenedWindowWidth, kOpenedWindowHeight)) << name.toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QStringList unnamed = UnnamedIn(window);
    EXPECT_TRUE(unnamed.isEmpty()) << name.toStdString() << ":\n" << unnamed.join('\n').toStdString();
    delete window;
  }
}

}  // namespace
}  // namespace quillet::test

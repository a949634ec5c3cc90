/*
 * Walks the widgets below a root and gives unnamed interactive ones an accessible name taken from
 * texts the window already holds. A first pass gathers label buddies into a hash, because a label
 * may come later in the tree than its control. The second pass tries the sources in a fixed order
 * and writes only a name that is not empty. Names already set are skipped, so a second run leaves
 * them as they are.
 */
#include "ui/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace quillet::ui {
namespace {

// Picture-only buttons of every skin's title bar.
QString ChromeName(const QString& objectName) {
  static const std::pair<const char*, const char*> names[] = {
      {"closebtn", "关闭"}, {"minbtn", "最小化"}, {"maxbtn", "最大化"}, {"restorebtn", "还原"}};
  for (const auto& [object, name] : names)
    if (objectName == QLatin1String(object)) return QString::fromUtf8(name);
  return {};
}

bool Interactive(const QWidget* w) {
  // The focus policy alone does not decide: a button set to Qt::NoFocus still counts through its
  // class.
  return w->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QAbstractItemView*>(w);
}

// Makes a caption fit to be spoken: mnemonic ampersands go first, then outer blanks, then colons
// at the end, ASCII or full-width (U+FF1A). "&Name:" gives "Name", and a text of colons only gives
// an empty string, which callers treat as no name.
QString Plain(QString text) {
  text.remove(QLatin1Char('&'));
  text = text.trimmed();
  while (text.endsWith(QChar(0xff1a)) || text.endsWith(QLatin1Char(':'))) text.chop(1);
  return text;
}

QString NameOf(const QWidget* w, const QHash<const QWidget*, QString>& buddies) {
  if (const QString label = buddies.value(w); !label.isEmpty()) return label;
  if (auto* button = qobject_cast<const QAbstractButton*>(w); button && !Plain(button->text()).isEmpty())
    return {};  // Qt reads the button's own text, whatever it is at the time
  if (auto* edit = qobject_cast<const QLineEdit*>(w); edit && !edit->placeholderText().isEmpty())
    return Plain(edit->placeholderText());
  if (!w->toolTip().isEmpty()) return Plain(w->toolTip());
  return ChromeName(w->objectName());
}

}  // namespace

void NameControls(QWidget* root) {
  if (!root) return;
  QHash<const QWidget*, QString> buddies;
  for (QLabel* label : root->findChildren<QLabel*>()) {
    // If two labels share a buddy, the one found later wins, since insert replaces the earlier
    // entry.
    if (label->buddy() && !Plain(label->text()).isEmpty()) buddies.insert(label->buddy(), Plain(label->text()));
  }
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->accessibleName().isEmpty() || !Interactive(w)) continue;
    // The parts Qt builds inside a combo box or a spin box are named through their owner.
    if (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
    // The clear button Qt puts inside a text box.
    const bool clearButton = qobject_cast<QAbstractButton*>(w) && qobject_cast<QLineEdit*>(w->parentWidget());
    const QString name = clearButton ? QString::fromUtf8("清除") : NameOf(w, buddies);
    if (!name.isEmpty()) w->setAccessibleName(name);
  }
}

}  // namespace quillet::ui

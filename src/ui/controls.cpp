/*
 * Fills and empties containers that have a box layout, and sets button images through a style
 * sheet. Both container functions find the layout through one helper, which looks at the inner
 * widget of a scroll area, and do nothing when there is no box layout.
 */
#include "ui/controls.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QScrollArea>
#include <QSpacerItem>

#include "ui/skin.h"

namespace quillet::ui {
namespace {

QBoxLayout* BoxOf(QWidget* container) {
  if (auto* scroll = qobject_cast<QScrollArea*>(container)) container = scroll->widget();
  return container ? qobject_cast<QBoxLayout*>(container->layout()) : nullptr;
}

}  // namespace

void ContainerAdd(QWidget* container, QWidget* control) {
  QBoxLayout* box = BoxOf(container);
  if (!box || !control) return;
  int at = box->count();
  // With two entries and a stretch, count is 3 and item 2 is the spacer, so the control goes in at
  // index 2.
  if (at > 0 && box->itemAt(at - 1)->spacerItem()) --at;
  box->insertWidget(at, control);
}

void ContainerRemoveAll(QWidget* container) {
  QBoxLayout* box = BoxOf(container);
  if (!box) return;
  // Runs backwards because each removal shifts the later indexes. Items without a widget, such as
  // the stretch, stay.
  for (int i = box->count() - 1; i >= 0; --i) {
    if (QWidget* w = box->itemAt(i)->widget()) {
      box->removeWidget(w);
      delete w;
    }
  }
}

void SetButtonImages(QAbstractButton* button, const QString& normal, const QString& hot, const QString& pushed) {
  if (!button) return;
  const QString cls = QString::fromLatin1(button->metaObject()->className());
  button->setStyleSheet(
      QStringLiteral("%1 { image: url(%2); } %1:hover { image: url(%3); } %1:pressed { image: url(%4); }")
          .arg(cls, SkinPath(normal), SkinPath(hot), SkinPath(pushed)));
}

}  // namespace quillet::ui

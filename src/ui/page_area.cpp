#include "ui/page_area.h"

#include <QEvent>
#include <QScrollArea>

#include "ui/page_view.h"

namespace quillet::ui {
namespace {

void ApplyScrollRule(QScrollArea* area) {
  auto* page = qobject_cast<PageView*>(area->widget());
  if (!page) return;
  // The page control's outer size counts: its shadow margin must not be cut off either.
  const QSize size = page->size();
  area->setHorizontalScrollBarPolicy(size.width() >= area->width() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(size.height() >= area->height() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Re-applies the rule when the area is resized (window resized, maximised, left bar toggled).
class ScrollRule : public QObject {
 public:
  explicit ScrollRule(QScrollArea* area) : QObject(area) {
    setObjectName(QStringLiteral("quillet_scroll_rule"));
    area->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) ApplyScrollRule(static_cast<QScrollArea*>(watched));
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void ShowPage(QScrollArea* area, PageView* page) {
  if (!area) return;
  if (!area->findChild<ScrollRule*>(QStringLiteral("quillet_scroll_rule"), Qt::FindDirectChildrenOnly))
    new ScrollRule(area);
  area->setWidgetResizable(false);
  area->setAlignment(Qt::AlignCenter);
  area->setWidget(page);  // deletes the previous page
  ApplyScrollRule(area);
}

void ClearPage(QScrollArea* area) {
  if (!area) return;
  delete area->takeWidget();
}

}  // namespace quillet::ui

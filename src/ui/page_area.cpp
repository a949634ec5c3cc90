#include "ui/page_area.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>

#include "ui/page_view.h"

namespace quillet::ui {
namespace {

void ApplyScrollRule(QScrollArea* area) {
  auto* page = qobject_cast<PageView*>(area->widget());
  if (!page) return;
  // The page control's outer size counts: its shadow margin must not be cut off either. It is measured
  // against the room inside the frame, less the other bar's breadth when that bar is on.
  const QSize size = page->size();
  const int frame = 2 * area->frameWidth();
  const int width = area->width() - frame;
  const int height = area->height() - frame;
  const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
  bool across = size.width() >= width;
  bool down = size.height() >= height;
  across = across || (down && size.width() >= width - bar);
  down = down || (across && size.height() >= height - bar);
  area->setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(down ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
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

void ShowPlaceholder(QScrollArea* area, const QString& text) {
  if (!area) return;
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("page_placeholder"));
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("color: #94a3b8; background: transparent;"));
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  area->setWidget(label);  // deletes the previous page
}

void ClearPage(QScrollArea* area) {
  if (!area) return;
  delete area->takeWidget();
}

}  // namespace quillet::ui

#include "app/view_keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

#include "app/view.h"

namespace quillet {
namespace {

// Clicks the window's own button, so that a key does exactly what the button does and nothing while
// the button is disabled.
void Press(View& view, const char* name) {
  auto* button = view.FindControl<QAbstractButton>(QString::fromLatin1(name));
  if (button && button->isEnabled() && button->isVisible()) button->click();
}

QScrollBar* Vertical(QScrollArea* area) { return area ? area->verticalScrollBar() : nullptr; }

// The next or previous page, shown from its top (or its bottom when going back).
void TurnPage(View& view, QScrollArea* area, bool forward) {
  DocumentController& doc = view.Document();
  const int before = doc.CurrentPage();
  forward ? doc.NextPage() : doc.PreviousPage();
  if (doc.CurrentPage() == before) return;
  if (QScrollBar* bar = Vertical(area)) bar->setValue(forward ? bar->minimum() : bar->maximum());
}

// Scrolls a page taller than the area by one screen; turns the page once its end is in view.
void PageKey(View& view, QScrollArea* area, bool forward) {
  QScrollBar* bar = Vertical(area);
  const bool atEnd = !bar || (forward ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum());
  if (atEnd)
    TurnPage(view, area, forward);
  else
    bar->triggerAction(forward ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
}

class WheelFilter : public QObject {
 public:
  WheelFilter(View& view, QScrollArea* area) : QObject(area), view_(view), area_(area) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const int dy = wheel->angleDelta().y();
    if (dy == 0) return false;
    if (wheel->modifiers() & Qt::ControlModifier) {
      view_.Document().StepZoom(dy > 0);
      return true;
    }
    QScrollBar* bar = Vertical(area_);
    const bool down = dy < 0;
    if (bar && (down ? bar->value() < bar->maximum() : bar->value() > bar->minimum())) return false;
    TurnPage(view_, area_, down);
    return true;
  }

 private:
  View& view_;
  QScrollArea* area_;
};

}  // namespace

const std::vector<ViewKey>& ViewKeys() {
  static const std::vector<ViewKey> keys = {
      {QKeySequence(Qt::CTRL | Qt::Key_O), KeyAction::kOpen, "打开发票文件"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), KeyAction::kCheckFolder, "查验文件夹"},
      {QKeySequence(Qt::CTRL | Qt::Key_P), KeyAction::kPrint, "打印"},
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), KeyAction::kZoomIn, "放大"},
      {QKeySequence(Qt::CTRL | Qt::Key_Equal), KeyAction::kZoomIn, "放大"},
      {QKeySequence(Qt::CTRL | Qt::Key_Minus), KeyAction::kZoomOut, "缩小"},
      {QKeySequence(Qt::CTRL | Qt::Key_0), KeyAction::kActualSize, "实际大小"},
      {QKeySequence(Qt::Key_PageUp), KeyAction::kPreviousPage, "上一页"},
      {QKeySequence(Qt::Key_PageDown), KeyAction::kNextPage, "下一页"},
      {QKeySequence(Qt::Key_Home), KeyAction::kFirstPage, "第一页"},
      {QKeySequence(Qt::Key_End), KeyAction::kLastPage, "最后一页"},
      {QKeySequence(Qt::Key_F11), KeyAction::kFullScreen, "全屏"},
      {QKeySequence(Qt::CTRL | Qt::Key_Q), KeyAction::kQuit, "退出"},
  };
  return keys;
}

void RunKeyAction(View& view, QScrollArea* area, KeyAction action) {
  DocumentController& doc = view.Document();
  switch (action) {
    case KeyAction::kOpen:
      Press(view, "bt_open");
      break;
    case KeyAction::kCheckFolder:
      Press(view, "bt_chayan");
      break;
    case KeyAction::kPrint:
      Press(view, "bt_print");
      break;
    case KeyAction::kZoomIn:
      Press(view, "bt_fangda");
      break;
    case KeyAction::kZoomOut:
      Press(view, "bt_suoxiao");
      break;
    case KeyAction::kActualSize:
      doc.ZoomToStep(doc.InitialStep());
      break;
    case KeyAction::kPreviousPage:
      PageKey(view, area, false);
      break;
    case KeyAction::kNextPage:
      PageKey(view, area, true);
      break;
    case KeyAction::kFirstPage:
      Press(view, "bt_zuiqianye");
      break;
    case KeyAction::kLastPage:
      Press(view, "bt_zuihouye");
      break;
    case KeyAction::kFullScreen:
      view.isFullScreen() ? view.showNormal() : view.showFullScreen();
      break;
    case KeyAction::kQuit:
      QCoreApplication::exit(0);
      break;
  }
}

void InstallViewKeys(View& view, QScrollArea* area) {
  for (const ViewKey& key : ViewKeys()) {
    auto* shortcut = new QShortcut(key.keys, &view);
    const KeyAction action = key.action;
    QObject::connect(shortcut, &QShortcut::activated, &view,
                     [&view, area, action] { RunKeyAction(view, area, action); });
  }
  if (area && area->viewport()) area->viewport()->installEventFilter(new WheelFilter(view, area));
}

}  // namespace quillet

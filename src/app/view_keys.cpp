/*
 * Lets the keyboard and the mouse wheel drive a document window. ViewKeys holds the table of keys,
 * InstallViewKeys makes a shortcut for those that apply to the target window, and RunKeyAction
 * carries out the action. Some actions click a button of the window, the others work on the
 * document controller or the window itself. The wheel comes in through an event filter on the page
 * area and shares TurnPage with the page keys. Handlers keep plain pointers or references to the
 * window, controller and page area, so these must live as long as the shortcuts and filters.
 */
#include "app/view_keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

#include "app/document_controller.h"
#include "ui/window.h"

namespace quillet {
namespace {

// Clicks the window's own button, so that a key does exactly what the button does and nothing while
// the button is disabled (or where the window has no such button).
void Press(ui::Window& window, const char* name) {
  // In Qt isVisible is also false while a parent is hidden, so a key does nothing when the whole
  // bar holding its button is hidden.
  auto* button = window.FindControl<QAbstractButton>(QString::fromLatin1(name));
  if (button && button->isEnabled() && button->isVisible()) button->click();
}

QScrollBar* Vertical(QScrollArea* area) { return area ? area->verticalScrollBar() : nullptr; }

// The next or previous page, shown from its top (or its bottom when going back).
void TurnPage(DocumentController& doc, QScrollArea* area, bool forward) {
  // The page number is compared before and after, since the controller may have no page to turn
  // to. Without this, Page Down at the end of the last page would throw the view back to its top.
  const int before = doc.CurrentPage();
  forward ? doc.NextPage() : doc.PreviousPage();
  if (doc.CurrentPage() == before) return;
  if (QScrollBar* bar = Vertical(area)) bar->setValue(forward ? bar->minimum() : bar->maximum());
}

// Scrolls a page taller than the area by one screen; turns the page once its end is in view.
void PageKey(DocumentController& doc, QScrollArea* area, bool forward) {
  QScrollBar* bar = Vertical(area);
  // With a maximum of 600 and a page step of 400, Page Down goes from 0 to 400, then to 600, and
  // the third press turns the page. A page that fits has minimum equal to maximum, so it counts as
  // at its end both ways and turns at once.
  const bool atEnd = !bar || (forward ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum());
  if (atEnd)
    TurnPage(doc, area, forward);
  else
    bar->triggerAction(forward ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
}

bool Answers(const ViewKey& key, bool mainWindow) {
  switch (key.windows) {
    case KeyWindows::kBoth:
      return true;
    case KeyWindows::kMainOnly:
      return mainWindow;
    case KeyWindows::kFileOnly:
      return !mainWindow;
  }
  return false;
}

// Returning false lets the area scroll as usual, true swallows the event. The area is the parent,
// so the filter is deleted with it.
class WheelFilter : public QObject {
 public:
  WheelFilter(DocumentController& doc, QScrollArea* area) : QObject(area), doc_(doc), area_(area) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const int dy = wheel->angleDelta().y();
    // A purely sideways movement has no vertical part and is left to the area.
    if (dy == 0) return false;
    if (wheel->modifiers() & Qt::ControlModifier) {
      // One step for each event, however large its delta is.
      doc_.StepZoom(dy > 0);
      return true;
    }
    QScrollBar* bar = Vertical(area_);
    const bool down = dy < 0;
    // While there is room in the wheel's direction the area scrolls; at 580 of 600 the page moves
    // to 600 first, and the next event turns it.
    if (bar && (down ? bar->value() < bar->maximum() : bar->value() > bar->minimum())) return false;
    TurnPage(doc_, area_, down);
    // Swallowed even if no page was turned; passed on after a turn, the same event would also
    // scroll the new page.
    return true;
  }

 private:
  DocumentController& doc_;
  QScrollArea* area_;
};

// Escape is on only while the window is in full screen: otherwise it stays with whatever else takes it
// (a job's stop).
class FullScreenOnly : public QObject {
 public:
  // Sets the state at once, as the window may already be in full screen. The shortcut is the
  // parent, so the filter goes with it.
  FullScreenOnly(QWidget* window, QShortcut* shortcut) : QObject(shortcut), window_(window), shortcut_(shortcut) {
    shortcut_->setEnabled(window_->isFullScreen());
    window_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Qt sends this event after the state has changed, so isFullScreen gives the new state.
    if (event->type() == QEvent::WindowStateChange) shortcut_->setEnabled(window_->isFullScreen());
    return false;
  }

 private:
  QWidget* window_;
  QShortcut* shortcut_;
};

}  // namespace

const std::vector<ViewKey>& ViewKeys() {
  // Built at the first call and kept, so the returned reference stays valid. Several keys may
  // share an action: Ctrl with the equals key zooms in because plus often needs Shift there.
  static const std::vector<ViewKey> keys = {
      {QKeySequence(Qt::CTRL | Qt::Key_O), KeyAction::kOpen, "打开发票文件", KeyWindows::kMainOnly},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), KeyAction::kCheckFolder, "查验文件夹", KeyWindows::kMainOnly},
      {QKeySequence(Qt::CTRL | Qt::Key_P), KeyAction::kPrint, "打印"},
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), KeyAction::kZoomIn, "放大"},
      {QKeySequence(Qt::CTRL | Qt::Key_Equal), KeyAction::kZoomIn, "放大"},
      {QKeySequence(Qt::Key_Plus), KeyAction::kZoomIn, "放大"},
      {QKeySequence(Qt::CTRL | Qt::Key_Minus), KeyAction::kZoomOut, "缩小"},
      {QKeySequence(Qt::Key_Minus), KeyAction::kZoomOut, "缩小"},
      {QKeySequence(Qt::CTRL | Qt::Key_0), KeyAction::kActualSize, "实际大小"},
      {QKeySequence(Qt::Key_PageUp), KeyAction::kPreviousPage, "上一页"},
      {QKeySequence(Qt::Key_PageDown), KeyAction::kNextPage, "下一页"},
      {QKeySequence(Qt::Key_Home), KeyAction::kFirstPage, "第一页"},
      {QKeySequence(Qt::Key_End), KeyAction::kLastPage, "最后一页"},
      {QKeySequence(Qt::Key_F11), KeyAction::kFullScreen, "全屏"},
      {QKeySequence(Qt::Key_Escape), KeyAction::kLeaveFullScreen, "退出全屏"},
      {QKeySequence(Qt::CTRL | Qt::Key_W), KeyAction::kCloseWindow, "关闭", KeyWindows::kFileOnly},
      {QKeySequence(Qt::CTRL | Qt::Key_Q), KeyAction::kQuit, "退出", KeyWindows::kMainOnly},
  };
  return keys;
}

// The window and document pointers must be set, as they are used untested; the page area may be
// null, and the page keys then turn pages directly.
void RunKeyAction(const DocumentKeysTarget& target, KeyAction action) {
  ui::Window& window = *target.window;
  DocumentController& doc = *target.document;
  switch (action) {
    case KeyAction::kOpen:
      Press(window, "bt_open");
      break;
    case KeyAction::kCheckFolder:
      Press(window, "bt_chayan");
      break;
    case KeyAction::kPrint:
      Press(window, "bt_print");
      break;
    case KeyAction::kZoomIn:
      Press(window, "bt_fangda");
      break;
    case KeyAction::kZoomOut:
      Press(window, "bt_suoxiao");
      break;
    case KeyAction::kActualSize:
      doc.ZoomToStep(doc.InitialStep());
      break;
    case KeyAction::kPreviousPage:
      PageKey(doc, target.pageArea, false);
      break;
    case KeyAction::kNextPage:
      PageKey(doc, target.pageArea, true);
      break;
    case KeyAction::kFirstPage:
      Press(window, "bt_zuiqianye");
      break;
    case KeyAction::kLastPage:
      Press(window, "bt_zuihouye");
      break;
    case KeyAction::kFullScreen:
      window.isFullScreen() ? window.showNormal() : window.showFullScreen();
      break;
    case KeyAction::kLeaveFullScreen:
      // Tested here as well as by FullScreenOnly, because showNormal would also undo a maximized
      // window.
      if (window.isFullScreen()) window.showNormal();
      break;
    case KeyAction::kCloseWindow:
      window.Close();
      break;
    case KeyAction::kQuit:
      // Ends the event loop without sending the windows a close event, so work done on closing
      // cannot be relied on here.
      QCoreApplication::exit(0);
      break;
  }
}

// Call it once for a window: a second set of the same keys would make them ambiguous to Qt, which
// then no longer emits activated for them.
void InstallViewKeys(const DocumentKeysTarget& target) {
  ui::Window* window = target.window;
  for (const ViewKey& key : ViewKeys()) {
    if (!Answers(key, target.mainWindow)) continue;
    auto* shortcut = new QShortcut(key.keys, window);
    const KeyAction action = key.action;
    QObject::connect(shortcut, &QShortcut::activated, window, [target, action] { RunKeyAction(target, action); });
    if (action == KeyAction::kLeaveFullScreen) new FullScreenOnly(window, shortcut);
  }
  // Wheel events reach a scroll area through its viewport, so the filter sits there to see them
  // before the area scrolls.
  if (target.pageArea && target.pageArea->viewport())
    target.pageArea->viewport()->installEventFilter(new WheelFilter(*target.document, target.pageArea));
}

}  // namespace quillet

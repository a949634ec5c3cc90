/*
 * Gives a window without system decoration its moving, resizing, maximising and rounded corners.
 * The event filter passes mouse events to HandleMouse, which maps them to window coordinates and
 * lets HitTest decide whether they move the window, resize it or stay with the control. Size and
 * state changes come back through the same filter to UpdateMask and SyncMaxButtons, so Maximize
 * and Restore touch only state and geometry. Margins and corners are zero until ReadSkinAttributes
 * runs, and up to then every point inside the window counts as client area.
 */
#include "ui/window_frame.h"

#include <QEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace quillet::ui {
namespace {

using Hit = WindowFrame::Hit;

// "a,b,c,d" → up to four ints; missing values stay 0.
std::array<int, 4> ParseInts(const QVariant& value) {
  std::array<int, 4> out{0, 0, 0, 0};
  // Empty parts are dropped, not read as 0: "4,,6" gives 4, 6, 0, 0. A part that is not a number
  // becomes 0, and an unset property gives four zeros.
  const QStringList parts = value.toString().split(',', Qt::SkipEmptyParts);
  for (int i = 0; i < parts.size() && i < 4; ++i) out[size_t(i)] = parts[i].trimmed().toInt();
  return out;
}

Qt::Edges EdgesOf(Hit hit) {
  switch (hit) {
    case Hit::kLeft:
      return Qt::LeftEdge;
    case Hit::kRight:
      return Qt::RightEdge;
    case Hit::kTop:
      return Qt::TopEdge;
    case Hit::kBottom:
      return Qt::BottomEdge;
    case Hit::kTopLeft:
      return Qt::TopEdge | Qt::LeftEdge;
    case Hit::kTopRight:
      return Qt::TopEdge | Qt::RightEdge;
    case Hit::kBottomLeft:
      return Qt::BottomEdge | Qt::LeftEdge;
    case Hit::kBottomRight:
      return Qt::BottomEdge | Qt::RightEdge;
    default:
      return {};
  }
}

Qt::CursorShape CursorOf(Hit hit) {
  switch (hit) {
    case Hit::kLeft:
    case Hit::kRight:
      return Qt::SizeHorCursor;
    case Hit::kTop:
    case Hit::kBottom:
      return Qt::SizeVerCursor;
    case Hit::kTopLeft:
    case Hit::kBottomRight:
      return Qt::SizeFDiagCursor;
    case Hit::kTopRight:
    case Hit::kBottomLeft:
      return Qt::SizeBDiagCursor;
    default:
      return Qt::ArrowCursor;
  }
}

// A rounded rectangle as rows of pixels whose centres lie inside the corner ellipses; the same at all
// four corners, unlike a rasterised polygon.
QRegion RoundedRegion(int w, int h, double rx, double ry) {
  QRegion region;
  int row = 0;
  while (row < h) {
    auto inset_of = [&](int y) {
      // How far the row's centre lies inside the top or bottom corner band, 0 between them. With h
      // 100 and ry 10, row 0 gives 9.5, row 9 gives 0.5, row 10 gives 0 and row 99 gives 9.5
      // again.
      const double dy = y < ry ? ry - (y + 0.5) : (y + 0.5 > h - ry ? (y + 0.5) - (h - ry) : 0.0);
      if (dy <= 0 || ry <= 0) return 0;
      const double t = dy / ry;
      const double half = t >= 1 ? 0 : rx * std::sqrt(1 - t * t);
      // With rx and ry 10, row 0 has t 0.95 and half about 3.12, so the inset is ceil(6.38) = 7:
      // the curve is at 6.88, and pixel 7, centred on 7.5, is the first inside it.
      return std::max(0, int(std::ceil(rx - half - 0.5)));
    };
    const int inset = inset_of(row);
    // Neighbouring rows with the same inset become one rectangle, so the straight middle of the
    // window adds just one to the region.
    int end = row + 1;
    while (end < h && inset_of(end) == inset) ++end;
    if (w - 2 * inset > 0) region += QRect(inset, row, w - 2 * inset, end - row);
    row = end;
  }
  return region;
}

}  // namespace

WindowFrame::WindowFrame(QWidget* window, std::function<bool(const QWidget*)> is_static)
    : QObject(window), window_(window), is_static_(std::move(is_static)) {
  window_->installEventFilter(this);
}

void WindowFrame::ReadSkinAttributes(const QWidget* skin_root) {
  const auto c = ParseInts(skin_root->property("caption"));
  caption_ = QMargins(c[0], c[1], c[2], c[3]);
  const auto s = ParseInts(skin_root->property("sizebox"));
  size_box_ = QMargins(s[0], s[1], s[2], s[3]);
  const auto r = ParseInts(skin_root->property("roundcorner"));
  round_corner_ = QSize(r[0], r[1]);
  // The window may already have its size, so the new corners cannot wait for a Resize event.
  UpdateMask();
}

void WindowFrame::SetMaxButtons(QWidget* max, QWidget* restore) {
  max_button_ = max;
  restore_button_ = restore;
  // Without this the buttons would keep the skin's visibility until the first state change.
  SyncMaxButtons();
}

void WindowFrame::Watch(QWidget* control) {
  control->installEventFilter(this);
  control->setMouseTracking(true);  // resize cursors over the borders
}

Hit WindowFrame::HitTest(QPoint pos) const {
  const int x = pos.x(), y = pos.y(), w = window_->width(), h = window_->height();
  // A maximised window has no resize borders; their strip falls to the caption or the controls.
  if (!IsMaximized()) {
    const bool left = x < size_box_.left();
    const bool right = x >= w - size_box_.right();
    // A corner is where a side strip crosses the top or bottom one. With borders of 4 and a width
    // of 300, (2, 3) is top left, (296, 3) top right and (150, 3) top.
    if (y < size_box_.top()) return left ? Hit::kTopLeft : right ? Hit::kTopRight : Hit::kTop;
    if (y >= h - size_box_.bottom()) return left ? Hit::kBottomLeft : right ? Hit::kBottomRight : Hit::kBottom;
    if (left) return Hit::kLeft;
    if (right) return Hit::kRight;
  }
  const int caption_bottom = caption_.bottom() == -1 ? h : caption_.bottom();
  if (x >= caption_.left() && x < w - caption_.right() && y >= caption_.top() && y < caption_bottom) {
    // A button lying in the caption must stay clickable, so only a static control or bare window
    // counts as caption.
    QWidget* control = window_->childAt(pos);
    if (!control || is_static_(control)) return Hit::kCaption;
  }
  return Hit::kClient;
}

void WindowFrame::Maximize() {
  // Saved only from the unmaximised state; a second Maximize would otherwise overwrite the
  // geometry Restore returns to.
  if (!IsMaximized()) normal_geometry_ = window_->geometry();
  window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  // Without a window manager nothing resizes a maximised window: do it, if it has not happened shortly.
  QTimer::singleShot(150, this, [this] {
    // The window may have been restored within the 150 ms.
    if (!IsMaximized()) return;
    if (QScreen* scr = window_->screen(); scr && window_->geometry() != scr->availableGeometry())
      window_->setGeometry(scr->availableGeometry());
  });
  if (QScreen* scr = window_->screen(); scr && !window_->isVisible()) window_->setGeometry(scr->availableGeometry());
}

void WindowFrame::Restore() {
  // Read before the state changes; afterwards it would be false and the saved geometry would never
  // be applied.
  const bool was_maximized = IsMaximized();
  window_->setWindowState(window_->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  // The rectangle is invalid while Maximize has not saved one, as when the system maximised the
  // window; the geometry is then left alone.
  if (was_maximized && normal_geometry_.isValid()) window_->setGeometry(normal_geometry_);
}

bool WindowFrame::IsMaximized() const { return window_->windowState() & Qt::WindowMaximized; }

bool WindowFrame::HandleMouse(QWidget* widget, QEvent* event) {
  auto* me = static_cast<QMouseEvent*>(event);
  // Events carry the coordinates of the control they go to, while the margins count from the
  // window's edges: (5, 5) in a control placed at (100, 0) becomes (105, 5).
  const QPoint pos = widget == window_ ? me->position().toPoint() : widget->mapTo(window_, me->position().toPoint());
  switch (event->type()) {
    case QEvent::MouseMove: {
      if (dragging_) {
        if (me->buttons() & Qt::LeftButton) window_->move(me->globalPosition().toPoint() - drag_offset_);
        return true;
      }
      // With a button held the move belongs to the control, for example to select text, so the
      // cursor stays as it is.
      if (me->buttons() != Qt::NoButton) return false;
      const Qt::CursorShape shape = CursorOf(HitTest(pos));
      if (shape == Qt::ArrowCursor) {
        if (window_->testAttribute(Qt::WA_SetCursor)) window_->unsetCursor();
      } else {
        window_->setCursor(shape);
      }
      return false;
    }
    case QEvent::MouseButtonPress: {
      if (me->button() != Qt::LeftButton) return false;
      const Hit hit = HitTest(pos);
      if (hit == Hit::kClient) return false;
      QWindow* handle = window_->windowHandle();
      if (hit == Hit::kCaption) {
        if (!handle || !handle->startSystemMove()) {
          dragging_ = true;
          // The pointer's distance from the frame's corner, kept constant while moving: with the
          // frame at (200, 100) and a press at (230, 110) it is (30, 10), and a pointer at (250,
          // 140) puts the window at (220, 130).
          drag_offset_ = me->globalPosition().toPoint() - window_->frameGeometry().topLeft();
        }
        return true;
      }
      // Resizing has no fallback by hand: if the platform refuses, the press goes on to the
      // control.
      return handle && handle->startSystemResize(EdgesOf(hit));
    }
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      dragging_ = false;
      return true;
    case QEvent::MouseButtonDblClick:
      if (me->button() != Qt::LeftButton || HitTest(pos) != Hit::kCaption) return false;
      IsMaximized() ? Restore() : Maximize();
      return true;
    default:
      return false;
  }
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != window_) return false;
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      // True stops the event here, so the control never sees a press that moves or resizes the
      // window.
      return HandleMouse(widget, event);
    case QEvent::Resize:
      if (widget == window_) UpdateMask();
      return false;
    case QEvent::WindowStateChange:
      if (widget == window_) {
        SyncMaxButtons();
        UpdateMask();
      }
      return false;
    default:
      return false;
  }
}

void WindowFrame::UpdateMask() {
  // Square corners need no mask. A minimised window is skipped; the state change on its return
  // calls this again.
  if ((round_corner_.width() == 0 && round_corner_.height() == 0) || window_->isMinimized()) return;
  // Halved because "roundcorner" gives the ellipse's full width and height: "10,10" means radii of
  // 5.
  window_->setMask(
      RoundedRegion(window_->width(), window_->height(), round_corner_.width() / 2.0, round_corner_.height() / 2.0));
}

void WindowFrame::SyncMaxButtons() {
  const bool maximized = IsMaximized();
  if (max_button_) max_button_->setVisible(!maximized);
  if (restore_button_) restore_button_->setVisible(maximized);
}

}  // namespace quillet::ui

/*
 * Covers a window's client area while work runs, centres a box in it and offers a stop button once
 * a callback is set. Show, SetStop and resize events all lead to Layout, which does nothing while
 * the overlay is hidden, so the geometry is worked out afresh on showing. The button and Escape
 * both run the same callback, and only while the overlay is shown.
 */
#include "ui/busy_overlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "ui/window.h"

namespace quillet::ui {
namespace {
constexpr int kBoxWidth = 320;
constexpr int kBoxHeight = 60;
constexpr int kStopWidth = 80;
constexpr int kStopHeight = 28;
constexpr int kStopGap = 12;
}  // namespace

BusyOverlay::BusyOverlay(Window* window) : QObject(window), window_(window) {
  zong_ = window->FindControl(QStringLiteral("message_zong"));
  ver_ = window->FindControl(QStringLiteral("message_ver"));
  progress_ = window->FindControl<QProgressBar>(QStringLiteral("message_progress"));
  text_ = window->FindControl<QLabel>(QStringLiteral("message_text"));
  if (zong_) {
    zong_->hide();
    // The overlay takes its size from its parent, so the parent's resizes are the ones to watch.
    if (zong_->parentWidget()) zong_->parentWidget()->installEventFilter(this);
    stop_button_ = new QPushButton(QStringLiteral("停止"), zong_);
    stop_button_->setObjectName(QStringLiteral("message_stop"));
    stop_button_->hide();
    connect(stop_button_, &QPushButton::clicked, this, [this] {
      if (!shown_ || !stop_) return;
      std::function<void()> stop = stop_;  // the call may take the stop away
      stop();
    });
  }
  window->installEventFilter(this);  // Escape, when nothing inside the window took it
}

void BusyOverlay::SetStop(std::function<void()> stop) {
  stop_ = std::move(stop);
  if (stop_button_) {
    // A button that Stopping disabled for an earlier job must be usable again for this one.
    stop_button_->setEnabled(true);
    stop_button_->setVisible(bool(stop_));
  }
  // Having a stop or not changes the overlay's top edge, so a shown overlay is laid out again.
  Layout();
  if (shown_ && stop_ && stop_button_) stop_button_->setFocus();
}

void BusyOverlay::Stopping() {
  if (stop_button_) stop_button_->setEnabled(false);
}

void BusyOverlay::Show() {
  if (shown_) return;
  // Must be set before Layout, which returns at once while shown_ is false.
  shown_ = true;
  if (zong_) zong_->show();
  Layout();
  if (stop_ && stop_button_) stop_button_->setFocus();
}

// Leaves stop_ in place: the next Show offers the same stop unless SetStop(nullptr) came between.
void BusyOverlay::Hide() {
  if (!shown_) return;
  shown_ = false;
  if (zong_) zong_->hide();
}

void BusyOverlay::Layout() {
  if (!shown_ || !zong_ || !zong_->parentWidget()) return;
  QWidget* parent = zong_->parentWidget();
  const int w = parent->width();
  int top = 0;
  // A job that can be stopped leaves the caption (and its ✕) uncovered; "-1" marks a caption that is the
  // whole window, which cannot be left free.
  const int caption = window_ ? window_->CaptionRect().bottom() : 0;
  // The caption is measured in window coordinates, the overlay in its parent's. A caption ending
  // at 30 over a parent that starts at 10 gives top 20; a parent starting below the caption gives
  // a negative value, clamped to 0.
  if (stop_ && caption > 0) top = std::clamp(caption - parent->mapTo(window_, QPoint(0, 0)).y(), 0, parent->height());
  const int h = parent->height() - top;
  zong_->setGeometry(0, top, w, h);
  zong_->raise();
  // Integer halves, rounded toward zero, centre the box.
  if (ver_) ver_->setGeometry((w - kBoxWidth) / 2, (h - kBoxHeight) / 2, kBoxWidth, kBoxHeight);
  // Placed under the box: with h = 400 the box spans 170 to 230 and the button starts at 230 + 12
  // = 242.
  if (stop_button_)
    stop_button_->setGeometry((w - kStopWidth) / 2, (h + kBoxHeight) / 2 + kStopGap, kStopWidth, kStopHeight);
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) Layout();
  if (watched == window_ && event->type() == QEvent::KeyPress && shown_ && stop_ &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // A copy is run, as for the button, because the callback may call SetStop and replace stop_
    // during the call.
    std::function<void()> stop = stop_;
    stop();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quillet::ui

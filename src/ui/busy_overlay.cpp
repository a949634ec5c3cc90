#include "ui/busy_overlay.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>

#include "ui/window.h"

namespace quillet::ui {
namespace {
constexpr int kBoxWidth = 320;
constexpr int kBoxHeight = 60;
}  // namespace

BusyOverlay::BusyOverlay(Window* window) : QObject(window) {
  zong_ = window->FindControl(QStringLiteral("message_zong"));
  ver_ = window->FindControl(QStringLiteral("message_ver"));
  progress_ = window->FindControl<QProgressBar>(QStringLiteral("message_progress"));
  text_ = window->FindControl<QLabel>(QStringLiteral("message_text"));
  if (zong_) {
    zong_->hide();
    if (zong_->parentWidget()) zong_->parentWidget()->installEventFilter(this);
  }
}

void BusyOverlay::Show() {
  if (shown_) return;
  shown_ = true;
  if (zong_) zong_->show();
  Layout();
}

void BusyOverlay::Hide() {
  if (!shown_) return;
  shown_ = false;
  if (zong_) zong_->hide();
}

void BusyOverlay::Layout() {
  if (!shown_ || !zong_ || !zong_->parentWidget()) return;
  const int w = zong_->parentWidget()->width();
  const int h = zong_->parentWidget()->height();
  zong_->setGeometry(0, 0, w, h);
  zong_->raise();
  // Integer halves, rounded toward zero, centre the box.
  if (ver_) ver_->setGeometry((w - kBoxWidth) / 2, (h - kBoxHeight) / 2, kBoxWidth, kBoxHeight);
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) Layout();
  return QObject::eventFilter(watched, event);
}

}  // namespace quillet::ui

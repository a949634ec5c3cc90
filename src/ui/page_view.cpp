/*
 * Shows one page image in a widget of fixed size, the page plus kMargin on each side, and paints
 * shadow, white ground and image in that order.
 */
#include "ui/page_view.h"

#include <QPainter>

namespace quillet::ui {

PageView::PageView(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
  setObjectName(QStringLiteral("page"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  const QSize page = PageSize();
  setFixedSize(page.width() + 2 * kMargin, page.height() + 2 * kMargin);
}

void PageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect page(QPoint(kMargin, kMargin), PageSize());
  // A shadow of a few widening, fading outlines, a little lower than the page.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // With kMargin 12, i runs from 10 to 1 and alpha from 5 to 14; the overlapping layers darken
  // towards the page. The widest reaches i + 2 = 12 below it, just filling the margin.
  for (int i = kMargin - 2; i > 0; --i) {
    painter.setBrush(QColor(15, 23, 42, 3 + (kMargin - i)));
    painter.drawRoundedRect(QRectF(page.adjusted(-i, -i + 2, i, i + 2)), i, i);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Covers the shadow under the page, so transparent parts of the image show white.
  painter.fillRect(page, Qt::white);
  painter.drawImage(page.topLeft(), image_);
}

}  // namespace quillet::ui

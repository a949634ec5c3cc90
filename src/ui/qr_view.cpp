/*
 * Lays out and paints the symbol: SymbolRect turns the current widget size into a pixel square,
 * and paintEvent derives both the white border and the image position from it.
 */
#include "ui/qr_view.h"

#include <QPainter>
#include <algorithm>

namespace quillet::ui {

QrView::QrView(int modules, QImage image, QWidget* parent)
    : QWidget(parent), modules_(std::max(modules, 1)), image_(std::move(image)) {
  setMinimumSize((modules_ + 2 * kQuietModules) * 2, (modules_ + 2 * kQuietModules) * 2);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QRect QrView::SymbolRect() const {
  const int side = std::min(width(), height());
  // Rounds down: 25 modules in a 300 by 200 widget give 200 / 29 = 6 pixels each, a 150 pixel
  // symbol at (75, 25). The minimum of 1 keeps the symbol from vanishing.
  const int perModule = std::max(1, side / (modules_ + 2 * kQuietModules));
  const int symbol = perModule * modules_;
  return QRect((width() - symbol) / 2, (height() - symbol) / 2, symbol, symbol);
}

void QrView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect symbol = SymbolRect();
  const int quiet = symbol.width() / modules_ * kQuietModules;
  painter.fillRect(symbol.adjusted(-quiet, -quiet, quiet, quiet), Qt::white);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(symbol, image_);
}

}  // namespace quillet::ui

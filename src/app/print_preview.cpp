/*
 * Draws one sheet of paper with its page and printable area, fitted to the control. Show() stores
 * what to draw and asks for a repaint; paintEvent() works out the scale anew each time, so a
 * resize needs no new call to Show().
 */
#include "app/print_preview.h"

#include <QPainter>
#include <algorithm>

namespace quillet {
namespace {

constexpr int kMargin = 12;  // room for the sheet's shadow

QRectF ToRect(const PrintRect& r) { return QRectF(r.x, r.y, r.width, r.height); }

}  // namespace

PrintPreview::PrintPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("print_preview"));
  setMinimumSize(240, 300);
  setAccessibleName(QStringLiteral("打印预览"));
}

void PrintPreview::Show(const QSizeF& paper, const PrintRect& printable, const QImage& page,
                        const PagePlacement& place) {
  paper_ = paper;
  printable_ = printable;
  page_ = page;
  place_ = place;
  update();
}

void PrintPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0xe9, 0xec, 0xef));
  if (paper_.isEmpty()) return;
  // The tighter direction decides: paper of 800 x 1100 in a control of 424 x 624 gives min(400 /
  // 800, 600 / 1100) = 0.5.
  const double scale =
      std::min((width() - 2.0 * kMargin) / paper_.width(), (height() - 2.0 * kMargin) / paper_.height());
  if (scale <= 0) return;
  const QSizeF sheet = paper_ * scale;
  const QPointF origin((width() - sheet.width()) / 2, (height() - sheet.height()) / 2);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(QRectF(origin + QPointF(3, 3), sheet), QColor(0, 0, 0, 40));
  painter.fillRect(QRectF(origin, sheet), Qt::white);

  // From here on coordinates are paper pixels, so the placement and the printable area are drawn
  // with their own numbers. The shadow and the sheet above are in control pixels and must come
  // before this.
  painter.translate(origin);
  painter.scale(scale, scale);
  if (!page_.isNull()) painter.drawImage(ToRect(place_.target), page_, ToRect(place_.source));
  QPen dashed(QColor(0x99, 0xa3, 0xad));
  dashed.setStyle(Qt::DashLine);
  // A cosmetic pen keeps its width whatever the painter's scale, so the dashes stay visible on a
  // small sheet.
  dashed.setCosmetic(true);
  painter.setPen(dashed);
  painter.setBrush(Qt::NoBrush);
  if (!printable_.Empty()) painter.drawRect(ToRect(printable_));
}

}  // namespace quillet

/*
 * Draws one row of the history list from the text and current flag its model supplies and the
 * state bits the view passes in. The layers go down in a fixed order: ground, focus frame, icon,
 * then text. Size hints take a constant height and look at no row data.
 */
#include "app/history_delegate.h"

#include <QPainter>

#include "app/history_model.h"
#include "ui/skin.h"

namespace quillet {
namespace {

const QColor kHotGround(0xe6, 0xee, 0xfc);
const QColor kShownGround(0xdb, 0xe7, 0xfe);
const QColor kFocusFrame(0x25, 0x63, 0xeb);
const QColor kQuietText(0x89, 0x89, 0x89);

}  // namespace

HistoryDelegate::HistoryDelegate(QObject* parent)
    : QStyledItemDelegate(parent), icon_(ui::SkinPath(QStringLiteral("main/lb.png"))) {}

QSize HistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width() > 0 ? option.rect.width() : 1, kRowHeight);
}

void HistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool shown = index.data(HistoryModel::kCurrentRole).toBool();
  const bool hot = option.state & QStyle::State_MouseOver;
  // The frame needs an active window as well as the focus.
  const bool focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active);
  const QRect box = option.rect.adjusted(1, 1, -1, -1);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (shown || hot) {
    painter->setPen(Qt::NoPen);
    // The current entry keeps its own ground even under the mouse.
    painter->setBrush(shown ? kShownGround : kHotGround);
    painter->drawRoundedRect(box, 4, 4);
  }
  if (focused) {
    painter->setPen(kFocusFrame);
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen straddles its path, so the half-pixel inset lets the antialiased line fill
    // whole pixels instead of blurring over two.
    painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
  const int iconTop = box.top() + (box.height() - kIconSize) / 2;
  icon_.paint(painter, QRect(box.left() + 2, iconTop, kIconSize, kIconSize));
  QFont font = option.font;
  // Set before the text is measured: bold runs wider, and eliding by the plain font could let the
  // name overflow its box.
  font.setBold(shown);
  painter->setFont(font);
  painter->setPen(shown || hot || focused ? QColor(Qt::black) : kQuietText);
  // The icon ends 26 pixels into the box and the text starts at 32, a gap of 6.
  const QRect textBox = box.adjusted(kIconSize + 8, 0, -5, 0);
  const QString text =
      QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, textBox.width());
  painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text);
  painter->restore();
}

}  // namespace quillet

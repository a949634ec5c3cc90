#pragma once
// How an entry of the history list looks: the file icon, the name cut in its middle when it is long
// (the full path is the tool tip), grey text turning black under the mouse, the entry on display bold
// on a blue ground, and a frame round the keyboard's entry while the list has the focus. Every row has
// one height, so the view never measures rows it does not show.
#include <QIcon>
#include <QStyledItemDelegate>

namespace quillet {

class HistoryDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 30;
  static constexpr int kIconSize = 24;

  explicit HistoryDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QIcon icon_;
};

}  // namespace quillet

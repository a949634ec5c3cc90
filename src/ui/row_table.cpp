/*
 * Keeps the rows' check marks in RowModel and lets the header's box follow them. ResetRows gives
 * the model a row count and a text function, which the view's cells then reach through data. A
 * tick set in a cell or by code ends in RowModel::SetChecked, whose dataChanged signal brings
 * SyncHeader to recompute the box. A click on the header runs the other way: HeaderClicked sets
 * the rows from the box, then tells the window. Without the named view only the model exists, and
 * the row methods still work on it.
 */
#include "ui/row_table.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTableView>

#include "ui/notification.h"
#include "ui/window.h"

namespace quillet::ui {

// Rows as texts from the typed list, with an optional check column 0.
class RowModel : public QAbstractTableModel {
 public:
  RowModel(QStringList headers, bool checks, QObject* parent)
      : QAbstractTableModel(parent), headers_(std::move(headers)), checks_(checks) {}

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(headers_.size()) + (checks_ ? 1 : 0);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // count_ is 0 until the first Reset, so this range check also keeps the still empty text_ from
    // being called.
    if (!index.isValid() || index.row() >= count_) return {};
    if (checks_ && index.column() == 0) {
      if (role == Qt::CheckStateRole) return checked_[size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
      return {};
    }
    // The check column has no typed counterpart: with check boxes on, view column 3 asks text_ for
    // column 2.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
      return text_(index.row(), index.column() - (checks_ ? 1 : 0));
    return {};
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!checks_ || index.column() != 0 || role != Qt::CheckStateRole || index.row() >= count_) return false;
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Lets the item delegate toggle the cell through setData, which works although the view's edit
    // triggers are off.
    if (checks_ && index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const int column = section - (checks_ ? 1 : 0);
    return column >= 0 && column < headers_.size() ? QVariant(headers_[column]) : QVariant();
  }

  void Reset(int count, std::function<QString(int, int)> text) {
    // Count, text function and marks change inside one reset, so no view sees the new count with
    // the old marks.
    beginResetModel();
    count_ = count;
    text_ = std::move(text);
    checked_.assign(size_t(count), false);
    endResetModel();
  }
  bool IsChecked(int row) const { return row >= 0 && row < count_ && checked_[size_t(row)]; }
  void SetChecked(int row, bool checked) {
    if (row < 0 || row >= count_ || checked_[size_t(row)] == checked) return;
    checked_[size_t(row)] = checked;
    emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
  }
  bool checks() const { return checks_; }

 private:
  QStringList headers_;
  bool checks_;
  int count_ = 0;
  std::function<QString(int, int)> text_;
  std::vector<bool> checked_;
};

// A horizontal header that draws a check box in section 0 and reports clicks on it.
class CheckHeader : public QHeaderView {
 public:
  CheckHeader(std::function<void()> clicked, QWidget* parent)
      : QHeaderView(Qt::Horizontal, parent), clicked_(std::move(clicked)) {
    setSectionsClickable(true);
  }
  // Does not call clicked_, so SyncHeader can set the box without starting HeaderClicked again.
  void SetChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    viewport()->update();
  }
  bool checked() const { return checked_; }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != 0) return;
    QStyleOptionButton box;
    const QSize size = style()->sizeFromContents(QStyle::CT_CheckBox, &box, QSize(), this);
    box.rect = QRect(rect.center().x() - size.width() / 2 + 1, rect.center().y() - size.height() / 2, size.width(),
                     size.height());
    box.state = QStyle::State_Enabled | (checked_ ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && logicalIndexAt(event->position().toPoint()) == 0) {
      // The box flips before clicked_ runs because HeaderClicked reads the new state from it.
      // Returning afterwards keeps the press from the base class.
      checked_ = !checked_;
      viewport()->update();
      clicked_();
      return;
    }
    QHeaderView::mousePressEvent(event);
  }

 private:
  std::function<void()> clicked_;
  bool checked_ = false;
};

RowTableBase::RowTableBase(Window* window, const QString& name, const QStringList& headers, CheckBoxes checks)
    : QObject(window), window_(window) {
  view_ = window->FindControl<QTableView>(name);
  model_ = new RowModel(headers, checks == CheckBoxes::kOn, this);
  if (!view_) return;
  if (checks == CheckBoxes::kOn) {
    header_ = new CheckHeader([this] { HeaderClicked(); }, view_);
    view_->setHorizontalHeader(header_);
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { SyncHeader(); });
  }
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->verticalHeader()->hide();
  // Section 0 exists only after setModel has given the header its columns, so its fixed width is
  // set here and not where the header is made.
  if (header_) {
    header_->setSectionResizeMode(0, QHeaderView::Fixed);
    header_->resizeSection(0, 28);
  }
  view_->horizontalHeader()->setStretchLastSection(true);
  window->BindControls(view_);
  window->WatchSelection(view_);  // the model is this one for good: SetRows only resets it
}

RowTableBase::~RowTableBase() = default;

int RowTableBase::RowCount() const { return model_->rowCount({}); }

int RowTableBase::CurrentRow() const {
  if (!view_) return -1;
  const QModelIndex current = view_->currentIndex();
  return current.isValid() ? current.row() : -1;
}

bool RowTableBase::IsChecked(int row) const { return model_->IsChecked(row); }

void RowTableBase::SetChecked(int row, bool checked) { model_->SetChecked(row, checked); }

// Unlike HeaderClicked, sends no notification to the window.
void RowTableBase::SetAllChecked(bool checked) {
  for (int row = 0; row < RowCount(); ++row) model_->SetChecked(row, checked);
  SyncHeader();
}

std::vector<int> RowTableBase::CheckedIndexes() const {
  std::vector<int> out;
  for (int row = 0; row < RowCount(); ++row) {
    if (model_->IsChecked(row)) out.push_back(row);
  }
  return out;
}

bool RowTableBase::HeaderChecked() const { return header_ && header_->checked(); }

void RowTableBase::ResetRows(int count, std::function<QString(int, int)> text) {
  model_->Reset(count, std::move(text));
  // Reset cleared the marks without a dataChanged, so the box is cleared by hand.
  if (header_) header_->SetChecked(false);
}

void RowTableBase::HeaderClicked() {
  // Copied first, because each changed row makes SyncHeader rewrite the box. With three unchecked
  // rows and the box just ticked, the first row leaves 1 of 3 checked and clears the box; reading
  // it again would leave the rest unchecked.
  const bool checked = header_->checked();
  for (int row = 0; row < RowCount(); ++row) model_->SetChecked(row, checked);
  // Needed when there are no rows: nothing emitted dataChanged, and the box the user just ticked
  // must go off again.
  SyncHeader();
  window_->Emit(QString::fromLatin1(kNotifyListHeadItemChecked), view_, 0);
}

void RowTableBase::SyncHeader() {
  if (!header_) return;
  const int rows = RowCount();
  header_->SetChecked(rows > 0 && int(CheckedIndexes().size()) == rows);
}

}  // namespace quillet::ui

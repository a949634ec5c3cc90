/*
 * Keeps the history rows in a vector, with a hash from path to row number and the path of the
 * current entry beside it. Append fills vector and hash together; SetCurrent uses the hash to find
 * the two rows whose look changes. Rows are only ever added at the end, so the stored numbers stay
 * valid.
 */
#include "app/history_model.h"

#include <QFont>

namespace quillet {

HistoryModel::HistoryModel(QObject* parent) : QAbstractListModel(parent) {}

int HistoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= rows_.size()) return {};
  const Row& row = rows_[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return row.text;
    case Qt::ToolTipRole:
    case kPathRole:
      return row.path;
    case kNameRole:
      return row.name;
    case kCurrentRole:
      return row.path == current_;
    case Qt::FontRole:
      if (row.path == current_) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    default:
      return {};
  }
}

void HistoryModel::Append(const std::vector<HistoryEntry>& entries) {
  // An empty insertion would give Qt a last row before its first.
  if (entries.empty()) return;
  const int first = int(rows_.size());
  // Both ends are inclusive: 2 entries added to 3 rows announce rows 3 to 4.
  beginInsertRows(QModelIndex(), first, first + int(entries.size()) - 1);
  rows_.reserve(rows_.size() + entries.size());
  for (const HistoryEntry& e : entries) {
    Row row{QString::fromStdString(e.name), QString::fromStdString(e.text), QString::fromStdString(e.path)};
    // The history lists a path once; should it come again, the first row keeps it.
    if (!rowOfPath_.contains(row.path)) rowOfPath_.insert(row.path, int(rows_.size()));
    // Must follow the hash insert, which takes the size before this push as the row's number.
    rows_.push_back(std::move(row));
  }
  endInsertRows();
}

int HistoryModel::RowOf(const QString& path) const { return rowOfPath_.value(path, -1); }

void HistoryModel::SetCurrent(const QString& path) {
  if (path == current_) return;
  // Looked up before current_ is overwritten; both signals go out afterwards, so a view that reads
  // back gets the new state.
  const int before = RowOf(current_);
  current_ = path;
  RowChanged(before);
  RowChanged(RowOf(current_));
}

void HistoryModel::RowChanged(int row) {
  // RowOf gives -1 for an unlisted path, which has nothing to repaint.
  if (row < 0) return;
  const QModelIndex at = index(row);
  emit dataChanged(at, at, {Qt::FontRole, kCurrentRole});
}

}  // namespace quillet

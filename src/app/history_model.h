#pragma once
// The files of the main window's history list as a Qt model: one row per HistoryEntry, in the order
// they were listed, the entry of the document on display marked. A list view over it draws only the
// rows in sight, so a history of a hundred thousand files costs memory, not time.
#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <vector>

#include "library/history_list.h"

namespace quillet {

class HistoryModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    kNameRole = Qt::UserRole + 1,  // "file_N"
    kPathRole,                     // the full path (also the tool tip)
    kCurrentRole,                  // true for the entry of the document on display
  };

  explicit HistoryModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Appends the entries in order, as one insertion.
  void Append(const std::vector<HistoryEntry>& entries);
  // The row of `path` (exact text), -1 when it is not listed.
  int RowOf(const QString& path) const;
  // Marks the entry of `path` as the one on display and unmarks the one before; a path not listed
  // marks none (it is remembered, so that the entry is marked once it is listed).
  void SetCurrent(const QString& path);
  int CurrentRow() const { return RowOf(current_); }

 private:
  struct Row {
    QString name;
    QString text;
    QString path;
  };
  void RowChanged(int row);

  std::vector<Row> rows_;
  QHash<QString, int> rowOfPath_;
  QString current_;
};

}  // namespace quillet

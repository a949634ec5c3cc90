#pragma once
// Column widths of a list that the user set, kept while the program runs under a key (one per kind of
// list): a page that replaces the rows, or the window opened again, shows the columns as the user left
// them. Until the user sizes a column, columns fit their contents, and none grows past `widest` pixels:
// longer texts (file paths) are elided in the middle.
#include <QString>

class QTableView;

namespace quillet {

// Makes the view's columns user-sized and keeps what the user sets under `key`.
void KeepColumnWidths(QTableView* view, const QString& key, int widest);
// After the rows changed: the kept widths, or widths that fit the contents.
void RestoreColumnWidths(QTableView* view, const QString& key);
// Call around a change of rows: the header's resets are no user's sizing.
class RowsChanging {
 public:
  explicit RowsChanging(QTableView* view);
  ~RowsChanging();
  RowsChanging(const RowsChanging&) = delete;
  RowsChanging& operator=(const RowsChanging&) = delete;

 private:
  QTableView* view_;
};

}  // namespace quillet

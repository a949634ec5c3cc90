#pragma once
// A list window's table: rows from a typed list over Qt's model/view, shown in a QTableView of the skin.
//
//   struct Record { int64_t id; std::string fpdm; double amount; };
//   table_ = new ui::RowTable<Record>(this, "tb_records", {
//       {"发票代码", [](const Record& r) { return QString::fromStdString(r.fpdm); }},
//       {"金额", [](const Record& r) { return QString::number(r.amount, 'f', 2); }}},
//       ui::CheckBoxes::kOn);
//   table_->SetRows(std::move(page.records));        // a new page: checks cleared, one model throughout
//   for (const Record& r : table_->CheckedRows()) ...
//
// Notifications reach the window as its other controls' do (Notify or On(...)), with the table as sender:
// "itemselect" (index = the new current row; also after SetRows), "itemactivate" (double click or Enter)
// and "listheaditemchecked" (index 0), sent after a click on the header's check box has checked or cleared
// every row. With check boxes, column 0 holds them and the typed columns follow. UI thread only.
#include <QObject>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QTableView;

namespace quillet::ui {

class Window;
class RowModel;
class CheckHeader;

enum class CheckBoxes { kOff, kOn };

class RowTableBase : public QObject {
  Q_OBJECT

 public:
  // Binds the QTableView named `name` of `window` (nothing is shown when the skin lacks it).
  RowTableBase(Window* window, const QString& name, const QStringList& headers, CheckBoxes checks);
  ~RowTableBase() override;

  QTableView* view() const { return view_; }
  int RowCount() const;
  // The current row, -1 when none.
  int CurrentRow() const;
  bool IsChecked(int row) const;
  void SetChecked(int row, bool checked);
  void SetAllChecked(bool checked);
  // Indexes of the checked rows, in order.
  std::vector<int> CheckedIndexes() const;
  // The header's check box, as the user left it or as the rows make it (checked when every row is).
  bool HeaderChecked() const;

 protected:
  // Replaces every row; `text(row, column)` gives a typed column's text.
  void ResetRows(int count, std::function<QString(int, int)> text);

 private:
  void HeaderClicked();
  void SyncHeader();

  Window* window_;
  QTableView* view_ = nullptr;
  RowModel* model_ = nullptr;
  CheckHeader* header_ = nullptr;
};

template <typename T>
class RowTable : public RowTableBase {
 public:
  using Column = std::pair<QString, std::function<QString(const T&)>>;

  RowTable(Window* window, const QString& name, std::vector<Column> columns, CheckBoxes checks = CheckBoxes::kOff)
      : RowTableBase(window, name, Headers(columns), checks), columns_(std::move(columns)) {}

  void SetRows(std::vector<T> rows) {
    rows_ = std::move(rows);
    ResetRows(int(rows_.size()),
              [this](int row, int column) { return columns_[size_t(column)].second(rows_[size_t(row)]); });
  }
  const std::vector<T>& Rows() const { return rows_; }
  // Null when `row` is out of range.
  const T* Row(int row) const { return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr; }
  const T* Current() const { return Row(CurrentRow()); }
  std::vector<T> CheckedRows() const {
    std::vector<T> out;
    for (int i : CheckedIndexes()) out.push_back(rows_[size_t(i)]);
    return out;
  }

 private:
  static QStringList Headers(const std::vector<Column>& columns) {
    QStringList out;
    for (const Column& c : columns) out << c.first;
    return out;
  }
  std::vector<Column> columns_;
  std::vector<T> rows_;
};

}  // namespace quillet::ui

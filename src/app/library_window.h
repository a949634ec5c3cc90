#pragma once
// The library list both library windows share (skin "extract.ui"): the library's files page by page,
// 50 to a page, filtered by the date they were added, their extraction state and type, and by the
// extracted invoice's number, seller or amount; each file's state in words and its invoice data; copies
// of one invoice marked. A row opens in the invoice file window; "bt_export" writes every listed file
// (all pages) to XLSX or CSV. The store is read on the UI thread: one page is one short query.
#include <QString>
#include <string>
#include <vector>

#include "library/invoice_index.h"
#include "ui/window.h"

class QComboBox;
class QLineEdit;

namespace quillet {

namespace ui {
class DateField;
class Pager;
template <typename T>
class RowTable;
}  // namespace ui

// One listed row: its position in the whole list (from 1, page 2 going on from 51) and the file.
struct LibraryRow {
  int position = 0;
  LibraryEntry entry;
};

class LibraryWindow : public ui::Window {
  Q_OBJECT

 public:
  static constexpr int kPageSize = 50;
  static constexpr const char* kNoneSelected = "请选择一条发票信息！";

  // `withChecks`: a check box per row (the extraction window ticks files).
  LibraryWindow(bool withChecks, QWidget* owner);

  // The search the controls describe, for `page`.
  LibrarySearch Search(int page) const;
  // Reads `page` again from the store and shows it.
  void Load(int page);
  int page() const;
  int pageCount() const;
  ui::RowTable<LibraryRow>& Table() { return *table_; }
  // Opens the current row's file (a warning when none is current). A file that is gone is named, and the
  // user may remove its row from the library.
  void OpenCurrent();
  // Writes every file the filter lists, all pages, to `path` (".xlsx": a workbook, else CSV); the
  // error text when it failed, else empty.
  std::string ExportTo(const std::string& path) const;

  // Where the export's save dialog starts: "发票信息.xlsx" in the folder of the last export, else in the
  // user's Documents folder (never the program's working folder).
  static QString ExportStartPath();

  // The state of a file in words.
  static QString StateText(const LibraryEntry& entry);
  // The file's signature verdict as the list shows it: 有效, 已修改, 无签名, 无法解析; empty when unchecked.
  static QString SignatureText(const LibraryEntry& entry);

 protected:
  void OnCreate() override;
  // The load state the state box asks for: -1 for any.
  virtual int LoadStateFilter(const QString& choice) const = 0;

 private:
  void ChooseExportFile();

  bool withChecks_;
  ui::RowTable<LibraryRow>* table_ = nullptr;
  ui::Pager* pager_ = nullptr;
  ui::DateField* start_ = nullptr;
  ui::DateField* end_ = nullptr;
  QComboBox* state_ = nullptr;
  QComboBox* type_ = nullptr;
  QLineEdit* number_ = nullptr;
  QLineEdit* seller_ = nullptr;
  QLineEdit* amount_ = nullptr;
};

}  // namespace quillet

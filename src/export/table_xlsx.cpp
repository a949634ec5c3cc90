// The XLSX side of table_export.h; libxlsxwriter stays inside this file.
#include <xlsxwriter.h>

#include <algorithm>
#include <map>

#include "export/staged_file.h"
#include "export/table_export.h"

namespace quillet {
namespace {

// Sheet limits of the format.
constexpr size_t kMaxRows = 1048576;
constexpr size_t kMaxColumns = 16384;
constexpr double kMaxColumnWidth = 60;

// Width in the sheet's character units: a CJK character takes two.
double DisplayWidth(const std::string& utf8) {
  // Counted from lead bytes, so continuation bytes (0x80 to 0xBF) add nothing: "金额01" gives 2 + 2
  // + 1 + 1 = 6.
  double width = 0;
  for (unsigned char c : utf8) {
    if (c < 0x80)
      width += 1;
    else if (c >= 0xE0)
      width += 2;  // a three- or four-byte sequence starts here
  }
  return width;
}

// 2 gives "0.00", and 0 gives "0" without a dangling point. The count must not be negative, as the
// cast would make it a huge length; number_format returns before calling this in that case.
std::string DecimalsFormat(int decimals) { return decimals == 0 ? "0" : "0." + std::string(size_t(decimals), '0'); }

// libxlsxwriter writes texts into XML as they are; characters XML forbids would make the file unreadable.
std::string XmlSafe(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Where char is signed, the bytes of a Chinese character are negative and would pass the test
    // for control characters.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
  }
  return out;
}

// Owns the libxlsxwriter workbook. workbook_close both writes the file and frees the workbook, so
// it has to run exactly once, through Close or the destructor.
class Workbook {
 public:
  explicit Workbook(const std::string& path) : book_(workbook_new(path.c_str())) {}
  ~Workbook() {
    if (book_) workbook_close(book_);  // only on a failure path: the file is removed afterwards
  }
  lxw_workbook* get() const { return book_; }
  lxw_error Close() {
    lxw_workbook* book = book_;
    // Cleared first so the destructor does not close the freed workbook again.
    book_ = nullptr;
    return workbook_close(book);
  }

 private:
  lxw_workbook* book_;
};

bool Fail(std::string* error, const std::string& path, const std::string& why) {
  if (error) *error = "无法写入 " + path + ": " + why;
  return false;
}

}  // namespace

bool WriteXlsx(const std::string& path, const Table& table, std::string* error, const std::string& sheet) {
  // The extra 1 is the header row, which leaves room for 1048575 rows of data.
  if (table.rows.size() + 1 > kMaxRows) return Fail(error, path, "行数超过 XLSX 的上限");
  size_t columns = table.header.size();
  // A row may be longer than the header. Taking the longest keeps every widths[c] below in range.
  for (const std::vector<Cell>& row : table.rows) columns = std::max(columns, row.size());
  if (columns > kMaxColumns) return Fail(error, path, "列数超过 XLSX 的上限");

  StagedFile staged;
  if (!staged.Create(path, error)) return false;
  // Declared after `staged` so that it is destroyed first: on a failure the workbook writes its
  // file on closing, and only then is that file removed. The other order would leave it behind.
  Workbook book(staged.path());
  if (!book.get()) return Fail(error, path, "无法创建工作簿");
  if (lxw_error e = workbook_validate_sheet_name(book.get(), sheet.c_str()))
    return Fail(error, path, std::string("无效的工作表名称: ") + lxw_strerror(e));
  lxw_worksheet* ws = workbook_add_worksheet(book.get(), sheet.c_str());
  if (!ws) return Fail(error, path, "无法创建工作表");

  lxw_format* bold = workbook_add_format(book.get());
  format_set_bold(bold);
  std::map<int, lxw_format*> number_formats;
  auto number_format = [&](int decimals) -> lxw_format* {
    if (decimals < 0) return nullptr;
    // One format is made per number of decimals and then shared, so a thousand amounts with 2
    // decimals add a single format to the workbook.
    auto [it, added] = number_formats.emplace(decimals, nullptr);
    if (added) {
      it->second = workbook_add_format(book.get());
      format_set_num_format(it->second, DecimalsFormat(decimals).c_str());
    }
    return it->second;
  };

  lxw_format* day_format = workbook_add_format(book.get());
  format_set_num_format(day_format, "yyyy-mm-dd");
  lxw_format* time_format = workbook_add_format(book.get());
  format_set_num_format(time_format, "yyyy-mm-dd hh:mm:ss");

  std::vector<double> widths(columns, 0);
  auto write_text = [&](lxw_row_t r, size_t c, const std::string& text, lxw_format* format) {
    widths[c] = std::max(widths[c], DisplayWidth(text));
    if (text.empty()) return LXW_NO_ERROR;  // an empty cell stays blank
    return worksheet_write_string(ws, r, lxw_col_t(c), XmlSafe(text).c_str(), format);
  };
  for (size_t c = 0; c < table.header.size(); ++c) {
    if (lxw_error e = write_text(0, c, table.header[c], bold)) return Fail(error, path, lxw_strerror(e));
  }
  for (size_t r = 0; r < table.rows.size(); ++r) {
    // Sheet rows count from 0 and the header holds row 0, so the first data row goes to row 1.
    const lxw_row_t row = lxw_row_t(r + 1);
    for (size_t c = 0; c < table.rows[r].size(); ++c) {
      const Cell& cell = table.rows[r][c];
      lxw_error e = LXW_NO_ERROR;
      if (cell.IsNumber()) {
        // The number's text is plain ASCII, so its byte count is its width.
        widths[c] = std::max(widths[c], double(cell.NumberText().size()));
        e = worksheet_write_number(ws, row, lxw_col_t(c), cell.Value(), number_format(cell.Decimals()));
      } else if (cell.IsDate()) {
        const Cell::DateTime& t = cell.When();
        lxw_datetime when = {t.year, t.month, t.day, t.hour, t.minute, double(t.second)};
        widths[c] = std::max(widths[c], DisplayWidth(cell.Text()));
        e = worksheet_write_datetime(ws, row, lxw_col_t(c), &when, t.hasTime ? time_format : day_format);
      } else {
        e = write_text(row, c, cell.Text(), nullptr);
      }
      // Counts data rows from 1, without the header.
      if (e) return Fail(error, path, "第" + std::to_string(r + 1) + "行: " + lxw_strerror(e));
    }
  }
  // Two units of margin, then the cap: a longest text of 10 gives 12, one of 70 gives 60.
  for (size_t c = 0; c < columns; ++c)
    worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(widths[c] + 2, kMaxColumnWidth), nullptr);
  worksheet_freeze_panes(ws, 1, 0);

  // The library assembles the file only on closing, so a full disk is reported here, and Commit
  // has to wait for it.
  if (lxw_error e = book.Close()) return Fail(error, path, lxw_strerror(e));
  return staged.Commit(error);
}

}  // namespace quillet

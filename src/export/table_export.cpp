/*
 * Turns table cells into CSV lines and chooses between CSV and XLSX by file name. The Cell
 * factories only mark a text or value as number, date or code, and the writers decide by those
 * marks how each cell is written. WriteCsv builds one line at a time, writes it to a staged file,
 * and commits that file only once it has closed without error.
 */
#include "export/table_export.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "export/staged_file.h"

namespace quillet {
namespace {

// Decimals beyond this add nothing a double holds.
constexpr int kMaxDecimals = 15;

bool LooksLikeFormula(const std::string& text) {
  if (text.empty()) return false;
  switch (text[0]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return false;
  }
}

std::string CsvField(const std::string& raw) {
  // The apostrophe is added before quoting so that it ends up inside the quotes: =A,B becomes
  // "'=A,B".
  const std::string text = LooksLikeFormula(raw) ? "'" + raw : raw;
  // A space at either end also forces quotes. The empty test comes first because front() and
  // back() need at least one character.
  if (text.find_first_of(",\"\r\n") == std::string::npos &&
      (text.empty() || (text.front() != ' ' && text.back() != ' ')))
    return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Only letters and digits: nothing between the quotes of ="…" can end the text or mean anything else.
bool PlainCode(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

std::string CsvCell(const Cell& cell) {
  // Numbers bypass CsvField, which would take the minus of -5 for a formula and write '-5.
  if (cell.IsNumber()) return cell.NumberText();
  if (cell.IsCode() && PlainCode(cell.Text())) return "\"=\"\"" + cell.Text() + "\"\"\"";
  return CsvField(cell.Text());
}

// `count` digits at `at` as a number within [low, high]; -1 otherwise.
int Digits(const std::string& text, size_t at, size_t count, int low, int high) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value >= low && value <= high ? value : -1;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::optional<Cell::DateTime> ParseDateTime(const std::string& text) {
  // These two lengths also make every fixed position read below valid.
  if (text.size() != 10 && text.size() != 19) return std::nullopt;
  if (text[4] != '-' || text[7] != '-') return std::nullopt;
  Cell::DateTime t;
  // Workbooks count days from 1900.
  t.year = Digits(text, 0, 4, 1900, 9999);
  t.month = Digits(text, 5, 2, 1, 12);
  t.day = Digits(text, 8, 2, 1, 31);
  // Must come before the day table is used, where a month of -1 would index outside it.
  if (t.year < 0 || t.month < 0 || t.day < 0) return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024-02-29 passes because 2024 is a leap year; 1900-02-29 is refused, since 1900 divides by
  // 100 but not by 400.
  if (t.day > kDays[t.month - 1] + (t.month == 2 && LeapYear(t.year) ? 1 : 0)) return std::nullopt;
  if (text.size() == 19) {
    if (text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
    t.hour = Digits(text, 11, 2, 0, 23);
    t.minute = Digits(text, 14, 2, 0, 59);
    t.second = Digits(text, 17, 2, 0, 59);
    if (t.hour < 0 || t.minute < 0 || t.second < 0) return std::nullopt;
    t.hasTime = true;
  }
  return t;
}

}  // namespace

Cell Cell::Date(std::string text) {
  Cell cell(std::move(text));
  // When parsing fails, date_ keeps year 0, so IsDate() is false and the cell remains plain text.
  // The original text is kept either way.
  if (std::optional<DateTime> when = ParseDateTime(cell.text_)) cell.date_ = *when;
  return cell;
}

Cell Cell::Code(std::string text) {
  Cell cell(std::move(text));
  cell.code_ = true;
  return cell;
}

Cell Cell::Number(double value, int decimals) {
  Cell cell;
  cell.number_ = true;
  cell.value_ = value;
  // Only the upper end is limited; a negative count passes through and selects the shortest form
  // in NumberText.
  cell.decimals_ = decimals > kMaxDecimals ? kMaxDecimals : decimals;
  return cell;
}

std::string Cell::NumberText() const {
  char buffer[64];
  // 1234.5 with 2 decimals gives "1234.50"; with -1 it gives "1234.5", the shortest text that
  // reads back as the same double.
  std::to_chars_result r =
      decimals_ >= 0 ? std::to_chars(buffer, buffer + sizeof buffer, value_, std::chars_format::fixed, decimals_)
                     : std::to_chars(buffer, buffer + sizeof buffer, value_);
  if (r.ec != std::errc()) return {};  // only a value far beyond any amount gets here
  return std::string(buffer, r.ptr);
}

TableFormat TableFormatOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A dot followed by a slash belongs to a folder: "/data.d/list" has no extension and becomes
  // CSV.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return TableFormat::kCsv;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "xlsx" ? TableFormat::kXlsx : TableFormat::kCsv;
}

bool WriteCsv(const std::string& path, const Table& table, std::string* error) {
  StagedFile staged;
  if (!staged.Create(path, error)) return false;
  FILE* file = std::fopen(staged.path().c_str(), "wb");
  if (!file) {
    if (error) *error = "无法写入 " + path + ": " + std::strerror(errno);
    return false;
  }
  // The byte-order mark sits in the line buffer, so it goes out just ahead of the header fields.
  std::string line = "\xEF\xBB\xBF";
  auto flush_line = [&] {
    line += "\r\n";
    const bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    line.clear();
    return ok;
  };
  bool ok = true;
  for (size_t i = 0; i < table.header.size(); ++i) line += (i ? "," : "") + CsvField(table.header[i]);
  ok = flush_line();
  for (size_t r = 0; ok && r < table.rows.size(); ++r) {
    const std::vector<Cell>& row = table.rows[r];
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) line += ',';
      line += CsvCell(row[i]);
    }
    ok = flush_line();
  }
  // Saved now because fclose may change errno.
  const int write_errno = errno;
  // fclose stands on the left so that it runs even after a failed write. It also flushes buffered
  // bytes, so a full disk may show up only here.
  if (std::fclose(file) != 0 && ok) ok = false;
  if (!ok) {
    if (error) *error = "无法写入 " + path + ": " + std::strerror(write_errno ? write_errno : EIO);
    return false;
  }
  return staged.Commit(error);
}

bool WriteTable(const std::string& path, const Table& table, std::string* error, const std::string& sheet) {
  return TableFormatOf(path) == TableFormat::kXlsx ? WriteXlsx(path, table, error, sheet)
                                                   : WriteCsv(path, table, error);
}

}  // namespace quillet

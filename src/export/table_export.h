#pragma once
// Writing a list as finance staff open it: a header row and rows of texts and numbers, to a CSV file or
// to an XLSX workbook (libxlsxwriter). No Qt, so any window or tool can hand over what it lists.
//
//   Table table{{"发票号码", "金额"}};
//   table.rows.push_back({Cell("00012345"), Cell::Number(1234.5, 2)});
//   std::string error;
//   if (!WriteTable("/home/me/records.xlsx", table, &error)) ...show error...
//
// Texts are UTF-8. The file appears only when it was written in full: a failed export leaves an older file
// of that name as it was. Safe on any thread (each call owns what it writes).
#include <string>
#include <vector>

namespace quillet {

class Cell {
 public:
  Cell() = default;
  Cell(std::string text) : text_(std::move(text)) {}   // NOLINT: a text cell reads best without a call
  Cell(const char* text) : text_(text ? text : "") {}  // NOLINT
  // A number, shown with `decimals` digits after the point (-1: as many as the value needs).
  static Cell Number(double value, int decimals = -1);

  bool IsNumber() const { return number_; }
  const std::string& Text() const { return text_; }
  double Value() const { return value_; }
  int Decimals() const { return decimals_; }
  // The number as the CSV file writes it ("." as the point, whatever the locale).
  std::string NumberText() const;

 private:
  std::string text_;
  bool number_ = false;
  double value_ = 0;
  int decimals_ = -1;
};

struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<Cell>> rows;
};

enum class TableFormat { kCsv, kXlsx };

// kXlsx for a name ending in ".xlsx" (any case), kCsv otherwise.
TableFormat TableFormatOf(const std::string& path);

// UTF-8 with a byte-order mark (so spreadsheet programs read the Chinese texts right), CRLF line ends,
// fields quoted as RFC 4180 says. A text that a spreadsheet would take for a formula (starting with "=",
// "+", "-", "@", a tab or a carriage return) is written with a leading "'", so opening the file runs nothing.
bool WriteCsv(const std::string& path, const Table& table, std::string* error);
// One sheet named `sheet`: a bold header row that stays in view, texts as text cells (never formulas),
// numbers as numbers with their decimals, columns as wide as their longest text.
bool WriteXlsx(const std::string& path, const Table& table, std::string* error, const std::string& sheet = "Sheet1");
// By the file name's extension (TableFormatOf).
bool WriteTable(const std::string& path, const Table& table, std::string* error, const std::string& sheet = "Sheet1");

}  // namespace quillet

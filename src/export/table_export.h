#pragma once
// Writing a list as finance staff open it: a header row and rows of texts and numbers, to a CSV file or
// to an XLSX workbook (libxlsxwriter). No Qt, so any window or tool can hand over what it lists.
//
//   Table table{{"发票号码", "开票日期", "金额"}};
//   table.rows.push_back({Cell::Code("00012345"), Cell::Date("2024-01-05"), Cell::Number(1234.5, 2)});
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
  // A day "YYYY-MM-DD" or a time "YYYY-MM-DD HH:MM:SS": a date cell in a workbook. Any other text (an
  // empty one included) stays a text cell.
  static Cell Date(std::string text);
  // An invoice code, number or tax number: digits a spreadsheet must not turn into a number (leading
  // zeros, 20 digits). A text cell in a workbook; in a CSV file see WriteCsv.
  static Cell Code(std::string text);

  struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool hasTime = false;
  };

  bool IsNumber() const { return number_; }
  bool IsDate() const { return date_.year != 0; }
  bool IsCode() const { return code_; }
  const std::string& Text() const { return text_; }
  double Value() const { return value_; }
  int Decimals() const { return decimals_; }
  const DateTime& When() const { return date_; }
  // The number as the CSV file writes it ("." as the point, whatever the locale).
  std::string NumberText() const;

 private:
  std::string text_;
  bool number_ = false;
  bool code_ = false;
  double value_ = 0;
  int decimals_ = -1;
  DateTime date_;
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
// A code made of letters and digits only is written as the formula text ="0123…" (quoted: "=""0123…"""),
// which Excel and LibreOffice show as the text it is, never as 1.23E+19 or without its leading zeros; a
// code with any other character is written as any text. Dates are written as their text.
bool WriteCsv(const std::string& path, const Table& table, std::string* error);
// One sheet named `sheet`: a bold header row that stays in view, texts and codes as text cells (never
// formulas), numbers as numbers with their decimals, dates as date cells shown "yyyy-mm-dd" (with
// " hh:mm:ss" when they carry a time), columns as wide as their longest text.
bool WriteXlsx(const std::string& path, const Table& table, std::string* error, const std::string& sheet = "Sheet1");
// By the file name's extension (TableFormatOf).
bool WriteTable(const std::string& path, const Table& table, std::string* error, const std::string& sheet = "Sheet1");

}  // namespace quillet

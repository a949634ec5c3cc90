#include "export/table_export.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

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
  const std::string text = LooksLikeFormula(raw) ? "'" + raw : raw;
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

}  // namespace

Cell Cell::Number(double value, int decimals) {
  Cell cell;
  cell.number_ = true;
  cell.value_ = value;
  cell.decimals_ = decimals > kMaxDecimals ? kMaxDecimals : decimals;
  return cell;
}

std::string Cell::NumberText() const {
  char buffer[64];
  std::to_chars_result r =
      decimals_ >= 0 ? std::to_chars(buffer, buffer + sizeof buffer, value_, std::chars_format::fixed, decimals_)
                     : std::to_chars(buffer, buffer + sizeof buffer, value_);
  if (r.ec != std::errc()) return {};  // only a value far beyond any amount gets here
  return std::string(buffer, r.ptr);
}

TableFormat TableFormatOf(const std::string& path) {
  const size_t dot = path.rfind('.');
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
      line += row[i].IsNumber() ? row[i].NumberText() : CsvField(row[i].Text());
    }
    ok = flush_line();
  }
  const int write_errno = errno;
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

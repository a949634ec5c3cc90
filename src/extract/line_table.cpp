#include "extract/line_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "invoice/invoice_text.h"

namespace quillet::extract {
namespace {

constexpr size_t kColumns = 8;
// Columns: 0-2 texts, 3-4 numbers (or dates), 5 amount, 6 rate, 7 tax.
using Labels = std::array<std::vector<const char*>, kColumns>;

const Labels kGoodsLabels = {{{"项目名称", "货物或应税劳务、服务名称", "货物或应税劳务名称", "货物或应税劳务"},
                              {"规格型号"},
                              {"单位"},
                              {"数量"},
                              {"单价"},
                              {"金额"},
                              {"税率", "征收率"},
                              {"税额"}}};
const Labels kTollLabels = {{{"项目名称"},
                             {"车牌号"},
                             {"类型"},
                             {"通行日期起"},
                             {"通行日期止", "通行日期至"},
                             {"金额"},
                             {"税率", "征收率"},
                             {"税额"}}};

struct Char {
  std::string text;  // one UTF-8 character
  PdfRect box;
};

// A run of a line's characters without a wide gap: one table cell.
struct Piece {
  std::string text;
  PdfRect box;
};

bool IsBlank(const std::string& c) { return c == " " || c == "\t" || c == "\xE3\x80\x80"; }
float MidX(const PdfRect& r) { return (r.x0 + r.x1) / 2; }
float MidY(const PdfRect& r) { return (r.y0 + r.y1) / 2; }
float Height(const PdfRect& r) { return std::max(r.y1 - r.y0, 1.0f); }
PdfRect Union(const PdfRect& a, const PdfRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The line's characters with their boxes; a line without boxes shares its width out evenly.
std::vector<Char> CharsOf(const PageTextLine& line) {
  std::vector<Char> out;
  for (size_t i = 0; i < line.text.size();) {
    const auto lead = static_cast<unsigned char>(line.text[i]);
    const size_t n = std::min<size_t>(lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2, line.text.size() - i);
    out.push_back({line.text.substr(i, n), line.box});
    i += n;
  }
  if (line.chars.size() == out.size()) {
    for (size_t i = 0; i < out.size(); ++i) out[i].box = line.chars[i];
  } else if (!out.empty()) {
    const float w = (line.box.x1 - line.box.x0) / float(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      out[i].box.x0 = line.box.x0 + w * float(i);
      out[i].box.x1 = out[i].box.x0 + w;
    }
  }
  return out;
}

// Splits the line where the space between two characters is wider than the line is high.
std::vector<Piece> PiecesOf(const PageTextLine& line) {
  std::vector<Piece> pieces;
  std::optional<Piece> open;
  std::string blanks;  // blanks inside a piece are kept once something follows them
  for (const Char& c : CharsOf(line)) {
    if (IsBlank(c.text)) {
      if (open) blanks += c.text;
      continue;
    }
    if (open && c.box.x0 - open->box.x1 > Height(line.box)) {
      pieces.push_back(*open);
      open.reset();
    }
    if (!open) {
      open = Piece{c.text, c.box};
    } else {
      open->text += blanks + c.text;
      open->box = Union(open->box, c.box);
    }
    blanks.clear();
  }
  if (open) pieces.push_back(*open);
  return pieces;
}

// The box of the first place `label` is written in the line, blanks between its characters ignored.
std::optional<PdfRect> FindLabel(const PageTextLine& line, const std::string& label) {
  std::vector<Char> chars = CharsOf(line);
  chars.erase(std::remove_if(chars.begin(), chars.end(), [](const Char& c) { return IsBlank(c.text); }), chars.end());
  for (size_t start = 0; start < chars.size(); ++start) {
    std::string text;
    for (size_t end = start; end < chars.size() && text.size() < label.size(); ++end) {
      text += chars[end].text;
      if (text == label) {
        PdfRect box = chars[start].box;
        for (size_t i = start + 1; i <= end; ++i) box = Union(box, chars[i].box);
        return box;
      }
    }
  }
  return std::nullopt;
}

std::optional<PdfRect> FindOnRow(const std::vector<PageTextLine>& lines, const std::vector<const char*>& labels,
                                 const std::optional<PdfRect>& row) {
  std::optional<PdfRect> best;
  for (const auto& line : lines) {
    if (row && std::abs(MidY(line.box) - MidY(*row)) > Height(*row)) continue;
    for (const char* label : labels) {
      auto box = FindLabel(line, label);
      if (box && (!best || box->y0 < best->y0)) best = box;  // the topmost when no row is given
    }
  }
  return best;
}

// Header boxes of the eight columns, or nullopt when the page has no such header row.
std::optional<std::array<PdfRect, kColumns>> FindHeader(const std::vector<PageTextLine>& lines, const Labels& labels) {
  auto first = FindOnRow(lines, labels[0], std::nullopt);
  if (!first) return std::nullopt;
  std::array<PdfRect, kColumns> header;
  header[0] = *first;
  for (size_t c = 1; c < kColumns; ++c) {
    auto box = FindOnRow(lines, labels[c], first);
    if (!box) return std::nullopt;
    header[c] = *box;
  }
  return header;
}

std::string Compact(const std::string& text) {
  std::string out;
  for (const Char& c : CharsOf(PageTextLine{text, {}})) {
    if (!IsBlank(c.text)) out += c.text;
  }
  return out;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Where the table ends: the top of its "合计" row (or of the total with tax below it).
float TableBottom(const std::vector<PageTextLine>& lines, const PdfRect& header) {
  float bottom = std::numeric_limits<float>::max();
  for (const auto& line : lines) {
    const std::string text = Compact(line.text);
    if (line.box.y0 > header.y1 && (StartsWith(text, "合计") || text == "合" || StartsWith(text, "价税合计")))
      bottom = std::min(bottom, line.box.y0);
  }
  return bottom;
}

// "13%", "***", "免税", "不征税" or "出口零税率".
bool IsRate(const std::string& text) {
  if (text == "免税" || text == "不征税" || text == "出口零税率") return true;
  if (text.empty() || text.size() > kMaxValueLength) return false;
  if (text.find_first_not_of('*') == std::string::npos) return true;
  return text.back() == '%' && IsDecimalNumber(std::string_view(text).substr(0, text.size() - 1));
}

bool IsNumber(const std::string& text) { return IsDecimalNumber(text); }

float Distance(float x, const PdfRect& r) { return x < r.x0 ? r.x0 - x : x > r.x1 ? x - r.x1 : 0; }

using Cells = std::array<std::string, kColumns>;

void Append(std::string& cell, const std::string& text, const char* separator) {
  cell += cell.empty() ? text : separator + text;
}

// The text column (0-2) whose header is nearest to the piece.
size_t TextColumn(const Piece& p, const std::array<PdfRect, kColumns>& header) {
  size_t best = 0;
  for (size_t c = 1; c < 3; ++c) {
    if (Distance(MidX(p.box), header[c]) < Distance(MidX(p.box), header[best])) best = c;
  }
  return best;
}

// One row: its pieces left to right, the rate among them.
Cells ReadRow(std::vector<Piece> pieces, const Piece& rate, const std::array<PdfRect, kColumns>& header) {
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.box.x0 < b.box.x0; });
  Cells cells;
  cells[6] = rate.text;
  std::vector<const Piece*> left;
  for (const Piece& p : pieces) {
    if (p.box.x0 >= rate.box.x1) {
      Append(cells[7], p.text, " ");
    } else if (MidX(p.box) < MidX(rate.box)) {
      left.push_back(&p);
    }
  }
  if (!left.empty() && IsNumber(left.back()->text)) {
    cells[5] = left.back()->text;
    left.pop_back();
  }
  // Numbers right of the third column's header: quantity and unit price (or the passage dates).
  std::vector<const Piece*> numbers;
  while (!left.empty() && MidX(left.back()->box) > header[2].x1) {
    numbers.insert(numbers.begin(), left.back());
    left.pop_back();
  }
  if (numbers.size() == 1) {
    const float right = numbers[0]->box.x1;
    const bool price = std::abs(right - header[4].x1) < std::abs(right - header[3].x1);
    cells[price ? 4 : 3] = numbers[0]->text;
  } else if (numbers.size() >= 2) {
    cells[4] = numbers.back()->text;
    for (size_t i = 0; i + 1 < numbers.size(); ++i) Append(cells[3], numbers[i]->text, " ");
  }
  for (const Piece* p : left) Append(cells[TextColumn(*p, header)], p->text, " ");
  return cells;
}

}  // namespace

void ApplyLineTable(const std::vector<PageTextLine>& lines, InvoiceData& data) {
  if (!data.goods.empty() || !data.passages.empty()) return;
  const bool toll = FindHeader(lines, kTollLabels).has_value();
  const auto header = FindHeader(lines, toll ? kTollLabels : kGoodsLabels);
  if (!header) return;
  const float top = (*header)[0].y1;
  const float bottom = TableBottom(lines, (*header)[0]);

  std::vector<Piece> pieces;
  std::vector<Piece> rates;  // one per table line
  const float rateFrom = MidX((*header)[5]), rateTo = MidX((*header)[7]);
  for (const auto& line : lines) {
    if (MidY(line.box) <= top || MidY(line.box) >= bottom) continue;
    for (Piece& p : PiecesOf(line)) {
      const bool rate = IsRate(p.text) && MidX(p.box) > rateFrom && MidX(p.box) < rateTo;
      (rate ? rates : pieces).push_back(std::move(p));
    }
  }
  std::sort(rates.begin(), rates.end(), [](const Piece& a, const Piece& b) { return a.box.y0 < b.box.y0; });

  // Each piece joins the row whose rate it stands beside, or continues the row above it.
  std::vector<std::vector<Piece>> members(rates.size());
  std::vector<std::vector<Piece>> below(rates.size());
  for (const Piece& p : pieces) {
    std::optional<size_t> row, above;
    for (size_t r = 0; r < rates.size(); ++r) {
      const float slack = Height(rates[r].box) / 4;
      const float y = MidY(p.box);
      if (y >= rates[r].box.y0 - slack && y <= rates[r].box.y1 + slack) {
        if (!row || std::abs(y - MidY(rates[r].box)) < std::abs(y - MidY(rates[*row].box))) row = r;
      } else if (y > rates[r].box.y1) {
        above = r;
      }
    }
    if (row) {
      members[*row].push_back(p);
    } else if (above && MidX(p.box) <= (*header)[2].x1) {
      below[*above].push_back(p);
    }
  }

  for (size_t r = 0; r < rates.size(); ++r) {
    Cells cells = ReadRow(members[r], rates[r], *header);
    std::sort(below[r].begin(), below[r].end(), [](const Piece& a, const Piece& b) {
      return MidY(a.box) < MidY(b.box) || (MidY(a.box) == MidY(b.box) && a.box.x0 < b.box.x0);
    });
    for (const Piece& p : below[r]) cells[TextColumn(p, *header)] += p.text;  // a wrapped text goes on
    if (toll) {
      data.passages.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7]});
    } else {
      data.goods.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7]});
    }
  }
}

}  // namespace quillet::extract

#include "extract/page_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "invoice/invoice_kinds.h"
#include "invoice/invoice_text.h"

namespace quillet::extract {
namespace {

std::string Compact(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, 3, "\xE3\x80\x80") == 0) {
      i += 3;
    } else if (s[i] == ' ' || s[i] == '\t') {
      ++i;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

// Length of the "¥" or "￥" at `at`, 0 when there is none.
size_t YuanSignAt(const std::string& s, size_t at) {
  for (const char* sign : {"\xC2\xA5", "\xEF\xBF\xA5"}) {
    const size_t n = std::char_traits<char>::length(sign);
    if (s.compare(at, n, sign) == 0) return n;
  }
  return 0;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The text after a label's colon (ASCII or full-width) on the same line.
std::string AfterColon(const std::string& compact) {
  size_t ascii = compact.find(':');
  size_t wide = compact.find("\xEF\xBC\x9A");
  if (ascii == std::string::npos && wide == std::string::npos) return "";
  if (wide != std::string::npos && (ascii == std::string::npos || wide < ascii)) return compact.substr(wide + 3);
  return compact.substr(ascii + 1);
}

// One character alone is a piece of a vertical caption (购/买/方, 密/码/区, 备/注), never a value.
bool SingleCharacter(const std::string& compact) {
  if (compact.empty()) return true;
  unsigned char lead = static_cast<unsigned char>(compact[0]);
  size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return compact.size() <= len;
}

bool EndsWithColon(const std::string& compact) {
  return (!compact.empty() && compact.back() == ':') ||
         (compact.size() >= 3 && compact.compare(compact.size() - 3, 3, "\xEF\xBC\x9A") == 0);
}

float MidY(const PdfRect& r) { return (r.y0 + r.y1) / 2; }

bool SameRow(const PdfRect& a, const PdfRect& b) {
  float h = std::max(a.y1 - a.y0, 1.0f);
  return std::fabs(MidY(a) - MidY(b)) <= h * 0.6f;
}

struct Hit {
  size_t line;
  std::string value;
};

class Page {
 public:
  explicit Page(const std::vector<PageTextLine>& lines) : lines_(lines) {
    for (const auto& l : lines_) compact_.push_back(Compact(l.text));
    // Row order: top to bottom, then left to right within a row.
    for (size_t i = 0; i < lines_.size(); ++i) order_.push_back(i);
    std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
      const auto& ra = lines_[a].box;
      const auto& rb = lines_[b].box;
      if (!SameRow(ra, rb)) return MidY(ra) < MidY(rb);
      return ra.x0 < rb.x0;
    });
  }

  // Every line whose text starts with one of `labels`, in row order, with its value.
  std::vector<Hit> Find(std::initializer_list<const char*> labels) const {
    std::vector<Hit> hits;
    for (size_t i : order_) {
      for (const char* label : labels) {
        if (!StartsWith(compact_[i], label)) continue;
        std::string value = AfterColon(compact_[i]);
        if (value.empty()) value = Beside(i);
        hits.push_back({i, value});
        break;
      }
    }
    return hits;
  }

  size_t size() const { return lines_.size(); }
  const std::string& compact(size_t i) const { return compact_[i]; }
  const std::string& text(size_t i) const { return lines_[i].text; }
  const PdfRect& box(size_t i) const { return lines_[i].box; }
  // Line indexes in row order.
  const std::vector<size_t>& order() const { return order_; }

  // Every "¥" figure on the page; one longer than any amount is passed over.
  std::vector<double> YuanFigures() const {
    std::vector<double> out;
    for (const auto& c : compact_) {
      for (size_t i = 0; i < c.size();) {
        const size_t sign = YuanSignAt(c, i);
        if (sign == 0) {
          ++i;
          continue;
        }
        i += sign;
        const size_t n = DecimalPrefixLength(std::string_view(c).substr(i));
        if (n > 0 && n <= kMaxValueLength) out.push_back(std::atof(c.substr(i, n).c_str()));
        i += n;
      }
    }
    return out;
  }

 private:
  // The nearest text to the right of the line on its row that is not itself a label.
  std::string Beside(size_t i) const {
    const auto& box = lines_[i].box;
    // A label's box may reach past its colon into the value's; the value starts within a few characters
    // (further right on the older layout lies the cipher area).
    const float h = std::max(box.y1 - box.y0, 1.0f);
    std::optional<size_t> best;
    for (size_t j = 0; j < lines_.size(); ++j) {
      const auto& other = lines_[j].box;
      if (j == i || other.x0 < box.x1 - h || other.x1 <= box.x1 || other.x0 > box.x1 + 8 * h || !SameRow(box, other) ||
          EndsWithColon(compact_[j]) || SingleCharacter(compact_[j]))
        continue;
      if (!best || other.x0 < lines_[*best].box.x0) best = j;
    }
    return best ? compact_[*best] : "";
  }

  const std::vector<PageTextLine>& lines_;
  std::vector<std::string> compact_;
  std::vector<size_t> order_;
};

void Fill(std::string& target, const std::string& value) {
  if (target.empty()) target = value;
}

std::string Figure(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

bool Near(double a, double b) { return std::fabs(a - b) < 0.005; }

// The first run of 15 or more digits and capital letters, at most its first 20.
std::string TaxNumber(const std::string& s) {
  auto inRun = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
  for (size_t i = 0; i < s.size();) {
    size_t end = i;
    while (end < s.size() && inRun(s[end])) ++end;
    if (end - i >= 15) return s.substr(i, std::min<size_t>(end - i, 20));
    i = end + 1;
  }
  return "";
}

std::string Digits(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

// Amount, tax and total among the page's yuan figures: amount + tax = total.
void ApplyFigures(const std::vector<double>& figures, const std::string& printedTotal, InvoiceData& d) {
  std::optional<double> total = !d.total.empty()        ? std::optional(std::atof(d.total.c_str()))
                                : !printedTotal.empty() ? std::optional(std::atof(printedTotal.c_str()))
                                                        : std::nullopt;
  std::optional<double> amount = d.amount.empty() ? std::nullopt : std::optional(std::atof(d.amount.c_str()));
  if (!total && !figures.empty()) total = *std::max_element(figures.begin(), figures.end());
  if (!total) return;
  Fill(d.total, Figure(*total));
  if (amount) {
    for (double t : figures) {
      if (Near(*amount + t, *total)) return Fill(d.tax, Figure(t));
    }
    if (*total >= *amount) Fill(d.tax, Figure(*total - *amount));
    return;
  }
  for (double a : figures) {
    for (double t : figures) {
      if (a >= t && !Near(a, *total) && Near(a + t, *total)) {
        Fill(d.amount, Figure(a));
        Fill(d.tax, Figure(t));
        return;
      }
    }
  }
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool HasAscii(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
bool HasColon(const std::string& s) { return s.find(':') != std::string::npos || s.find("：") != std::string::npos; }

// Characters of a UTF-8 text.
size_t CharacterCount(const std::string& s) {
  size_t n = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// "D3123", "G7101", "1461": a letter or none, then one to five digits.
bool IsTrainNumber(const std::string& s) {
  const size_t start = !s.empty() && IsAsciiUpper(s[0]) ? 1 : 0;
  const size_t digits = s.size() - start;
  return digits >= 1 && digits <= 5 && std::all_of(s.begin() + long(start), s.end(), IsDigit);
}

// "13:43开" → "13:43"; empty for any other text.
std::string DepartureTime(const std::string& s) {
  if (s.size() != 8 || !EndsWith(s, "开") || s[2] != ':') return {};
  for (size_t i : {0, 1, 3, 4}) {
    if (!IsDigit(s[i])) return {};
  }
  return s.substr(0, 5);
}

// "07车08C号" → {"07车", "08C号"}.
bool SplitSeat(const std::string& s, std::string* carriage, std::string* seat) {
  const std::string car = "车", number = "号";
  const size_t at = s.find(car);
  if (at == std::string::npos || at == 0 || at > 3 || !EndsWith(s, number)) return false;
  if (!std::all_of(s.begin(), s.begin() + long(at), IsDigit)) return false;
  const size_t seatStart = at + car.size();
  const size_t seatEnd = s.size() - number.size();
  if (seatEnd <= seatStart || seatEnd - seatStart > 4) return false;
  for (size_t i = seatStart; i < seatEnd; ++i) {
    if (!IsDigit(s[i]) && !IsAsciiUpper(s[i])) return false;
  }
  *carriage = s.substr(0, seatStart);
  *seat = s.substr(seatStart);
  return true;
}

// "3505002000****6513": digits with a masked middle, the last may be an X.
bool IsMaskedId(const std::string& s) {
  if (s.size() < 15 || s.size() > 18 || s.find('*') == std::string::npos) return false;
  int digits = 0;
  for (char c : s) {
    if (IsDigit(c)) {
      ++digits;
    } else if (c != '*' && c != 'X') {
      return false;
    }
  }
  return digits >= 4;
}

// A short text of Chinese characters only (a station, a seat class, a name): no figures, no label.
bool IsShortWords(const std::string& s, size_t maxCharacters) {
  return !s.empty() && !HasAscii(s) && !HasColon(s) && CharacterCount(s) <= maxCharacters;
}

// A railway e-ticket's journey from the page's lines: the two stations side by side ("泉州站" "厦门北站"),
// the train number, the travel date alone on its line, "13:43开", "07车08C号", the seat class, and the
// passenger's masked ID number with the name beside it.
void ApplyTrip(const Page& page, RailwayTrip& trip) {
  const std::string station = "站";
  std::vector<size_t> stations;
  std::optional<size_t> id;
  for (size_t i : page.order()) {
    const std::string& c = page.compact(i);
    if (c.empty()) continue;
    std::string carriage, seat;
    if (IsShortWords(c, 8) && EndsWith(c, station) && CharacterCount(c) >= 2) {
      stations.push_back(i);
    } else if (IsTrainNumber(c) && std::any_of(c.begin(), c.end(), IsAsciiUpper)) {
      Fill(trip.train, c);
    } else if (!DepartureTime(c).empty()) {
      Fill(trip.time, DepartureTime(c));
    } else if (SplitSeat(c, &carriage, &seat)) {
      Fill(trip.carriage, carriage);
      Fill(trip.seat, seat);
    } else if (IsMaskedId(c)) {
      if (!id) id = i;
      Fill(trip.passengerId, c);
    } else if (!HasColon(c) && c.find("年") != std::string::npos && !NormalizeDate(c).empty()) {
      Fill(trip.date, NormalizeDate(c));
    } else if (IsShortWords(c, 6) && (EndsWith(c, "座") || EndsWith(c, "卧"))) {
      // "新空调 软卧": the class is the last word.
      const std::string& text = page.text(i);
      const size_t blank = text.find_last_of(' ');
      Fill(trip.seatClass, TrimBlanks(blank == std::string::npos ? text : text.substr(blank + 1)));
    }
  }
  // The departure station is the left one of two on one row.
  for (size_t a = 0; a + 1 < stations.size() && trip.from.empty(); ++a) {
    const size_t b = stations[a + 1];
    if (!SameRow(page.box(stations[a]), page.box(b))) continue;
    const size_t left = page.box(stations[a]).x0 <= page.box(b).x0 ? stations[a] : b;
    const size_t right = left == b ? stations[a] : b;
    trip.from = page.compact(left).substr(0, page.compact(left).size() - station.size());
    trip.to = page.compact(right).substr(0, page.compact(right).size() - station.size());
  }
  // The passenger's name: the nearest words to the right of the ID number on its row.
  if (id) {
    std::optional<size_t> best;
    for (size_t j = 0; j < page.size(); ++j) {
      if (j == *id || !SameRow(page.box(*id), page.box(j)) || page.box(j).x0 < page.box(*id).x1 ||
          !IsShortWords(page.compact(j), 10))
        continue;
      if (!best || page.box(j).x0 < page.box(*best).x0) best = j;
    }
    if (best) Fill(trip.passenger, page.compact(*best));
  }
}

}  // namespace

std::string TitleKind(const std::vector<PageTextLine>& lines) {
  for (const PageTextLine& line : lines) {
    std::string kind = FullyDigitalKindOfTitle(line.text);
    if (!kind.empty()) return kind;
  }
  return {};
}

void ApplyPageFields(const std::vector<PageTextLine>& lines, InvoiceData& d) {
  Page page(lines);
  auto first = [](const std::vector<Hit>& hits) { return hits.empty() ? std::string() : hits.front().value; };

  if (d.code.empty() && d.number.size() != 20) {
    std::string code = Digits(first(page.Find({"发票代码"})));
    if (code.size() == 10 || code.size() == 12) d.code = code;
  }
  std::string number = Digits(first(page.Find({"发票号码"})));
  if (number.size() == 8 || number.size() == 20) Fill(d.number, number);
  Fill(d.issueDate, NormalizeDate(first(page.Find({"开票日期"}))));
  std::string check = Digits(first(page.Find({"校验码"})));
  if (check.size() == 20) Fill(d.checkCode, check);
  std::string machine = Digits(first(page.Find({"机器编号"})));
  if (machine.size() <= kMaxValueLength) Fill(d.machineNumber, machine);

  // A railway e-ticket names its buyer alone.
  Fill(d.buyer.name, first(page.Find({"购买方名称"})));
  auto names = page.Find({"名称"});
  auto taxNumbers = page.Find({"纳税人识别号", "统一社会信用代码"});
  auto addresses = page.Find({"地址、电话", "地址电话"});
  auto banks = page.Find({"开户行及账号"});
  InvoiceParty* parties[] = {&d.buyer, &d.seller};
  for (size_t i = 0; i < 2; ++i) {
    if (i < names.size()) Fill(parties[i]->name, names[i].value);
    if (i < taxNumbers.size()) Fill(parties[i]->taxNumber, TaxNumber(taxNumbers[i].value));
    if (i < addresses.size()) Fill(parties[i]->addressPhone, addresses[i].value);
    if (i < banks.size()) Fill(parties[i]->bankAccount, banks[i].value);
  }
  ApplyFigures(page.YuanFigures(), NormalizeAmount(first(page.Find({"(小写)", "（小写）"}))), d);
  if (d.kind.empty() && d.fullyDigital()) d.kind = TitleKind(lines);
  if (d.kind == kRailwayTicketKind) ApplyTrip(page, d.trip);
}

}  // namespace quillet::extract

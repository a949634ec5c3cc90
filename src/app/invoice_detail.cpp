#include "app/invoice_detail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "common/codecs.h"
#include "invoice/invoice_kinds.h"
#include "invoice/record_list.h"
#include "invoice/verification_record.h"
#include "service/answer.h"

namespace quillet {
namespace {

// Name, address and bank fields get the larger font when they are long (GBK bytes, as the layout counts).
constexpr std::string_view kLongTextKeys[] = {"gfmc", "gfdzdh", "gfyhzh", "xfmc", "xfdzdh", "xfyhzh"};
bool IsLongTextKey(std::string_view key) {
  return std::find(std::begin(kLongTextKeys), std::end(kLongTextKeys), key) != std::end(kLongTextKeys);
}
constexpr size_t kLongFieldBytes = 32;
constexpr size_t kLongGoodsNameBytes = 15;

// Amounts in two decimals from the double the service sent: a total beyond a few million yuan would
// lose its cents in single precision.
std::string AmountText(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

// A value with at most `decimals` decimals and none of the trailing zeros: "200", "33.3495", "0.5".
// Fifteen significant digits at most, which is what a double holds of the decimal text it came from, so
// 0.1 + 0.2 shows 0.3.
std::string TrimmedText(double value, int decimals) {
  if (!std::isfinite(value)) return {};
  int integerDigits = 1;
  for (double v = std::fabs(value); v >= 10 && integerDigits < 20; v /= 10) ++integerDigits;
  decimals = std::max(0, std::min(decimals, 15 - integerDigits));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string text = buf;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

enum class Shown { kText, kAmount, kPlain, kRate };

// A line's value as the invoice carries it; a text where a number was expected is shown as it came.
std::optional<std::string> LineValue(const rapidjson::Value& line, const char* key, Shown shown) {
  const rapidjson::Value* v = Member(line, key);
  if (!v) return std::nullopt;
  if (v->IsString()) return std::string(v->GetString(), v->GetStringLength());
  if (!v->IsNumber() || shown == Shown::kText) return std::nullopt;
  const double value = v->GetDouble();
  switch (shown) {
    case Shown::kAmount:
      return AmountText(value);
    case Shown::kRate:
      return TrimmedText(value * 100, 4) + "%";  // 0.13 → 13%, 0.015 → 1.5%
    default:
      return TrimmedText(value, 15);
  }
}

// "gt;" and "lt;" (what is left of escaped angle brackets) until none is left.
std::string Unescape(std::string cipher) {
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [entity, plain] : {std::pair<const char*, const char*>{"gt;", ">"}, {"lt;", "<"}}) {
      for (size_t at; (at = cipher.find(entity)) != std::string::npos; changed = true) cipher.replace(at, 3, plain);
    }
  }
  return cipher;
}

struct LineColumns {
  const char* array;
  const char* keys[8];  // to the columns below, in order
  Shown shown[8];
};
constexpr Shown T = Shown::kText, A = Shown::kAmount, P = Shown::kPlain, R = Shown::kRate;
constexpr LineColumns kGoods = {
    "listTaxBilltaxDetails", {"wwmc", "ggxh", "dw", "count", "dj", "je", "sl", "se"}, {T, T, T, P, P, A, R, A}};
constexpr LineColumns kPassages = {
    "listTaxBilltaxTxfDetails", {"xmmc", "cph", "lx", "rqq", "rqz", "je", "sl", "se"}, {T, T, T, T, T, A, R, A}};
constexpr const char* kColumns[] = {"vb_xmmc", "vb_ggxh", "vb_dw", "vb_sl", "vb_dj", "vb_je", "vb_slv", "vb_se"};

struct LineSums {
  int lines = 0;
  double amount = 0, tax = 0;
  bool anyAmount = false, anyTax = false;
};

void ReadLines(const rapidjson::Value& r, const LineColumns& columns, InvoiceDetail& out, LineSums& sums) {
  const rapidjson::Value* lines = Member(r, columns.array);
  if (!lines || !lines->IsArray()) return;
  for (const auto& line : lines->GetArray()) {
    if (!line.IsObject()) continue;
    for (int c = 0; c < 8; ++c) {
      const char* key = columns.keys[c];
      auto value = LineValue(line, key, columns.shown[c]);
      if (!value) continue;
      // A passage's item keeps the cell's look whatever its length.
      const bool wide = &columns == &kGoods && c == 0 && GbkLength(*value) > kLongGoodsNameBytes;
      out.cells.push_back({kColumns[c], key, sums.lines, *value, wide});
    }
    if (const rapidjson::Value* je = Member(line, "je"); je && je->IsNumber()) {
      sums.amount += je->GetDouble();
      sums.anyAmount = true;
    }
    if (const rapidjson::Value* se = Member(line, "se"); se && se->IsNumber()) {
      sums.tax += se->GetDouble();
      sums.anyTax = true;
    }
    ++sums.lines;
  }
}

// The 合计 row below the lines: the invoice's own amount and tax, or the lines' sums when it sent none.
void AddTotalRow(const VerificationRecord& record, const LineSums& sums, InvoiceDetail& out) {
  std::optional<std::string> amount = record.amount;
  std::optional<std::string> tax = record.tax;
  if (!amount && sums.anyAmount) amount = AmountText(sums.amount);
  if (!tax && sums.anyTax) tax = AmountText(sums.tax);
  if (!amount && !tax) return;
  out.cells.push_back({"vb_xmmc", "hjmc", sums.lines, "合计", false, false});
  if (amount) out.cells.push_back({"vb_je", "hjje", sums.lines, *amount, false});
  if (tax) out.cells.push_back({"vb_se", "hjse", sums.lines, *tax, false});
}

// The message without the result word the result label already shows ("查验异常：开票日期不符" → "开票日期不符").
std::optional<std::string> MessageBeyondResult(std::optional<std::string> message) {
  if (!message) return std::nullopt;
  for (const char* result : {"查验无误", "查验异常", "未查验"}) {
    const std::string word = result;
    if (message->compare(0, word.size(), word) != 0) continue;
    message->erase(0, word.size());
    for (const char* separator : {"：", ":", "，", ",", " "}) {
      const std::string s = separator;
      if (message->compare(0, s.size(), s) == 0) message->erase(0, s.size());
    }
    break;
  }
  if (message->empty()) return std::nullopt;
  return message;
}

// Texts joined by a blank, the empty ones left out.
std::string Joined(std::initializer_list<std::string> parts, const char* between = " ") {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += between;
    out += p;
  }
  return out;
}

// A railway e-ticket's trip as one line of the table, with the ticket's amount and tax.
bool ReadTrip(const rapidjson::Value& r, const VerificationRecord& record, InvoiceDetail& out) {
  const rapidjson::Value* trip = Member(r, "trip");
  if (!trip || !trip->IsObject()) return false;
  auto text = [&](const char* key) { return StringMember(*trip, key).value_or(""); };
  auto station = [&](const char* key) {
    const std::string name = text(key);
    return name.empty() ? name : name + "站";
  };
  out.table = DetailTable::kTrip;
  const std::pair<const char*, std::string> cells[] = {
      {"vb_xmmc", Joined({station("cfz"), station("ddz")}, "—")},
      {"vb_ggxh", text("cc")},
      {"vb_dw", Joined({text("ccrq"), text("cfsj")})},
      {"vb_sl", Joined({text("cx") + text("zwh"), text("xb")})},
      {"vb_dj", Joined({text("ccr"), text("zjhm")})},
      {"vb_je", record.amount.value_or("")},
      {"vb_se", record.tax.value_or("")},
  };
  const char* keys[] = {"xc", "cc", "cfsj", "zw", "ccr", "je", "se"};
  for (size_t i = 0; i < std::size(cells); ++i) {
    const std::string& value = cells[i].second;
    if (!value.empty())
      out.cells.push_back({cells[i].first, keys[i], 0, value, GbkLength(value) > kLongGoodsNameBytes});
  }
  return true;
}

}  // namespace

const std::vector<const char*>& DetailFieldKeys() {
  static const std::vector<const char*> keys = {"jqbh",   "fpdm",   "fphm",   "kprq",   "jym",   "gfmc",
                                                "gfsh",   "gfdzdh", "gfyhzh", "xfmc",   "xfsh",  "xfdzdh",
                                                "xfyhzh", "mm",     "bz",     "jshjxx", "jshjdx"};
  return keys;
}

const std::vector<std::pair<const char*, const char*>>& DetailHeads(DetailTable table) {
  static const std::vector<std::pair<const char*, const char*>> goods = {{"lb_headxmmc", "项目名称"},
                                                                         {"lb_headggxh", "规格型号"},
                                                                         {"lb_headdw", "单位"},
                                                                         {"lb_headsl", "数量"},
                                                                         {"lb_headdj", "单价"}};
  static const std::vector<std::pair<const char*, const char*>> passages = {{"lb_headxmmc", "项目名称"},
                                                                            {"lb_headggxh", "车牌号"},
                                                                            {"lb_headdw", "类型"},
                                                                            {"lb_headsl", "通行日期起"},
                                                                            {"lb_headdj", "通行日期至"}};
  static const std::vector<std::pair<const char*, const char*>> trip = {{"lb_headxmmc", "行程"},
                                                                        {"lb_headggxh", "车次"},
                                                                        {"lb_headdw", "出发时间"},
                                                                        {"lb_headsl", "座位"},
                                                                        {"lb_headdj", "乘车人"}};
  switch (table) {
    case DetailTable::kPassages:
      return passages;
    case DetailTable::kTrip:
      return trip;
    case DetailTable::kGoods:
      break;
  }
  return goods;
}

InvoiceDetail ReadInvoiceDetail(const rapidjson::Value& r) {
  InvoiceDetail out;
  const VerificationRecord record = ReadVerificationRecord(r);
  if (record.useType) {
    std::string title = InvoiceKindTitle(*record.useType, record.region.value_or(""));
    if (!title.empty()) out.title = title;
    if (*record.useType == "14") out.table = DetailTable::kPassages;
  }
  if (record.voided) out.mark = "已作废";
  if (record.reversed) out.mark = "已红冲";  // wins when both are set
  out.sfcy = record.checkState;
  out.cytime = record.checkTime;
  // With an earlier check or reimbursement.
  out.message = WithRecordHistory(MessageBeyondResult(record.checkMessage), r);
  out.link = record.resultLink;

  const std::pair<const char*, const std::optional<std::string>*> fields[] = {
      {"jqbh", &record.machineNumber},
      {"fpdm", &record.invoiceCode},
      {"kprq", &record.issueDate},
      {"jym", &record.checkCode},
      {"gfmc", &record.buyer.name},
      {"gfsh", &record.buyer.taxNumber},
      {"gfdzdh", &record.buyer.addressPhone},
      {"gfyhzh", &record.buyer.bankAccount},
      {"jshjdx", &record.totalInWords},
      {"xfmc", &record.seller.name},
      {"xfsh", &record.seller.taxNumber},
      {"xfdzdh", &record.seller.addressPhone},
      {"xfyhzh", &record.seller.bankAccount},
      {"bz", &record.remarks},
      {"fphm", &record.invoiceNumber},
      {"jshjxx", &record.totalWithTax},
  };
  for (const auto& [key, value] : fields) {
    if (*value) out.fields.emplace_back(key, **value);
  }
  if (record.cipher) out.fields.emplace_back("mm", Unescape(*record.cipher));
  for (const auto& [key, value] : fields) {
    if (*value && IsLongTextKey(key) && GbkLength(**value) > kLongFieldBytes) out.largeFont.push_back(key);
  }
  LineSums sums;
  ReadLines(r, kGoods, out, sums);
  ReadLines(r, kPassages, out, sums);
  // A ticket's trip is its one line and already carries the amount and tax.
  if (!ReadTrip(r, record, out)) AddTotalRow(record, sums, out);
  return out;
}

}  // namespace quillet

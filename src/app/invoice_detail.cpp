#include "app/invoice_detail.h"

#include <cstdio>

#include "common/codecs.h"
#include "invoice/record_list.h"
#include "service/answer.h"

namespace quillet {
namespace {

// Name, address and bank fields get the larger font when they are long (GBK bytes, as the layout counts).
constexpr const char* kLongTextKeys[] = {"gfmc", "gfdzdh", "gfyhzh", "xfmc", "xfdzdh", "xfyhzh"};
constexpr size_t kLongFieldBytes = 32;
constexpr size_t kLongGoodsNameBytes = 15;

// Amounts in two decimals from the double the service sent: a total beyond a few million yuan would
// lose its cents in single precision.
std::optional<std::string> NumberText(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* v = Member(object, key);
  if (!v || !v->IsNumber()) return std::nullopt;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v->GetDouble());
  return std::string(buf);
}

std::string KindName(const std::string& useType) {
  if (useType == "01") return "专用发票";
  if (useType == "10") return "普通电子发票";
  if (useType == "08") return "专用电子发票";
  if (useType == "04") return "普通发票";
  if (useType == "14") return "通行费发票";
  if (useType == "11") return "卷式发票";
  return "通用电子发票";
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
  int textColumns;      // the first ones are strings, the rest numbers
};
constexpr LineColumns kGoods = {"listTaxBilltaxDetails", {"wwmc", "ggxh", "dw", "count", "dj", "je", "sl", "se"}, 3};
constexpr LineColumns kPassages = {
    "listTaxBilltaxTxfDetails", {"xmmc", "cph", "lx", "rqq", "rqz", "je", "sl", "se"}, 5};
constexpr const char* kColumns[] = {"vb_xmmc", "vb_ggxh", "vb_dw", "vb_sl", "vb_dj", "vb_je", "vb_slv", "vb_se"};

void ReadLines(const rapidjson::Value& r, const LineColumns& columns, InvoiceDetail& out) {
  const rapidjson::Value* lines = Member(r, columns.array);
  if (!lines || !lines->IsArray()) return;
  int row = 0;
  for (const auto& line : lines->GetArray()) {
    if (!line.IsObject()) continue;
    for (int c = 0; c < 8; ++c) {
      const char* key = columns.keys[c];
      auto value = c < columns.textColumns ? StringMember(line, key) : NumberText(line, key);
      if (!value) continue;
      // A passage's item keeps the cell's look whatever its length.
      const bool wide = &columns == &kGoods && c == 0 && GbkLength(*value) > kLongGoodsNameBytes;
      out.cells.push_back({kColumns[c], key, row, *value, wide});
    }
    ++row;
  }
}

}  // namespace

const std::vector<const char*>& DetailFieldKeys() {
  static const std::vector<const char*> keys = {"jqbh",   "fpdm",   "fphm",   "kprq",   "jym",   "gfmc",
                                                "gfsh",   "gfdzdh", "gfyhzh", "xfmc",   "xfsh",  "xfdzdh",
                                                "xfyhzh", "mm",     "bz",     "jshjxx", "jshjdx"};
  return keys;
}

const std::vector<std::pair<const char*, const char*>>& DetailHeads(bool toll) {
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
  return toll ? passages : goods;
}

InvoiceDetail ReadInvoiceDetail(const rapidjson::Value& r) {
  InvoiceDetail out;
  auto text = [&](const char* key) { return StringMember(r, key); };
  const auto dq = text("dq");
  const auto useType = text("fpUseType");
  if (dq && useType) {
    out.title = *dq + KindName(*useType);
    out.tollHeads = *useType == "14";
  }
  if (Int64Member(r, "sfzf") == 1) out.mark = "已作废";
  if (Int64Member(r, "sfhc") == 1) out.mark = "已红冲";  // wins when both are set
  out.sfcy = int(Int64Member(r, "sfcy").value_or(0));
  out.cytime = text("cytime");
  out.message = WithRecordHistory(text("sfcymessage"), r);  // with an earlier check or reimbursement
  out.link = text("cyFile");

  for (const char* key : {"jqbh", "fpdm", "kprq", "jym", "gfmc", "gfsh", "gfdzdh", "gfyhzh", "jshjdx", "xfmc", "xfsh",
                          "xfdzdh", "xfyhzh"}) {
    if (auto value = text(key)) out.fields.emplace_back(key, *value);
  }
  if (auto remarks = text("remarks")) out.fields.emplace_back("bz", *remarks);
  // A fully digital invoice's 20-digit number does not fit a 64-bit integer: it comes as text.
  if (auto number = Int64Member(r, "fphm")) {
    out.fields.emplace_back("fphm", std::to_string(*number));
  } else if (auto numberText = text("fphm")) {
    out.fields.emplace_back("fphm", *numberText);
  }
  if (auto total = NumberText(r, "jshjxx")) out.fields.emplace_back("jshjxx", *total);
  if (auto mm = text("mm")) out.fields.emplace_back("mm", Unescape(*mm));
  for (const char* key : kLongTextKeys) {
    auto value = text(key);
    if (value && GbkLength(*value) > kLongFieldBytes) out.largeFont.push_back(key);
  }
  ReadLines(r, kGoods, out);
  ReadLines(r, kPassages, out);
  return out;
}

}  // namespace quillet

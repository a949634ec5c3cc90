#pragma once
// What the invoice detail window shows for one record of /fp/info, read from the answer's `result` without
// touching a widget: the window clears itself and applies this. Texts are UTF-8.
#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillet {

// One cell of the line table: column container, key ("wwmc", "je", ...), 0-based line, text.
struct DetailCell {
  const char* column;
  const char* key;
  int row;
  std::string text;
  bool wide;         // a long goods name: the smaller font
  bool copy = true;  // with a copy button (the 合计 caption has none)
};

// What the line table's first five columns hold: goods, a toll invoice's passages, a railway e-ticket's trip.
enum class DetailTable { kGoods, kPassages, kTrip };

struct InvoiceDetail {
  std::optional<std::string> title;  // the kind's name, after the region for older kinds
  DetailTable table = DetailTable::kGoods;
  std::optional<std::string> mark;  // "已作废" or "已红冲"
  int sfcy = 0;                     // 1 agrees, 2 disagrees, anything else: not verified
  std::optional<std::string> cytime;
  // What the check said beyond the result the window shows anyway ("开票日期不符"); unset when it said
  // nothing more.
  std::optional<std::string> message;
  std::optional<std::string> link;                          // cyFile: the result page's address (may be empty)
  std::vector<std::pair<const char*, std::string>> fields;  // label key ("fpdm", "bz", ...) and its text
  std::vector<const char*> largeFont;                       // label keys whose text is long
  std::vector<DetailCell> cells;                            // the lines, then the 合计 row (金额 and 税额)
};

// A key that is missing or of another type leaves its part unset. Amounts show two decimals; quantities
// and unit prices the decimals they carry, without trailing zeros; rates as percentages ("13%"), or the
// text the invoice prints ("免税").
InvoiceDetail ReadInvoiceDetail(const rapidjson::Value& result);

// The seventeen header labels a cleared window empties (the title excluded).
const std::vector<const char*>& DetailFieldKeys();
// The five first table headers: goods ("项目名称", "规格型号", ...), passages ("项目名称", "车牌号", ...) or
// a trip ("行程", "车次", ...).
const std::vector<std::pair<const char*, const char*>>& DetailHeads(DetailTable table);

}  // namespace quillet

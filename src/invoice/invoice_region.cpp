/*
 * Finds the issuing region by cutting the region digits out of an invoice code or number and
 * matching them against a prefix table.
 */
#include "invoice/invoice_region.h"

namespace quillet {
namespace {

struct Region {
  const char* digits;
  const char* name;
};

// Cities separately planned for tax purposes come first: their four digits win over their province's two.
constexpr Region kRegions[] = {
    {"2102", "大连"}, {"3302", "宁波"}, {"3502", "厦门"}, {"3702", "青岛"}, {"4403", "深圳"}, {"11", "北京"},
    {"12", "天津"},   {"13", "河北"},   {"14", "山西"},   {"15", "内蒙古"}, {"21", "辽宁"},   {"22", "吉林"},
    {"23", "黑龙江"}, {"31", "上海"},   {"32", "江苏"},   {"33", "浙江"},   {"34", "安徽"},   {"35", "福建"},
    {"36", "江西"},   {"37", "山东"},   {"41", "河南"},   {"42", "湖北"},   {"43", "湖南"},   {"44", "广东"},
    {"45", "广西"},   {"46", "海南"},   {"50", "重庆"},   {"51", "四川"},   {"52", "贵州"},   {"53", "云南"},
    {"54", "西藏"},   {"61", "陕西"},   {"62", "甘肃"},   {"63", "青海"},   {"64", "宁夏"},   {"65", "新疆"},
};

// The first row whose digits begin `four` wins: "3702" gives "青岛", while "3701" passes that row
// and reaches "37", "山东". Digits without a row give an empty text.
std::string Lookup(std::string_view four) {
  for (const auto& r : kRegions) {
    std::string_view d = r.digits;
    if (four.substr(0, d.size()) == d) return r.name;
  }
  return "";
}

}  // namespace

std::string InvoiceRegion(std::string_view code, std::string_view number) {
  // A 12-digit code has one digit before the region, a 10-digit code none. The length tests also
  // keep substr within the text.
  if (code.size() == 12) return Lookup(code.substr(1, 4));
  if (code.size() == 10) return Lookup(code.substr(0, 4));
  // Only two digits are passed here, so the four-digit city rows cannot match.
  if (code.empty() && number.size() == 20) return Lookup(number.substr(2, 2));
  return "";
}

}  // namespace quillet

#include "app/records_table.h"

namespace quillet {
namespace {

// Columns holding amounts: numbers in an export, so a spreadsheet can add them up.
constexpr size_t kTotalColumn = 10;
constexpr size_t kTaxColumn = 11;

}  // namespace

const std::vector<std::string>& RecordColumnHeaders() {
  static const std::vector<std::string> headers = {"查验结果", "报销状态", "发票状态", "查验时间", "发票类型",
                                                   "发票代码", "发票号码", "开票日期", "销方名称", "销方税号",
                                                   "价税合计", "税额",     "购方税号", "购方名称"};
  return headers;
}

std::vector<std::string> RecordColumnTexts(const ListedInvoice& r) {
  return {CheckStateText(r.sfcy),
          ReimbursedText(r.sfbx),
          InvoiceStateText(r),
          r.cytime,
          UseTypeText(r.fpUseType),
          r.fpdm,
          r.fphm,
          r.kprq,
          r.xfmc,
          r.xfsh,
          AmountText(r.jshjxx),
          AmountText(r.hjse),
          r.gfsh,
          r.gfmc};
}

Table RecordsTable(const std::vector<ListedInvoice>& records) {
  Table table{RecordColumnHeaders(), {}};
  table.rows.reserve(records.size());
  for (const ListedInvoice& r : records) {
    std::vector<Cell> row;
    for (std::string& text : RecordColumnTexts(r)) row.emplace_back(std::move(text));
    row[kTotalColumn] = r.jshjxx ? Cell::Number(*r.jshjxx, 2) : Cell();
    row[kTaxColumn] = r.hjse ? Cell::Number(*r.hjse, 2) : Cell();
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace quillet

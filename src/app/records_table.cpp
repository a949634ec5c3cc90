/*
 * Maps each ListedInvoice to one row in two forms: plain strings for the screen and typed cells
 * for the export. Headers and values are matched by position alone, so a column added, dropped or
 * moved in a header list needs the same change in its row builder. The two orders differ: the
 * screen puts the total before the tax, the export the tax before the total.
 */
#include "app/records_table.h"

namespace quillet {

const std::vector<std::string>& RecordColumnHeaders() {
  // Built on the first call and kept until exit, so the returned reference stays valid for
  // callers.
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

const std::vector<std::string>& RecordExportHeaders() {
  static const std::vector<std::string> headers = {"查验结果", "查验异常原因", "报销状态", "报销日期", "发票状态",
                                                   "重复发票", "首次查验日期", "查验时间", "发票类型", "发票代码",
                                                   "发票号码", "开票日期",     "销方名称", "销方税号", "金额(不含税)",
                                                   "税率",     "税额",         "价税合计", "购方税号", "购方名称"};
  return headers;
}

Table RecordsTable(const std::vector<ListedInvoice>& records) {
  Table table{RecordExportHeaders(), {}};
  table.rows.reserve(records.size());
  // Tests whether a value is present, not whether it is zero: 0.0 becomes a number cell, a missing
  // amount an empty one.
  auto amount = [](const std::optional<double>& v) { return v ? Cell::Number(*v, 2) : Cell(); };
  for (const ListedInvoice& r : records) {
    // The reimbursement day is written only when sfbx is 1, whatever reimbursedDay holds; a
    // non-empty firstCheckDay is what marks the row as a duplicate.
    table.rows.push_back({Cell(CheckStateText(r.sfcy)),
                          Cell(CheckFailureText(r)),
                          Cell(ReimbursedText(r.sfbx)),
                          Cell::Date(r.sfbx == 1 ? r.reimbursedDay : ""),
                          Cell(InvoiceStateText(r)),
                          Cell(r.firstCheckDay.empty() ? "" : "重复"),
                          Cell::Date(r.firstCheckDay),
                          Cell::Date(r.cytime),
                          Cell(UseTypeText(r.fpUseType)),
                          Cell::Code(r.fpdm),
                          Cell::Code(r.fphm),
                          Cell::Date(r.kprq),
                          Cell(r.xfmc),
                          Cell::Code(r.xfsh),
                          amount(r.je),
                          Cell(r.slv),
                          amount(r.hjse),
                          amount(r.jshjxx),
                          Cell::Code(r.gfsh),
                          Cell(r.gfmc)});
  }
  return table;
}

}  // namespace quillet

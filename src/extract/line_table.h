#pragma once
// The goods lines of an invoice page (or a toll invoice's passage lines), read from its text lines by
// position. The table lies between its header row ("项目名称" or "货物或应税劳务、服务名称", "规格型号",
// "单位", "数量", "单价", "金额", "税率", "税额"; toll invoices: "车牌号", "类型", "通行日期起",
// "通行日期止") and the "合计" row. Every line has a tax rate ("13%", "免税", "不征税", "***"), which
// anchors its row; the amount left of it and the tax right of it; the two columns before the amount hold
// numbers (quantity and unit price, or the passage dates), the first three texts by their headers. Text
// below a row that anchors nothing continues that row's cells (a wrapped goods name).
#include <vector>

#include "invoice/invoice_data.h"
#include "pdf/page_text.h"

namespace quillet::extract {

// Sets the goods or passage lines of `data` when it has none and the page holds such a table.
void ApplyLineTable(const std::vector<PageTextLine>& lines, InvoiceData& data);

}  // namespace quillet::extract

#pragma once
// Named fields of an invoice page read from its text lines by position: a label ("名称", "纳税人识别号",
// "开票日期", ...) and the text after it on the same line or beside it on the same row. Works for the
// older VAT layout (buyer block above the seller block) and the fully digital one (buyer left, seller
// right): in both the buyer's label comes first in row order.
#include <string>
#include <vector>

#include "invoice/invoice_data.h"
#include "pdf/page_text.h"

namespace quillet::extract {

// Fills the empty fields of `data` that the page's text tells; amounts that the QR text gave stay and
// help to pick the others among the page's "¥" figures. A fully digital invoice without a kind gets the
// one its title tells, and a railway e-ticket its trip.
void ApplyPageFields(const std::vector<PageTextLine>& lines, InvoiceData& data);

// The kind the page's fully digital title tells ("31", "32", "51"); empty when it has none.
std::string TitleKind(const std::vector<PageTextLine>& lines);

}  // namespace quillet::extract

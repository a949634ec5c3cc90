#pragma once
// The columns of the verification records, as the records window shows them and as its export writes
// them: one list of headers and one text per column, so the file matches the screen.
#include <string>
#include <vector>

#include "export/table_export.h"
#include "invoice/record_list.h"

namespace quillet {

// UTF-8 headers, in column order.
const std::vector<std::string>& RecordColumnHeaders();
// The record's text in every column (amounts with two decimals).
std::vector<std::string> RecordColumnTexts(const ListedInvoice& record);
// The records as a table to export: the same columns, the two amounts as numbers.
Table RecordsTable(const std::vector<ListedInvoice>& records);

}  // namespace quillet

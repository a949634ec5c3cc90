#pragma once
// The columns of the verification records, as the records window shows them and as its export writes
// them. The export holds the screen's columns and what an accountant needs besides: the amount without
// tax, the rates, why a check disagreed, when it was reimbursed and whether it is a duplicate.
#include <string>
#include <vector>

#include "export/table_export.h"
#include "invoice/record_list.h"

namespace quillet {

// UTF-8 headers, in column order.
const std::vector<std::string>& RecordColumnHeaders();
// The record's text in every column (amounts with two decimals).
std::vector<std::string> RecordColumnTexts(const ListedInvoice& record);
// The export's headers, in column order.
const std::vector<std::string>& RecordExportHeaders();
// The records as a table to export: amounts as numbers, days and times as dates, codes and tax numbers as
// codes (kept as text by spreadsheets). A field the service did not send is an empty cell.
Table RecordsTable(const std::vector<ListedInvoice>& records);

}  // namespace quillet

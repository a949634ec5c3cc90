#pragma once
// Records of one account written straight into a companion service's store, as extractions leave them
// (not verified yet), for the tests of the records list and of the jobs that verify records again.
#include <cstdint>
#include <string>
#include <vector>

#include "invoice/invoice_data.h"

namespace quillet::test {

// An ordinary invoice numbered from `n`: seller and buyer names alternate, amounts differ.
InvoiceData SeededInvoice(int n);
// Adds the invoices as records of the account of `phone` (which must have logged in once) to the store
// at `database`, with the check result `sfcy` (0: not verified yet); their ids, in order. Uses the
// account's extraction quota.
std::vector<int64_t> SeedRecords(const std::string& database, const std::string& phone,
                                 const std::vector<InvoiceData>& invoices, int sfcy = 0);
// Enters the invoices in the service's registry, so verifying them agrees.
void RegisterInvoices(const std::string& database, const std::vector<InvoiceData>& invoices);
// Records of the account not verified yet (sfcy 0).
int UnverifiedRecords(const std::string& database, const std::string& phone);
// (verifications, extractions) the account has left.
std::pair<int, int> QuotaLeft(const std::string& database, const std::string& phone);

}  // namespace quillet::test

/*
 * Keeps issued invoices as JSON rows keyed by code and number, with two marks that are changed
 * separately. Open must succeed before the other calls, since each of them leases a connection
 * from the shared database. An invoice is turned into JSON on the way in and parsed again on the
 * way out.
 */
#include "server/sqlite_registry.h"

#include "invoice/invoice_json.h"

namespace quillet::server {
bool SqliteInvoiceRegistry::Open(const std::string& path, std::string* error) {
  db_ = sql::Database::Open(path, error);
  return db_ != nullptr;
}

bool SqliteInvoiceRegistry::Register(const InvoiceData& invoice, const std::string& file, int64_t now) {
  sql::Lease c = db_->Acquire();
  // The marks are absent from the update list, so registering an invoice again keeps them.
  sql::Statement st(*c,
                    "INSERT INTO issued_invoices(code, number, data, file, registered_at) VALUES(?,?,?,?,?) "
                    "ON CONFLICT(code, number) DO UPDATE SET data=excluded.data, file=excluded.file, "
                    "registered_at=excluded.registered_at");
  st.Bind(1, invoice.code).Bind(2, invoice.number).Bind(3, InvoiceToJson(invoice, false)).Bind(4, file).Bind(5, now);
  return st.Done();
}

int SqliteInvoiceRegistry::SetMarks(const std::string& code, const std::string& number, bool voided, bool reversed,
                                    bool clear) {
  sql::Lease c = db_->Acquire();
  sql::Statement st(
      *c, (std::string("UPDATE issued_invoices SET ") + sql::kSetMarks + " WHERE code=?4 AND number=?5").c_str());
  // Fills ?1 to ?3, so code and number follow as ?4 and ?5. Voided alone binds 1, 1, 0: sfzf
  // becomes 1 and sfhc stays.
  sql::BindMarkChange(st, voided, reversed, clear);
  st.Bind(4, code).Bind(5, number);
  if (!st.Done()) return -1;
  return st.Changes() > 0 ? 1 : 0;
}

std::optional<RegisteredInvoice> SqliteInvoiceRegistry::Find(const std::string& code, const std::string& number) {
  sql::Lease c = db_->Acquire();
  sql::Statement st(*c, "SELECT data, file, registered_at, sfzf, sfhc FROM issued_invoices WHERE code=? AND number=?");
  st.Bind(1, code).Bind(2, number);
  if (st.Step() != sql::kRow) return std::nullopt;
  auto invoice = InvoiceFromJson(st.Text(0));
  // Stored JSON that does not parse reads as not registered.
  if (!invoice) return std::nullopt;
  return RegisteredInvoice{*invoice, {int(st.Int(3)), int(st.Int(4))}, st.Text(1), st.Int(2)};
}

}  // namespace quillet::server

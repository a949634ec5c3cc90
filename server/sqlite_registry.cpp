#include "server/sqlite_registry.h"

#include "invoice/invoice_json.h"
#include "server/sqlite_util.h"

namespace quillet::server {
namespace {

// The invoice is kept whole as its JSON; code and number are the key a check looks it up by.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS issued_invoices(
  code TEXT NOT NULL,
  number TEXT NOT NULL,
  data TEXT NOT NULL,
  file TEXT NOT NULL,
  registered_at INTEGER NOT NULL,
  PRIMARY KEY(code, number));
)sql";

}  // namespace

SqliteInvoiceRegistry::~SqliteInvoiceRegistry() { sqlite3_close_v2(db_); }

bool SqliteInvoiceRegistry::Open(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  sqlite3_close_v2(db_);
  db_ = sql::OpenDatabase(path, kSchema, error);
  return db_ != nullptr;
}

bool SqliteInvoiceRegistry::Register(const InvoiceData& invoice, const std::string& file, int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  sql::Statement st(db_,
                    "INSERT INTO issued_invoices(code, number, data, file, registered_at) VALUES(?,?,?,?,?) "
                    "ON CONFLICT(code, number) DO UPDATE SET data=excluded.data, file=excluded.file, "
                    "registered_at=excluded.registered_at");
  st.Bind(1, invoice.code).Bind(2, invoice.number).Bind(3, InvoiceToJson(invoice, false)).Bind(4, file).Bind(5, now);
  return st.Done();
}

std::optional<RegisteredInvoice> SqliteInvoiceRegistry::Find(const std::string& code, const std::string& number) {
  std::lock_guard<std::mutex> lock(mutex_);
  sql::Statement st(db_, "SELECT data, file, registered_at FROM issued_invoices WHERE code=? AND number=?");
  st.Bind(1, code).Bind(2, number);
  if (st.Step() != SQLITE_ROW) return std::nullopt;
  auto invoice = InvoiceFromJson(st.Text(0));
  if (!invoice) return std::nullopt;
  return RegisteredInvoice{*invoice, st.Text(1), st.Int(2)};
}

}  // namespace quillet::server

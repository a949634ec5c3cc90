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

// Added after the table's first form; a registry written before them gets them when opened.
constexpr const char* kMarkColumns[] = {"sfzf", "sfhc"};

}  // namespace

SqliteInvoiceRegistry::~SqliteInvoiceRegistry() { sqlite3_close_v2(db_); }

bool SqliteInvoiceRegistry::Open(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  sqlite3_close_v2(db_);
  db_ = sql::OpenDatabase(path, kSchema, error);
  if (!db_) return false;
  for (const char* column : kMarkColumns) {
    if (!sql::AddMissingColumn(db_, "issued_invoices", column, "INTEGER NOT NULL DEFAULT 0")) {
      if (error) *error = std::string("cannot prepare the registry of ") + path + ": " + sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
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

int SqliteInvoiceRegistry::SetMarks(const std::string& code, const std::string& number, bool voided, bool reversed,
                                    bool clear) {
  std::lock_guard<std::mutex> lock(mutex_);
  sql::Statement st(
      db_, (std::string("UPDATE issued_invoices SET ") + sql::kSetMarks + " WHERE code=?4 AND number=?5").c_str());
  sql::BindMarkChange(st, voided, reversed, clear);
  st.Bind(4, code).Bind(5, number);
  if (!st.Done()) return -1;
  return sqlite3_changes(db_) > 0 ? 1 : 0;
}

std::optional<RegisteredInvoice> SqliteInvoiceRegistry::Find(const std::string& code, const std::string& number) {
  std::lock_guard<std::mutex> lock(mutex_);
  sql::Statement st(db_, "SELECT data, file, registered_at, sfzf, sfhc FROM issued_invoices WHERE code=? AND number=?");
  st.Bind(1, code).Bind(2, number);
  if (st.Step() != SQLITE_ROW) return std::nullopt;
  auto invoice = InvoiceFromJson(st.Text(0));
  if (!invoice) return std::nullopt;
  return RegisteredInvoice{*invoice, {int(st.Int(3)), int(st.Int(4))}, st.Text(1), st.Int(2)};
}

}  // namespace quillet::server

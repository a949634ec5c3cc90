/*
 * Turns rows of check_records into CheckRecord values and looks one up by its result page's key.
 * Open sets the database, which a lookup then needs; Read leases a connection, runs the shared
 * SELECT and hands the row to ReadCheckRecord.
 */
#include "server/check_records.h"

#include "invoice/invoice_json.h"

namespace quillet::server {
namespace {

// ReadCheckRecord reads by position, so a change of order here must be made there too.
constexpr const char* kColumns =
    "SELECT id, account_id, fpdm, fphm, kprq, jym, kpje, sfcy, message, cytime, invoice, file_key FROM check_records ";

}  // namespace

CheckRecord ReadCheckRecord(sql::Statement& st) {
  CheckRecord r;
  r.id = st.Int(0);
  r.accountId = st.Int(1);
  r.fpdm = st.Text(2);
  r.fphm = st.Text(3);
  r.kprq = st.Text(4);
  r.jym = st.Text(5);
  r.kpje = st.Text(6);
  r.sfcy = int(st.Int(7));
  r.message = st.Text(8);
  r.cytime = st.Text(9);
  // Stored JSON that cannot be parsed gives an empty invoice; the rest of the record is still
  // returned.
  r.invoice = InvoiceFromJson(st.Text(10)).value_or(InvoiceData{});
  r.fileKey = st.Text(11);
  return r;
}

bool CheckRecords::Open(const std::string& path, std::string* error) {
  db_ = sql::Database::Open(path, error);
  return db_ != nullptr;
}

std::optional<CheckRecord> CheckRecords::Read(const char* where, int64_t id, const std::string& key) {
  sql::Lease c = db_->Acquire();
  sql::Statement st(*c, (std::string(kColumns) + where).c_str());
  if (key.empty()) {
    st.Bind(1, id);
  } else {
    st.Bind(1, key);
  }
  if (st.Step() != sql::kRow) return std::nullopt;
  return ReadCheckRecord(st);
}

std::optional<CheckRecord> CheckRecords::ByFileKey(const std::string& key) {
  // Read takes an empty key to mean a lookup by id.
  if (key.empty()) return std::nullopt;
  return Read("WHERE file_key=?", 0, key);
}

}  // namespace quillet::server

#include "server/check_records.h"

#include "invoice/invoice_json.h"
#include "server/sqlite_util.h"

namespace quillet::server {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS check_records(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL,
  fpdm TEXT NOT NULL, fphm TEXT NOT NULL, kprq TEXT NOT NULL, jym TEXT NOT NULL, kpje TEXT NOT NULL,
  sfcy INTEGER NOT NULL,
  message TEXT NOT NULL,
  cytime TEXT NOT NULL,
  invoice TEXT NOT NULL,
  file_key TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS check_records_account ON check_records(account_id);
)sql";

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
  r.invoice = InvoiceFromJson(st.Text(10)).value_or(InvoiceData{});
  r.fileKey = st.Text(11);
  return r;
}

CheckRecords::~CheckRecords() { sqlite3_close_v2(db_); }

bool CheckRecords::Open(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  sqlite3_close_v2(db_);
  db_ = sql::OpenDatabase(path, kSchema, error);
  return db_ != nullptr;
}

std::optional<CheckRecord> CheckRecords::Read(const char* where, int64_t id, const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  sql::Statement st(db_, (std::string(kColumns) + where).c_str());
  if (key.empty()) {
    st.Bind(1, id);
  } else {
    st.Bind(1, key);
  }
  if (st.Step() != SQLITE_ROW) return std::nullopt;
  return ReadCheckRecord(st);
}

std::optional<CheckRecord> CheckRecords::ByFileKey(const std::string& key) {
  if (key.empty()) return std::nullopt;
  return Read("WHERE file_key=?", 0, key);
}

}  // namespace quillet::server

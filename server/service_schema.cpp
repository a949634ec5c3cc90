#include "server/service_schema.h"

#include <algorithm>

#include "server/database.h"

namespace quillet::server {
namespace {

// ---- SQLite: the tables as the first versions made them, then what later versions added ----

constexpr const char* kSqliteAccounts = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  username TEXT NOT NULL,
  fpsl INTEGER NOT NULL DEFAULT 0,
  fpcysl INTEGER NOT NULL DEFAULT 0,
  fptqye INTEGER NOT NULL DEFAULT 0,
  fpcyye INTEGER NOT NULL DEFAULT 0,
  amount REAL NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sms_codes(
  phone TEXT PRIMARY KEY,
  salt TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  wrong_tries INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS tokens(
  hash TEXT PRIMARY KEY,
  kind INTEGER NOT NULL,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  expires_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS tokens_expiry ON tokens(expires_at);
CREATE TABLE IF NOT EXISTS orders(
  id INTEGER PRIMARY KEY,
  out_trade_no TEXT NOT NULL UNIQUE,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  total_fee INTEGER NOT NULL,
  verifications INTEGER NOT NULL,
  extractions INTEGER NOT NULL,
  paid INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  paid_at INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS orders_by_account ON orders(account_id, paid, created_at);
CREATE TABLE IF NOT EXISTS rate_windows(
  name TEXT PRIMARY KEY,
  window_start INTEGER NOT NULL,
  events INTEGER NOT NULL);
)sql";

// The invoice is kept whole as its JSON; code and number are the key a check looks it up by.
constexpr const char* kSqliteRegistry = R"sql(
CREATE TABLE IF NOT EXISTS issued_invoices(
  code TEXT NOT NULL,
  number TEXT NOT NULL,
  data TEXT NOT NULL,
  file TEXT NOT NULL,
  registered_at INTEGER NOT NULL,
  PRIMARY KEY(code, number));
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

struct Column {
  const char* table;
  const char* name;
  const char* type;
};

// Columns added after their table's first form; a file written before them gets them when opened.
// usetype NULL marks a record whose list columns have not been filled from its invoice yet.
constexpr Column kAddedColumns[] = {
    {"issued_invoices", "sfzf", "INTEGER NOT NULL DEFAULT 0"},
    {"issued_invoices", "sfhc", "INTEGER NOT NULL DEFAULT 0"},
    {"check_records", "md5", "TEXT NOT NULL DEFAULT ''"},
    {"check_records", "file", "TEXT NOT NULL DEFAULT ''"},
    {"check_records", "usetype", "TEXT"},
    {"check_records", "gfmc", "TEXT NOT NULL DEFAULT ''"},
    {"check_records", "gfsh", "TEXT NOT NULL DEFAULT ''"},
    {"check_records", "xfmc", "TEXT NOT NULL DEFAULT ''"},
    {"check_records", "xfsh", "TEXT NOT NULL DEFAULT ''"},
    {"check_records", "kprq_day", "TEXT NOT NULL DEFAULT ''"},
    {"check_records", "jshj", "TEXT NOT NULL DEFAULT ''"},
    {"check_records", "se", "TEXT NOT NULL DEFAULT ''"},
    {"check_records", "je_cents", "INTEGER NOT NULL DEFAULT 0"},
    {"check_records", "se_cents", "INTEGER NOT NULL DEFAULT 0"},
    {"check_records", "jshj_cents", "INTEGER NOT NULL DEFAULT 0"},
    {"check_records", "sfbx", "INTEGER NOT NULL DEFAULT 0"},
    {"check_records", "sfzf", "INTEGER NOT NULL DEFAULT 0"},
    {"check_records", "sfhc", "INTEGER NOT NULL DEFAULT 0"},
    {"check_records", "bx_time", "TEXT NOT NULL DEFAULT ''"},
    {"check_records", "bx_confirmed", "INTEGER NOT NULL DEFAULT 0"},
};

// Every filtered column and the summed amounts in one index ordered by id: a filtered count with its sums
// or a page reads the index only (never the records' invoice texts), newest first without sorting, and
// then fetches the page's rows. It replaces an older index without the amounts.
constexpr const char* kSqliteRecordIndexes = R"sql(
CREATE INDEX IF NOT EXISTS check_records_file ON check_records(account_id, md5);
CREATE INDEX IF NOT EXISTS check_records_unfilled ON check_records(account_id) WHERE usetype IS NULL;
CREATE INDEX IF NOT EXISTS check_records_number ON check_records(account_id, fphm);
DROP INDEX IF EXISTS check_records_list;
CREATE INDEX IF NOT EXISTS check_records_listing ON check_records(account_id, id, sfbx, sfcy, usetype,
  kprq_day, cytime, sfzf, sfhc, fpdm, fphm, gfsh, xfsh, xfmc, gfmc, je_cents, se_cents, jshj_cents);
CREATE INDEX IF NOT EXISTS check_records_sums ON check_records(account_id, je_cents, se_cents, jshj_cents);
)sql";

// Steps from one version to the next, run in order before the tables above are made sure of.
// 1 -> 2: login codes are kept as salted hashes; the few pending clear ones are dropped (a code lives
// for minutes, and the client simply asks again). 2 -> 3: the registry, records and rate windows joined
// the versioned schema (their columns are added above).
constexpr const char* kSqliteSteps[] = {"", "DROP TABLE IF EXISTS sms_codes;", ""};

bool HasColumn(sql::Connection& c, const char* table, const char* column, bool* has) {
  sql::Statement st(c, "SELECT 1 FROM pragma_table_info(?) WHERE name=?");
  st.Bind(1, std::string(table)).Bind(2, std::string(column));
  const int rc = st.Step();
  *has = rc == sql::kRow;
  return rc == sql::kRow || rc == sql::kDone;
}

bool PrepareSqlite(sql::Connection& c, std::string* error) {
  int64_t current = -1;
  {
    sql::Statement version(c, "PRAGMA user_version");
    if (version.Step() == sql::kRow) current = version.Int(0);
  }
  if (current < 0) {
    *error = c.LastError();
    return false;
  }
  if (current > kServiceSchemaVersion) {
    *error = "written by a newer quillet-service (schema " + std::to_string(current) + ")";
    return false;
  }
  sql::Transaction tx(c);
  bool ok = bool(tx);
  for (int64_t v = std::max<int64_t>(current, 1); ok && current > 0 && v < kServiceSchemaVersion; ++v) {
    ok = c.Exec(kSqliteSteps[v]);
  }
  ok = ok && c.Exec(kSqliteAccounts) && c.Exec(kSqliteRegistry);
  // Records listed before the amount had its column are filled again the next time they are listed.
  bool hadAmount = false;
  ok = ok && HasColumn(c, "check_records", "jshj_cents", &hadAmount);
  for (const Column& col : kAddedColumns) {
    bool has = false;
    ok = ok && HasColumn(c, col.table, col.name, &has);
    // Names are the code's own, never outside input.
    if (ok && !has) ok = c.Exec(std::string("ALTER TABLE ") + col.table + " ADD COLUMN " + col.name + " " + col.type);
  }
  ok = ok && (hadAmount || c.Exec("UPDATE check_records SET usetype=NULL"));
  ok = ok && c.Exec(kSqliteRecordIndexes);
  ok = ok && c.Exec("PRAGMA user_version=" + std::to_string(kServiceSchemaVersion)) && tx.Commit();
  if (!ok) *error = c.LastError();
  return ok;
}

// ---- PostgreSQL: the whole schema of version 3, the first one PostgreSQL had ----
// As on SQLite, the listing index carries every filtered column and the summed amounts, so a filtered
// count with its sums or a page is an index-only scan once the table is vacuumed (autovacuum keeps it so);
// the unfiltered totals read the narrow sums index.

constexpr const char* kPostgresSchema = R"sql(
CREATE TABLE IF NOT EXISTS schema_version(version BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  username TEXT NOT NULL,
  fpsl BIGINT NOT NULL DEFAULT 0,
  fpcysl BIGINT NOT NULL DEFAULT 0,
  fptqye BIGINT NOT NULL DEFAULT 0,
  fpcyye BIGINT NOT NULL DEFAULT 0,
  amount DOUBLE PRECISION NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  CHECK (fptqye >= 0 AND fpcyye >= 0));
CREATE TABLE IF NOT EXISTS sms_codes(
  phone TEXT PRIMARY KEY,
  salt TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  sent_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  wrong_tries BIGINT NOT NULL DEFAULT 0,
  used BIGINT NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS tokens(
  hash TEXT PRIMARY KEY,
  kind BIGINT NOT NULL,
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  expires_at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS tokens_expiry ON tokens(expires_at);
CREATE TABLE IF NOT EXISTS orders(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  out_trade_no TEXT NOT NULL UNIQUE,
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  total_fee BIGINT NOT NULL,
  verifications BIGINT NOT NULL,
  extractions BIGINT NOT NULL,
  paid BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  paid_at BIGINT NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS orders_by_account ON orders(account_id, paid, created_at);
CREATE TABLE IF NOT EXISTS rate_windows(
  name TEXT PRIMARY KEY,
  window_start BIGINT NOT NULL,
  events BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS issued_invoices(
  code TEXT NOT NULL,
  number TEXT NOT NULL,
  data TEXT NOT NULL,
  file TEXT NOT NULL,
  registered_at BIGINT NOT NULL,
  sfzf BIGINT NOT NULL DEFAULT 0,
  sfhc BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY(code, number));
CREATE TABLE IF NOT EXISTS check_records(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  account_id BIGINT NOT NULL,
  fpdm TEXT NOT NULL, fphm TEXT NOT NULL, kprq TEXT NOT NULL, jym TEXT NOT NULL, kpje TEXT NOT NULL,
  sfcy BIGINT NOT NULL,
  message TEXT NOT NULL,
  cytime TEXT NOT NULL,
  invoice TEXT NOT NULL,
  file_key TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL,
  md5 TEXT NOT NULL DEFAULT '',
  file TEXT NOT NULL DEFAULT '',
  usetype TEXT,
  gfmc TEXT NOT NULL DEFAULT '',
  gfsh TEXT NOT NULL DEFAULT '',
  xfmc TEXT NOT NULL DEFAULT '',
  xfsh TEXT NOT NULL DEFAULT '',
  kprq_day TEXT NOT NULL DEFAULT '',
  jshj TEXT NOT NULL DEFAULT '',
  se TEXT NOT NULL DEFAULT '',
  je_cents BIGINT NOT NULL DEFAULT 0,
  se_cents BIGINT NOT NULL DEFAULT 0,
  jshj_cents BIGINT NOT NULL DEFAULT 0,
  sfbx BIGINT NOT NULL DEFAULT 0,
  sfzf BIGINT NOT NULL DEFAULT 0,
  sfhc BIGINT NOT NULL DEFAULT 0,
  bx_time TEXT NOT NULL DEFAULT '',
  bx_confirmed BIGINT NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS check_records_account ON check_records(account_id, id);
CREATE INDEX IF NOT EXISTS check_records_file ON check_records(account_id, md5);
CREATE INDEX IF NOT EXISTS check_records_unfilled ON check_records(account_id) WHERE usetype IS NULL;
CREATE INDEX IF NOT EXISTS check_records_number ON check_records(account_id, fphm);
CREATE INDEX IF NOT EXISTS check_records_listing ON check_records(account_id, id) INCLUDE (sfbx, sfcy, usetype,
  kprq_day, cytime, sfzf, sfhc, fpdm, fphm, gfsh, xfsh, xfmc, gfmc, je_cents, se_cents, jshj_cents);
CREATE INDEX IF NOT EXISTS check_records_sums ON check_records(account_id) INCLUDE (je_cents, se_cents, jshj_cents);
)sql";

bool PreparePostgres(sql::Connection& c, std::string* error) {
  sql::Transaction tx(c);
  // Instances starting together would otherwise race to create the same tables.
  bool ok = bool(tx) && c.Exec("SELECT pg_advisory_xact_lock(7237001)") && c.Exec(kPostgresSchema);
  int64_t current = 0;
  if (ok) {
    sql::Statement version(c, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
    ok = version.Step() == sql::kRow;
    current = version.Int(0);
  }
  if (ok && current > kServiceSchemaVersion) {
    *error = "written by a newer quillet-service (schema " + std::to_string(current) + ")";
    return false;
  }
  if (ok && current < kServiceSchemaVersion) {
    sql::Statement set(c, "DELETE FROM schema_version");
    sql::Statement put(c, "INSERT INTO schema_version(version) VALUES(?)");
    put.Bind(1, kServiceSchemaVersion);
    ok = set.Done() && put.Done();
  }
  ok = ok && tx.Commit();
  if (!ok && error->empty()) *error = c.LastError();
  return ok;
}

}  // namespace

bool PrepareSchema(sql::Connection& c, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  error->clear();
  return c.dialect() == sql::Dialect::Sqlite ? PrepareSqlite(c, error) : PreparePostgres(c, error);
}

const std::vector<std::string>& ServiceTables() {
  static const std::vector<std::string> tables{"accounts",     "sms_codes",       "tokens",       "orders",
                                               "rate_windows", "issued_invoices", "check_records"};
  return tables;
}

}  // namespace quillet::server

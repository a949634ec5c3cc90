/*
 * Copies the service's tables from a SQLite store into an empty PostgreSQL database and checks the
 * copy before keeping it. MigrateStore locks the target's tables, reads their columns and makes
 * sure they are empty, then copies in batches and moves the id sequences on, and last compares a
 * digest of each table on both sides. One column list per table drives both the copying and the
 * digests. The target is written in a single transaction, so a return before the commit leaves no
 * rows behind.
 */
#include "server/store_migration.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "common/files.h"
#include "server/database.h"
#include "server/secrets.h"
#include "server/service_schema.h"

namespace quillet::server {
namespace {

// How a value is read and turned into text; target types other than the integers and double
// precision count as Text.
enum class Kind { Int, Real, Text };

struct Column {
  std::string name;
  Kind kind;
};

// Rows go to PostgreSQL this many at a time (31 columns at most: far below its 65535 parameters).
constexpr int kBatchRows = 200;

// The table's columns as the target's schema has them; their kinds decide how values are read on both
// sides, so the copy and the comparison read each value the same way.
bool TargetColumns(sql::Connection& to, const std::string& table, std::vector<Column>* columns) {
  sql::Statement st(to,
                    "SELECT column_name, data_type FROM information_schema.columns WHERE table_schema=current_schema() "
                    "AND table_name=? ORDER BY ordinal_position");
  st.Bind(1, table);
  int rc;
  while ((rc = st.Step()) == sql::kRow) {
    const std::string name = st.Text(0), type = st.Text(1);
    // Names go into statements: only the schema's own plain names are taken.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        }))
      return false;
    columns->push_back({name, type == "bigint" || type == "integer" ? Kind::Int
                              : type == "double precision"          ? Kind::Real
                                                                    : Kind::Text});
  }
  // A table missing from the schema yields no rows, so an empty list counts as failure.
  return rc == sql::kDone && !columns->empty();
}

std::string ColumnList(const std::vector<Column>& columns) {
  std::string list;
  for (const Column& c : columns) list += (list.empty() ? "" : ", ") + c.name;
  return list;
}

// Seventeen significant digits bring a double back exactly: 0.1 becomes 0.10000000000000001, which
// parses to the same value.
std::string RealText(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// One row's values in a form that is the same for both stores: each value tagged null or given with its
// length.
std::string RowText(sql::Statement& st, const std::vector<Column>& columns) {
  // The length keeps neighbouring values apart: "a", "bc" gives 1:a;2:bc; while "ab", "c" gives
  // 2:ab;1:c;. A null is N; and an empty text 0:;, so those two differ as well.
  std::string row;
  for (size_t i = 0; i < columns.size(); ++i) {
    const int col = int(i);
    if (st.IsNull(col)) {
      row += "N;";
      continue;
    }
    const std::string v = columns[i].kind == Kind::Int    ? std::to_string(st.Int(col))
                          : columns[i].kind == Kind::Real ? RealText(st.Real(col))
                                                          : st.Text(col);
    row += std::to_string(v.size()) + ":" + v + ";";
  }
  return row;
}

struct Summary {
  int64_t rows = 0;
  std::string digest;
};

// Rows in any order: each row's hash, sorted, hashed together (the stores order text differently).
bool Summarize(sql::Connection& c, const std::string& table, const std::vector<Column>& columns, Summary* out) {
  sql::Statement st(c, "SELECT " + ColumnList(columns) + " FROM " + table);
  // Holds one hash per row, not the rows themselves. Equal rows each keep their entry, so a lost
  // duplicate changes the digest.
  std::vector<std::string> hashes;
  int rc;
  while ((rc = st.Step()) == sql::kRow) hashes.push_back(Sha256Hex(RowText(st, columns)));
  // A read that broke off must not pass for a shorter table.
  if (rc != sql::kDone) return false;
  std::sort(hashes.begin(), hashes.end());
  std::string all;
  all.reserve(hashes.size() * 64);
  for (const std::string& h : hashes) all += h;
  out->rows = int64_t(hashes.size());
  out->digest = Sha256Hex(all);
  return true;
}

bool Fail(std::string* error, const std::string& what, sql::Connection* c = nullptr) {
  *error = what + (c && !c->LastError().empty() ? ": " + c->LastError() : "");
  return false;
}

// Inserts the buffered rows in one statement.
bool Flush(sql::Connection& to, const std::string& table, const std::vector<Column>& columns,
           std::vector<std::vector<std::optional<std::string>>>* rows) {
  // VALUES without rows is not valid SQL; the last call for a table gets here when its row count
  // is a multiple of the batch size.
  if (rows->empty()) return true;
  std::string text = "INSERT INTO " + table + "(" + ColumnList(columns) + ") VALUES";
  int n = 0;
  for (size_t r = 0; r < rows->size(); ++r) {
    text += r ? ",(" : "(";
    // Parameters are numbered across all rows: two rows of three columns give
    // (?1,?2,?3),(?4,?5,?6), and the binding below counts in the same order.
    for (size_t i = 0; i < columns.size(); ++i) text += (i ? ",?" : "?") + std::to_string(++n);
    text += ")";
  }
  sql::Statement insert(to, text);
  n = 0;
  for (const auto& row : *rows) {
    for (const auto& value : row) {
      ++n;
      if (value)
        insert.Bind(n, *value);
      else
        insert.BindNull(n);
    }
  }
  rows->clear();
  return insert.Done();
}

// Buffers rows as text, with a null as an empty optional, and sends them in full batches, then the
// rest: 450 rows go as 200, 200 and 50. The commit is left to the caller.
bool CopyTable(sql::Connection& from, sql::Connection& to, const std::string& table,
               const std::vector<Column>& columns) {
  sql::Statement read(from, "SELECT " + ColumnList(columns) + " FROM " + table);
  std::vector<std::vector<std::optional<std::string>>> batch;
  int rc;
  while ((rc = read.Step()) == sql::kRow) {
    std::vector<std::optional<std::string>> row;
    for (size_t i = 0; i < columns.size(); ++i) {
      const int col = int(i);
      if (read.IsNull(col))
        row.emplace_back();
      else if (columns[i].kind == Kind::Int)
        row.emplace_back(std::to_string(read.Int(col)));
      else if (columns[i].kind == Kind::Real)
        row.emplace_back(RealText(read.Real(col)));
      else
        row.emplace_back(read.Text(col));
    }
    batch.push_back(std::move(row));
    if (batch.size() == size_t(kBatchRows) && !Flush(to, table, columns, &batch)) return false;
  }
  return rc == sql::kDone && Flush(to, table, columns, &batch);
}

bool HasIdentityId(const std::vector<Column>& columns) {
  return std::any_of(columns.begin(), columns.end(), [](const Column& c) { return c.name == "id"; });
}

}  // namespace

bool MigrateStore(const std::string& from, const std::string& to, std::FILE* out, std::string* error) {
  // Fail writes through the pointer, so a caller passing null gets a local string instead.
  std::string ignored;
  if (!error) error = &ignored;
  if (!sql::IsPostgresUrl(to)) return Fail(error, "migrate --to needs a postgresql:// URL");
  if (sql::IsPostgresUrl(from)) return Fail(error, "migrate --from needs a SQLite file");
  // Opening a missing file would make an empty store and "migrate" nothing.
  if (!FileExists(from)) return Fail(error, from + " does not exist");
  std::shared_ptr<sql::Database> source = sql::Database::Open(from, error, 1);
  if (!source) return false;
  std::shared_ptr<sql::Database> target = sql::Database::Open(to, error, 1);
  if (!target) return false;
  // Declared before the transactions, so the leases outlive them: on an early return the
  // transactions end first.
  sql::Lease src = source->Acquire();
  sql::Lease dst = target->Acquire();

  // One snapshot of the source for the copy and the comparison; on the target, one transaction that
  // keeps other writers (a service started early, a second migrate) out until it commits.
  sql::Transaction reading(*src, false);
  if (!reading) return Fail(error, "cannot read " + source->name(), &*src);
  sql::Transaction writing(*dst);
  if (!writing) return Fail(error, "cannot write " + target->name(), &*dst);
  // The lock comes before the emptiness checks, so no other writer can add a row between a check
  // and the copy. PostgreSQL's EXCLUSIVE mode still lets plain reads through.
  std::string tables;
  for (const std::string& table : ServiceTables()) tables += (tables.empty() ? "" : ", ") + table;
  if (!dst->Exec("LOCK TABLE " + tables + " IN EXCLUSIVE MODE"))
    return Fail(error, "cannot lock the tables of " + target->name(), &*dst);

  // Entry t belongs to table t of ServiceTables(), and the later loops use the same index. This
  // loop passes every table before the first row is copied.
  std::vector<std::vector<Column>> columns(ServiceTables().size());
  for (size_t t = 0; t < ServiceTables().size(); ++t) {
    const std::string& table = ServiceTables()[t];
    if (!TargetColumns(*dst, table, &columns[t]))
      return Fail(error, "cannot read the columns of " + table + " in " + target->name(), &*dst);
    sql::Statement any(*dst, "SELECT 1 FROM " + table + " LIMIT 1");
    const int rc = any.Step();
    if (rc == sql::kRow)
      return Fail(error, target->name() + " already holds data (table " + table + "): migrate needs an empty database");
    if (rc != sql::kDone) return Fail(error, "cannot read " + table + " in " + target->name(), &*dst);
  }

  for (size_t t = 0; t < ServiceTables().size(); ++t) {
    const std::string& table = ServiceTables()[t];
    if (!CopyTable(*src, *dst, table, columns[t])) return Fail(error, "copying " + table + " failed", &*dst);
    // New rows continue after the copied ids.
    if (HasIdentityId(columns[t])) {
      // Inserting explicit ids does not advance a sequence, so without this a new row could be
      // given a copied id. With false, setval makes the next id exactly this value: 42 after a
      // highest id of 41, 1 for an empty table.
      sql::Statement next(
          *dst, "SELECT setval(pg_get_serial_sequence(?, 'id'), COALESCE(MAX(id), 0) + 1, false) FROM " + table);
      next.Bind(1, table);
      if (next.Step() != sql::kRow) return Fail(error, "cannot set the next id of " + table, &*dst);
    }
  }

  // Runs inside the same two transactions: the source is still the snapshot that was copied, and
  // the target shows its own uncommitted rows.
  for (size_t t = 0; t < ServiceTables().size(); ++t) {
    const std::string& table = ServiceTables()[t];
    Summary was, now;
    if (!Summarize(*src, table, columns[t], &was)) return Fail(error, "cannot read " + table + " again", &*src);
    if (!Summarize(*dst, table, columns[t], &now)) return Fail(error, "cannot read " + table + " back", &*dst);
    if (was.rows != now.rows || was.digest != now.digest) {
      return Fail(error, "table " + table + " differs after copying (" + std::to_string(was.rows) + " rows, " +
                             std::to_string(now.rows) + " copied; digest " + was.digest + " against " + now.digest +
                             "): nothing was kept");
    }
    // Printed before the commit: a table's line says that it matched, and only the closing line
    // says that the data was kept.
    std::fprintf(out, "%s: %lld rows, digest %s\n", table.c_str(), static_cast<long long>(now.rows),
                 now.digest.c_str());
  }
  if (!writing.Commit()) return Fail(error, "cannot commit to " + target->name(), &*dst);
  std::fprintf(out, "migrated %s to %s\n", source->name().c_str(), target->name().c_str());
  return true;
}

}  // namespace quillet::server

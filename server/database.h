#pragma once
// The service's one way to its database: a SQLite file (the default: nothing to install) or a PostgreSQL
// server (several instances behind a proxy share it). Stores write their SQL once, with "?" (or "?N")
// parameters that are always bound, never spliced in; the few places where the two dialects differ ask
// dialect().
//
// A Database is a small pool of connections. Each store operation leases one connection for its whole
// run (so a transaction stays on one connection) and must not lease a second one while it holds the
// first: helpers take the leased Connection instead.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillet::server::sql {

enum class Dialect { Sqlite, Postgres };

// What Statement::Step() gives.
inline constexpr int kRow = 100;
inline constexpr int kDone = 101;
inline constexpr int kError = 1;

class Connection;

// The backend's half of a statement.
class StatementImpl {
 public:
  virtual ~StatementImpl() = default;
  virtual void BindText(int i, const std::string& s) = 0;
  virtual void BindInt(int i, int64_t v) = 0;
  virtual void BindReal(int i, double v) = 0;
  virtual void BindNull(int i) = 0;
  virtual int Step() = 0;
  virtual int64_t Int(int col) = 0;
  virtual double Real(int col) = 0;
  virtual std::string Text(int col) = 0;
  virtual bool IsNull(int col) = 0;
  virtual int Columns() = 0;
  virtual std::string ColumnName(int col) = 0;
  // Rows the statement inserted, changed or deleted.
  virtual int64_t Changes() = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Dialect dialect() const = 0;
  // Runs statements without parameters (schema, transaction control); false (noted as a storage error)
  // when one fails.
  virtual bool Exec(const std::string& sql) = 0;
  // Null when the statement cannot be prepared (the reason is noted as a storage error).
  virtual std::unique_ptr<StatementImpl> Prepare(const std::string& sql) = 0;
  virtual std::string LastError() = 0;
  // For a pool: whether the connection still works, reconnecting when it was lost.
  virtual bool Usable() { return true; }
};

// A prepared statement; a statement that could not be prepared fails at its first Step (kError), so a
// failed prepare or step is a failure wherever it happens.
class Statement {
 public:
  Statement(Connection& c, const std::string& sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return impl_ != nullptr; }
  Statement& Bind(int i, const std::string& s);
  Statement& Bind(int i, const char* s) { return Bind(i, std::string(s)); }
  Statement& Bind(int i, int64_t v);
  Statement& Bind(int i, int v) { return Bind(i, int64_t(v)); }
  Statement& Bind(int i, double v);
  Statement& BindNull(int i);
  // kRow, kDone or kError.
  int Step();
  bool Done() { return Step() == kDone; }
  int64_t Int(int col);
  double Real(int col);
  std::string Text(int col);
  bool IsNull(int col);
  int Columns();
  std::string ColumnName(int col);
  int64_t Changes();

 private:
  std::unique_ptr<StatementImpl> impl_;
};

// A write transaction: SQLite takes the write lock at once (BEGIN IMMEDIATE), so two of them never both
// read before writing; PostgreSQL code locks the rows it reads (ForUpdate). With `write` false, reads from
// one snapshot. Rolled back unless Commit() succeeded.
class Transaction {
 public:
  explicit Transaction(Connection& c, bool write = true);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  explicit operator bool() const { return ok_; }
  bool Commit();

 private:
  Connection& c_;
  bool ok_;
};

// " FOR UPDATE" on PostgreSQL (a read that a transaction's write depends on), "" on SQLite where the
// transaction holds the write lock already.
const char* ForUpdate(const Connection& c);
// "INDEXED BY name " on SQLite, whose planner needs the hint; "" on PostgreSQL.
std::string IndexedBy(const Connection& c, const char* index);

class Database;

// A connection lent by the pool; given back when dropped.
class Lease {
 public:
  Lease(Database* db, std::unique_ptr<Connection> c) : db_(db), c_(std::move(c)) {}
  ~Lease();
  Lease(Lease&&) = default;
  Connection& operator*() const { return *c_; }
  Connection* operator->() const { return c_.get(); }

 private:
  Database* db_;
  std::unique_ptr<Connection> c_;
};

class Database {
 public:
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // A "postgresql://" (or "postgres://") URL, else a SQLite file (created private when missing). Opens
  // `connections` connections and brings the schema up to date. Null with one line in *error when the URL
  // is malformed, the server refuses or cannot be reached, or the file cannot be opened.
  static std::shared_ptr<Database> Open(const std::string& target, std::string* error, size_t connections = 4);
  // Opens without touching the schema (the schema's own code, and tools that inspect a store).
  static std::shared_ptr<Database> Connect(const std::string& target, std::string* error, size_t connections = 1);

  Dialect dialect() const { return dialect_; }
  // Waits for a free connection.
  Lease Acquire();
  // The target without any password: fit for a log line.
  const std::string& name() const { return name_; }

 private:
  friend class Lease;
  Database() = default;
  void Release(std::unique_ptr<Connection> c);

  Dialect dialect_ = Dialect::Sqlite;
  std::string name_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

bool IsPostgresUrl(const std::string& target);

// Copies a SQLite store, while the service may be writing it, into a new private file `dest` (SQLite's
// online backup: a consistent snapshot). False with one line in *error; PostgreSQL has pg_dump.
bool BackupSqlite(const std::string& source, const std::string& dest, std::string* error);

// The void and reversed marks (sfzf, sfhc) that the registry and the records both carry: an UPDATE's SET
// clause for them, whose first three parameters BindMarkChange fills. A mark asked for is set (or, with
// `clear`, both are cleared); the other keeps its value.
inline constexpr const char* kSetMarks =
    "sfzf=CASE WHEN ?1<>0 THEN ?2 ELSE sfzf END, sfhc=CASE WHEN ?3<>0 THEN ?2 ELSE sfhc END";
void BindMarkChange(Statement& st, bool voided, bool reversed, bool clear);

// The database and its WAL and shared-memory files hold account data: only the service's user may read
// them. SQLite gives the side files the main file's mode, so creating that one 0600 is enough; files
// left wider by an older version are narrowed. False (with the reason) when the file cannot be opened.
bool MakePrivate(const std::string& path, std::string* error);

// "?" and "?N" parameters as PostgreSQL's "$N"; text in quotes is left alone.
std::string PostgresParameters(const std::string& sql);

}  // namespace quillet::server::sql

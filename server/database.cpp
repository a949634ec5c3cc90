/*
 * Runs the same store code on SQLite or PostgreSQL. Database::Connect picks the backend from the
 * target and fills a pool of connections; Open also prepares the schema. A caller takes a Lease,
 * builds Statements and Transactions on its connection, and dropping the Lease puts the connection
 * back and wakes a waiter. Statement forwards to the backend's StatementImpl, which turns driver
 * results into kRow, kDone or kError. Statements borrow the connection's handle, so they must be
 * gone before the Lease is. The end of the code holds file permissions and the SQLite backup.
 */
#include "server/database.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "server/service_schema.h"
#include "server/storage_errors.h"

namespace quillet::server::sql {
namespace {

// ---- SQLite ----

class SqliteStatement : public StatementImpl {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
  ~SqliteStatement() override { sqlite3_finalize(st_); }
  void BindText(int i, const std::string& s) override {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The text may be a temporary, as in the
    // const char* overload of Bind, and be gone before Step runs.
    sqlite3_bind_text(st_, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
  }
  void BindInt(int i, int64_t v) override { sqlite3_bind_int64(st_, i, v); }
  void BindReal(int i, double v) override { sqlite3_bind_double(st_, i, v); }
  void BindNull(int i) override { sqlite3_bind_null(st_, i); }
  int Step() override {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return kRow;
    if (rc == SQLITE_DONE) {
      // SQLite keeps this count per connection, not per statement, so it is saved here before
      // another statement on the connection can replace it.
      changes_ = sqlite3_changes(db_);
      return kDone;
    }
    // Busy and constraint failures are the caller's to handle; the storage's own failures are logged
    // by the log hook.
    return kError;
  }
  int64_t Int(int col) override { return sqlite3_column_int64(st_, col); }
  double Real(int col) override { return sqlite3_column_double(st_, col); }
  std::string Text(int col) override {
    // The text is fetched before its length because fetching may convert the value, and the byte
    // count must be that of the converted text. Using the length keeps any zero bytes inside the
    // text; SQL NULL becomes "".
    const unsigned char* t = sqlite3_column_text(st_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st_, col))) : "";
  }
  bool IsNull(int col) override { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
  int Columns() override { return sqlite3_column_count(st_); }
  std::string ColumnName(int col) override {
    const char* n = sqlite3_column_name(st_, col);
    return n ? n : "";
  }
  int64_t Changes() override { return changes_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_;
  int64_t changes_ = 0;
};

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  // The v2 close puts off freeing the handle while statements are still unfinalized, where the
  // plain close would refuse.
  ~SqliteConnection() override { sqlite3_close_v2(db_); }
  Dialect dialect() const override { return Dialect::Sqlite; }
  bool Exec(const std::string& sql) override {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    last_ = message ? message : sqlite3_errmsg(db_);
    // The message was allocated by SQLite and must go back through its own free, which accepts
    // null.
    sqlite3_free(message);
    return false;
  }
  std::unique_ptr<StatementImpl> Prepare(const std::string& sql) override {
    sqlite3_stmt* st = nullptr;
    // A text with no statement in it, such as an empty one, prepares with SQLITE_OK but a null
    // handle; it counts as a failure here.
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK || !st) {
      last_ = sqlite3_errmsg(db_);
      sqlite3_finalize(st);
      NoteDatabaseError(last_);
      return nullptr;
    }
    return std::make_unique<SqliteStatement>(db_, st);
  }
  // last_ holds the latest failure of Exec or Prepare. A failed Step does not set it.
  std::string LastError() override { return last_.empty() ? sqlite3_errmsg(db_) : last_; }
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_;
  std::string last_;
};

std::unique_ptr<Connection> OpenSqlite(const std::string& path, std::string* error) {
  // This comes before SQLite opens the path, so that a new file already has its private mode and
  // SQLite never creates it with a wider one.
  if (!MakePrivate(path, error)) return nullptr;
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    if (error) *error = "cannot open database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    // SQLite can hand out a handle even when opening fails. It carries the error message, so it is
    // closed only after the message is read.
    sqlite3_close_v2(db);
    return nullptr;
  }
  // A statement that meets another connection's lock retries for up to 5 seconds before it fails
  // as busy.
  sqlite3_busy_timeout(db, 5000);
  // In WAL mode NORMAL syncs at checkpoints only: a commit survives the service crashing (it is in the
  // WAL file the moment COMMIT returns) and the file is never corrupted, and only the last commits before
  // a power cut or an operating system crash may be lost. FULL synced the WAL at every record.
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr) != SQLITE_OK) {
    if (error) *error = "cannot prepare database " + path + ": " + sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    return nullptr;
  }
  return std::make_unique<SqliteConnection>(db);
}

// ---- PostgreSQL ----

// libpq's messages end in a newline and may run over several lines; a log line takes the first.
std::string FirstLine(const char* message) {
  // For "ERROR: a\nDETAIL: b\n" this gives "ERROR: a". Null and empty messages both end as
  // "unknown error".
  std::string s = message ? message : "";
  const size_t end = s.find('\n');
  if (end != std::string::npos) s.resize(end);
  return s.empty() ? "unknown error" : s;
}

// The five-character SQLSTATE code of a failed result, or "" when there is none, as when the
// failure arose in the client and not the server.
std::string StateOf(const PGresult* r) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return state ? state : "";
}

// Bindings are collected as text and sent together at the first Step. The whole result is then
// held in memory, and row_ walks through it.
class PostgresStatement : public StatementImpl {
 public:
  PostgresStatement(PGconn* conn, std::string name) : conn_(conn), name_(std::move(name)) {}
  ~PostgresStatement() override { PQclear(result_); }
  void BindText(int i, const std::string& s) override { Slot(i) = s; }
  void BindInt(int i, int64_t v) override { Slot(i) = std::to_string(v); }
  void BindReal(int i, double v) override {
    char text[64];
    // Seventeen significant digits are enough for a double to come back exactly: 0.1 is sent as
    // 0.10000000000000001, which parses to the same value.
    std::snprintf(text, sizeof text, "%.17g", v);
    Slot(i) = text;
  }
  void BindNull(int i) override { Slot(i).reset(); }
  // The first call executes, later ones only move on. A result of two rows gives kRow, kRow,
  // kDone; a command without rows gives kDone at once. After a failure each further call gives
  // kError again without running the statement a second time.
  int Step() override {
    if (!ran_) {
      ran_ = true;
      std::vector<const char*> values;
      // The pointers refer to the strings in params_, which stay unchanged during the call. A null
      // pointer is sent as SQL NULL.
      for (const auto& p : params_) values.push_back(p ? p->c_str() : nullptr);
      result_ = PQexecPrepared(conn_, name_.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0);
      const ExecStatusType status = PQresultStatus(result_);
      if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        NoteDatabaseError(FirstLine(PQresultErrorMessage(result_)), StateOf(result_));
        failed_ = true;
      }
      row_ = -1;
    }
    if (failed_) return kError;
    if (row_ + 1 < PQntuples(result_)) {
      ++row_;
      return kRow;
    }
    return kDone;
  }
  // Results arrive as text, so numbers are parsed here. NULL or a column out of range reads as an
  // empty string and gives 0.
  int64_t Int(int col) override { return std::strtoll(Value(col), nullptr, 10); }
  double Real(int col) override { return std::strtod(Value(col), nullptr); }
  std::string Text(int col) override {
    if (!Valid(col)) return "";
    return std::string(PQgetvalue(result_, row_, col), size_t(PQgetlength(result_, row_, col)));
  }
  bool IsNull(int col) override { return !Valid(col) || PQgetisnull(result_, row_, col); }
  int Columns() override { return result_ ? PQnfields(result_) : 0; }
  std::string ColumnName(int col) override {
    const char* n = result_ ? PQfname(result_, col) : nullptr;
    return n ? n : "";
  }
  // libpq reports the count as text, empty for commands that have none, which parses to 0.
  int64_t Changes() override { return result_ ? std::strtoll(PQcmdTuples(result_), nullptr, 10) : 0; }

 private:
  // Parameters count from 1, so i must be at least 1. Binding number 3 first grows the list to
  // three slots, and slots 1 and 2 are sent as NULL unless they are bound later.
  std::optional<std::string>& Slot(int i) {
    if (size_t(i) > params_.size()) params_.resize(size_t(i));
    return params_[size_t(i) - 1];
  }
  // Guards the readers against use before the first row, when row_ is still -1, and against
  // columns the result does not have.
  bool Valid(int col) const {
    return result_ && row_ >= 0 && row_ < PQntuples(result_) && col >= 0 && col < PQnfields(result_);
  }
  const char* Value(int col) { return Valid(col) ? PQgetvalue(result_, row_, col) : ""; }

  PGconn* conn_;
  std::string name_;
  std::vector<std::optional<std::string>> params_;
  // Owned by this statement and cleared in its destructor; conn_ belongs to the connection.
  PGresult* result_ = nullptr;
  bool ran_ = false, failed_ = false;
  int row_ = -1;
};

// Replaces libpq's default processor, which prints server notices to stderr.
void IgnoreNotice(void*, const char*) {}

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(PGconn* conn) : conn_(conn) { PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr); }
  ~PostgresConnection() override { PQfinish(conn_); }
  Dialect dialect() const override { return Dialect::Postgres; }
  bool Exec(const std::string& sql) override {
    PGresult* r = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) {
      last_ = FirstLine(PQresultErrorMessage(r));
      NoteDatabaseError(last_, StateOf(r));
    }
    PQclear(r);
    return ok;
  }
  // Each text is prepared once per connection and kept under a name of its own.
  std::unique_ptr<StatementImpl> Prepare(const std::string& sql) override {
    // The cache key is the text as the caller wrote it, with "?" parameters. Names run q1, q2 and
    // so on within one session.
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
      const std::string name = "q" + std::to_string(prepared_.size() + 1);
      // No parameter types are given, so the server infers them from where each parameter stands
      // in the statement.
      PGresult* r = PQprepare(conn_, name.c_str(), PostgresParameters(sql).c_str(), 0, nullptr);
      const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      if (!ok) {
        last_ = FirstLine(PQresultErrorMessage(r));
        NoteDatabaseError(last_, StateOf(r));
      }
      PQclear(r);
      if (!ok) return nullptr;
      // Stored only after success, so a text that failed, for instance because the link was down,
      // is prepared anew next time.
      it = prepared_.emplace(sql, name).first;
    }
    return std::make_unique<PostgresStatement>(conn_, it->second);
  }
  std::string LastError() override { return last_.empty() ? FirstLine(PQerrorMessage(conn_)) : last_; }
  // PQstatus reports the last state libpq saw and does not ask the server. A link that died while
  // idle is therefore noticed when a statement fails on it, and the reset happens at a later
  // Acquire.
  bool Usable() override {
    if (PQstatus(conn_) == CONNECTION_OK) return true;
    // A server restart or a dropped link: prepared statements went with the old session.
    PQreset(conn_);
    // The new session knows none of the old names; keeping them would make each cached statement
    // fail. Numbering starts again at q1, which is free there.
    prepared_.clear();
    return PQstatus(conn_) == CONNECTION_OK;
  }

 private:
  PGconn* conn_;
  std::string last_;
  std::unordered_map<std::string, std::string> prepared_;
};

// Where a URL points, without its password, for messages.
std::string PostgresName(PGconn* conn) {
  const char* host = PQhost(conn);
  const char* port = PQport(conn);
  const char* db = PQdb(conn);
  return std::string("postgresql://") + (host && *host ? host : "localhost") + ":" + (port && *port ? port : "5432") +
         "/" + (db ? db : "");
}

std::unique_ptr<Connection> OpenPostgres(const std::string& url, std::string* error, std::string* name) {
  char* parseError = nullptr;
  // Parsed once just to tell a malformed URL from a server that cannot be reached; the options are
  // dropped and the URL itself is used to connect.
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &parseError);
  if (!options) {
    if (error) *error = "invalid database URL: " + FirstLine(parseError ? parseError : "cannot be read");
    PQfreemem(parseError);
    return nullptr;
  }
  PQconninfoFree(options);
  // Bounded: an unreachable server stops the start instead of holding it.
  const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
  const char* values[] = {url.c_str(), "10", "quillet-service", nullptr};
  // The last argument lets dbname hold a whole URL. Later entries win over earlier ones, so the
  // timeout and application name here replace any given in the URL.
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn) {
    if (error) *error = "cannot connect to PostgreSQL: out of memory";
    return nullptr;
  }
  *name = PostgresName(conn);
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message lives in the connection, so it is copied before PQfinish frees it.
    if (error) *error = "cannot connect to " + *name + ": " + FirstLine(PQerrorMessage(conn));
    PQfinish(conn);
    return nullptr;
  }
  // From here the object owns the connection, and the early return below closes it.
  auto c = std::make_unique<PostgresConnection>(conn);
  // Times and texts as the SQLite store keeps them; a statement never waits forever on a lock.
  if (!c->Exec("SET client_min_messages=warning; SET lock_timeout='10s'")) {
    if (error) *error = "cannot prepare " + *name + ": " + c->LastError();
    return nullptr;
  }
  return c;
}

}  // namespace

// Searching backwards from position 0 can match only at the start. The test is case-sensitive, and
// whatever fails it is treated as a SQLite path.
bool IsPostgresUrl(const std::string& target) {
  return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

// One pass with a small quote state: "a=? AND b='?' AND c=?" becomes "a=$1 AND b='?' AND c=$2",
// and "?2" becomes "$2". A numbered parameter does not advance the counter for bare ones, so a
// text should keep to one of the two forms.
std::string PostgresParameters(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int next = 0;
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      out.push_back(c);
      // A doubled quote inside a literal closes it and reopens it at the next character, so the
      // text after it still counts as quoted.
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out.push_back(c);
      continue;
    }
    if (c != '?') {
      out.push_back(c);
      continue;
    }
    size_t j = i + 1;
    while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9') ++j;
    if (j > i + 1) {
      out += "$" + sql.substr(i + 1, j - i - 1);
      // The loop's own increment then lands on the first character after the digits.
      i = j - 1;
    } else {
      out += "$" + std::to_string(++next);
    }
  }
  return out;
}

// A failed Prepare leaves impl_ null. The methods below check for that: binds do nothing, Step
// gives kError, and readers give 0, "" or, for IsNull, true.
Statement::Statement(Connection& c, const std::string& sql) : impl_(c.Prepare(sql)) {}

Statement& Statement::Bind(int i, const std::string& s) {
  if (impl_) impl_->BindText(i, s);
  return *this;
}
Statement& Statement::Bind(int i, int64_t v) {
  if (impl_) impl_->BindInt(i, v);
  return *this;
}
Statement& Statement::Bind(int i, double v) {
  if (impl_) impl_->BindReal(i, v);
  return *this;
}
Statement& Statement::BindNull(int i) {
  if (impl_) impl_->BindNull(i);
  return *this;
}
int Statement::Step() { return impl_ ? impl_->Step() : kError; }
int64_t Statement::Int(int col) { return impl_ ? impl_->Int(col) : 0; }
double Statement::Real(int col) { return impl_ ? impl_->Real(col) : 0; }
std::string Statement::Text(int col) { return impl_ ? impl_->Text(col) : ""; }
bool Statement::IsNull(int col) { return !impl_ || impl_->IsNull(col); }
int Statement::Columns() { return impl_ ? impl_->Columns() : 0; }
std::string Statement::ColumnName(int col) { return impl_ ? impl_->ColumnName(col) : ""; }
int64_t Statement::Changes() { return impl_ ? impl_->Changes() : 0; }

// ok_ means that a transaction was begun and is still to be ended. For reads, PostgreSQL needs
// REPEATABLE READ, since its usual default level takes a new snapshot for each statement; a plain
// BEGIN is enough on SQLite, where the snapshot starts with the first read.
Transaction::Transaction(Connection& c, bool write) : c_(c) {
  if (c_.dialect() == Dialect::Sqlite) {
    ok_ = c_.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
  } else {
    ok_ = c_.Exec(write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ");
  }
}

// Covers early returns and a COMMIT that failed, since both leave ok_ set. After a failed BEGIN
// there is nothing to roll back.
Transaction::~Transaction() {
  if (ok_) c_.Exec("ROLLBACK");
}

bool Transaction::Commit() {
  const bool done = ok_ && c_.Exec("COMMIT");
  // Cleared so that the destructor sends no ROLLBACK after the commit.
  if (done) ok_ = false;
  return done;
}

const char* ForUpdate(const Connection& c) { return c.dialect() == Dialect::Postgres ? " FOR UPDATE" : ""; }

std::string IndexedBy(const Connection& c, const char* index) {
  return c.dialect() == Dialect::Sqlite ? std::string("INDEXED BY ") + index + " " : std::string();
}

// Voided alone binds 1, 1, 0: sfzf becomes 1 and sfhc keeps its value. Clear binds 1, 0, 1, so
// both become 0 whatever the other two flags say. The caller's own parameters start at 4.
void BindMarkChange(Statement& st, bool voided, bool reversed, bool clear) {
  st.Bind(1, int64_t(clear || voided)).Bind(2, int64_t(clear ? 0 : 1)).Bind(3, int64_t(clear || reversed));
}

bool MakePrivate(const std::string& path, std::string* error) {
  if (path.empty()) {
    // SQLite would open a temporary database and forget everything.
    if (error) *error = "no database file: HOME is not set and this user has no home folder (name one with --database)";
    return false;
  }
  // These are not plain paths, so there is no file here to create or to narrow.
  if (path == ":memory:" || path.rfind("file:", 0) == 0) return true;
  // Without O_TRUNC an existing database keeps its contents; the mode given here applies only to a
  // file this call creates.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = "cannot open database " + path + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  // Side files that do not exist make chmod fail, which is ignored on purpose: they are there only
  // while SQLite needs them.
  for (const char* side : {"-wal", "-shm", "-journal"}) ::chmod((path + side).c_str(), 0600);
  return true;
}

// Unlike the functions above, this one writes *error without a check, so error must not be null.
bool BackupSqlite(const std::string& source, const std::string& dest, std::string* error) {
  if (IsPostgresUrl(source)) {
    *error = "backup copies a SQLite file; back a PostgreSQL database up with pg_dump";
    return false;
  }
  struct stat info {};
  // Opening creates a missing file, so without this check a mistyped source would become a new,
  // empty database and be backed up as such.
  if (::stat(source.c_str(), &info) != 0) {
    *error = "no database file " + source;
    return false;
  }
  // An existing destination is refused, not overwritten. That also means the file removed after a
  // failure further down is one this call made.
  if (::stat(dest.c_str(), &info) == 0) {
    *error = dest + " exists already";
    return false;
  }
  std::unique_ptr<Connection> from = OpenSqlite(source, error);
  // Creates the destination with its private mode before any data goes in, which is why the open
  // below needs no create flag.
  if (!from || !MakePrivate(dest, error)) return false;
  sqlite3* to = nullptr;
  // The cast holds because OpenSqlite returns no other kind of connection.
  sqlite3* src = static_cast<SqliteConnection*>(from.get())->handle();
  bool ok = sqlite3_open_v2(dest.c_str(), &to, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  sqlite3_backup* backup = ok ? sqlite3_backup_init(to, "main", src, "main") : nullptr;
  ok = backup != nullptr;
  if (ok) {
    sqlite3_busy_timeout(to, 5000);
    // -1 copies all pages in a single step. Any result other than SQLITE_DONE, busy included,
    // means the copy is incomplete.
    const int rc = sqlite3_backup_step(backup, -1);
    ok = rc == SQLITE_DONE;
  }
  // The backup must be finished before its destination is closed.
  if (backup) sqlite3_backup_finish(backup);
  if (!ok) *error = "cannot back " + source + " up to " + dest + ": " + (to ? sqlite3_errmsg(to) : "out of memory");
  sqlite3_close_v2(to);
  // A partial copy must not pass for a backup, and leaving it would make the next attempt stop at
  // "exists already".
  if (!ok) ::unlink(dest.c_str());
  return ok;
}

// A Lease that was moved from has a null c_, so the connection goes back once. The pointer to the
// pool is a plain one: the Database must outlive its leases.
Lease::~Lease() {
  if (db_ && c_) db_->Release(std::move(c_));
}

Database::~Database() = default;

std::shared_ptr<Database> Database::Connect(const std::string& target, std::string* error, size_t connections) {
  std::shared_ptr<Database> db(new Database());
  const bool postgres = IsPostgresUrl(target);
  db->dialect_ = postgres ? Dialect::Postgres : Dialect::Sqlite;
  db->name_ = target;
  // Asking for 0 connections still opens one, since Acquire would otherwise wait forever. If one
  // fails to open, those opened before it are closed with db.
  for (size_t i = 0; i < std::max<size_t>(1, connections); ++i) {
    // OpenPostgres replaces name_ with a form that has no password; for SQLite the path stays.
    std::unique_ptr<Connection> c = postgres ? OpenPostgres(target, error, &db->name_) : OpenSqlite(target, error);
    if (!c) return nullptr;
    db->idle_.push_back(std::move(c));
  }
  return db;
}

std::shared_ptr<Database> Database::Open(const std::string& target, std::string* error, size_t connections) {
  std::shared_ptr<Database> db = Connect(target, error, connections);
  if (!db) return nullptr;
  {
    // One connection is enough to prepare the schema. The inner block ends the lease before db is
    // returned or dropped, so Release still finds its pool alive.
    Lease c = db->Acquire();
    if (!PrepareSchema(*c, error)) {
      if (error) *error = "cannot prepare database " + db->name() + ": " + *error;
      return nullptr;
    }
  }
  return db;
}

// Waits without a time limit. The connection given back last is handed out first.
Lease Database::Acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [this] { return !idle_.empty(); });
  std::unique_ptr<Connection> c = std::move(idle_.back());
  idle_.pop_back();
  // The lock is dropped first because Usable may spend seconds reconnecting, and other threads
  // must be able to take and return connections meanwhile.
  lock.unlock();
  c->Usable();  // a lost connection fails its statements, and is tried again next time
  return Lease(this, std::move(c));
}

void Database::Release(std::unique_ptr<Connection> c) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(c));
  }
  // One connection came back, so one waiter is woken, after the lock is free for it to take.
  freed_.notify_one();
}

}  // namespace quillet::server::sql

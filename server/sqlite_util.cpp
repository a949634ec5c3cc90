#include "server/sqlite_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillet::server::sql {

Statement::Statement(sqlite3* db, const char* sql) {
  if (!db || sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "quillet-service: %s\n", db ? sqlite3_errmsg(db) : "no database");
    st_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(st_); }

Statement& Statement::Bind(int i, const std::string& s) {
  sqlite3_bind_text(st_, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::Bind(int i, int64_t v) {
  sqlite3_bind_int64(st_, i, v);
  return *this;
}

int Statement::Step() { return st_ ? sqlite3_step(st_) : SQLITE_ERROR; }

int64_t Statement::Int(int col) { return sqlite3_column_int64(st_, col); }

std::string Statement::Text(int col) {
  const unsigned char* t = sqlite3_column_text(st_, col);
  return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st_, col))) : "";
}

Transaction::Transaction(sqlite3* db) : db_(db) {
  ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

Transaction::~Transaction() {
  if (ok_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Transaction::Commit() {
  bool done = ok_ && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (done) ok_ = false;
  return done;
}

bool MakePrivate(const std::string& path, std::string* error) {
  if (path.empty()) {
    // SQLite would open a temporary database and forget everything.
    if (error) *error = "no database file: HOME is not set and this user has no home folder (name one with --database)";
    return false;
  }
  if (path == ":memory:" || path.rfind("file:", 0) == 0) return true;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = "cannot open database " + path + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  for (const char* side : {"-wal", "-shm", "-journal"}) ::chmod((path + side).c_str(), 0600);
  return true;
}

bool AddMissingColumn(sqlite3* db, const char* table, const char* column, const char* type) {
  {
    Statement has(db, "SELECT 1 FROM pragma_table_info(?) WHERE name=?");
    has.Bind(1, std::string(table)).Bind(2, std::string(column));
    if (has.Step() == SQLITE_ROW) return true;
  }
  const std::string add = std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + type;
  return sqlite3_exec(db, add.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void BindMarkChange(Statement& st, bool voided, bool reversed, bool clear) {
  st.Bind(1, int64_t(clear || voided)).Bind(2, int64_t(clear ? 0 : 1)).Bind(3, int64_t(clear || reversed));
}

sqlite3* OpenDatabase(const std::string& path, const char* schema, std::string* error) {
  // The registry and the records may be the first to create the file (quillet-service register).
  if (!MakePrivate(path, error)) return nullptr;
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    if (error) *error = "cannot open database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  char* message = nullptr;
  // In WAL mode NORMAL syncs at checkpoints only: a commit survives the service crashing (it is in the
  // WAL file the moment COMMIT returns) and the file is never corrupted, and only the last commits before
  // a power cut or an operating system crash may be lost. FULL synced the WAL at every record.
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, schema, nullptr, nullptr, &message) != SQLITE_OK) {
    if (error) *error = "cannot prepare database " + path + ": " + (message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

}  // namespace quillet::server::sql

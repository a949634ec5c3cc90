#pragma once
// Small RAII helpers over SQLite for the service's stores that keep a connection of their own.
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace quillet::server::sql {

// A prepared statement that finalizes itself; failures to prepare are written to stderr.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return st_ != nullptr; }
  Statement& Bind(int i, const std::string& s);
  Statement& Bind(int i, int64_t v);
  int Step();
  bool Done() { return Step() == SQLITE_DONE; }
  int64_t Int(int col);
  std::string Text(int col);

 private:
  sqlite3_stmt* st_ = nullptr;
};

// BEGIN IMMEDIATE; rolled back unless Commit() succeeded.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  ~Transaction();
  explicit operator bool() const { return ok_; }
  bool Commit();

 private:
  sqlite3* db_;
  bool ok_;
};

// The database and its WAL and shared-memory files hold account data: only the service's user may read
// them. SQLite gives the side files the main file's mode, so creating that one 0600 is enough; files
// left wider by an older version are narrowed. False (with the reason) when the file cannot be opened.
bool MakePrivate(const std::string& path, std::string* error);

// Adds `column` of `type` to `table` when the table was made before it had one. Names are the code's own,
// never outside input.
bool AddMissingColumn(sqlite3* db, const char* table, const char* column, const char* type);

// The void and reversed marks (sfzf, sfhc) that the registry and the records both carry: an UPDATE's SET
// clause for them, whose first three parameters BindMarkChange fills. A mark asked for is set (or, with
// `clear`, both are cleared); the other keeps its value.
inline constexpr const char* kSetMarks =
    "sfzf=CASE WHEN ?1 THEN ?2 ELSE sfzf END, sfhc=CASE WHEN ?3 THEN ?2 ELSE sfhc END";
void BindMarkChange(Statement& st, bool voided, bool reversed, bool clear);

// Made private (above), then opened (created when missing) with WAL and a busy timeout, and runs `schema`.
sqlite3* OpenDatabase(const std::string& path, const char* schema, std::string* error);

}  // namespace quillet::server::sql

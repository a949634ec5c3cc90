#pragma once
// One short-lived SQLite connection to pim.db, opened per store operation and closed with the object.
// Not shared between threads. While a HeldStoreConnection lives on a thread, that thread's operations on
// its database borrow the held connection instead, and their statements stay prepared. Internal to
// library/: other folders hold a connection through held_store_connection.h and never see SQLite.
#include <sqlite3.h>

#include <string>

#include "library/held_store_connection.h"

namespace quillet {

// What a connection is for. A library written by a newer version of the program is opened for reading
// only and never written: its schema may mean more than this version knows.
enum class StoreAccess { kRead, kWrite };

class StoreConnection {
 public:
  // Opens the file (creating it and its tables when missing); Ok() tells whether that worked.
  // A HeldStoreConnection of this thread for the same file is borrowed instead.
  explicit StoreConnection(const std::string& dbPath, StoreAccess access = StoreAccess::kWrite);
  ~StoreConnection();
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;

  bool Ok() const { return db_ != nullptr; }
  sqlite3* Handle() const { return db_; }
  // SQLite's message for the last failure (also for a failed open).
  std::string Error() const { return error_; }
  // SQLite's result code of the last failure, or kStoreNewerSchema (store_failure.h).
  int Code() const { return code_; }
  void TakeError();
  // True when the connection is a HeldStoreConnection's.
  bool Borrowed() const { return borrowed_; }

 private:
  friend class HeldStoreConnection;
  sqlite3* db_ = nullptr;
  std::string error_;
  int code_ = SQLITE_OK;
  bool borrowed_ = false;
};

// A prepared statement, finalized with the object (on a borrowed connection: kept prepared, and reset).
class Statement {
 public:
  Statement(StoreConnection& conn, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* Get() const { return stmt_; }
  void Bind(int index, const std::string& text);
  void Bind(int index, long long value);
  void Bind(int index, double value);
  // SQLITE_ROW, SQLITE_DONE or an error code (the connection then holds the message).
  int Step();
  std::string Text(int column) const;
  int Int(int column) const;

 private:
  StoreConnection& conn_;
  sqlite3_stmt* stmt_ = nullptr;
  HeldStoreConnection::Cached* cached_ = nullptr;
};

// Current schema version of pim.db (PRAGMA user_version).
inline constexpr int kStoreSchemaVersion = 5;

// Brings an open database up to kStoreSchemaVersion inside one transaction. Exposed for tests.
bool MigrateStore(sqlite3* db, std::string* error);

}  // namespace quillet

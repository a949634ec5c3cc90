#pragma once
// The few patterns every store operation follows, shared by LocalStore and InvoiceIndex: open a
// connection, run one statement (or one transaction) with bound values, log a failure as one line.
// Internal to library/.
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "library/local_store.h"
#include "library/store_connection.h"
#include "library/store_failure.h"

namespace quillet::store_ops {

// One log line per failure (common/log.h).
inline void Log(const std::string& prefix, const std::string& text) { LogLine("library", prefix + text); }

inline constexpr const char* kOpenFail = "Open database fail: ";

// A write that failed: its log line, and the user is told (once per run, see store_failure.h).
inline void WriteFailed(const std::string& dbPath, const char* prefix, const StoreConnection& conn) {
  Log(prefix, conn.Error());
  ReportStoreFailure(dbPath, conn.Code(), conn.Error());
}

// Runs a statement that returns no rows; logs `failText` + SQLite's message when it fails.
template <typename BindFn>
bool RunWrite(const std::string& dbPath, const char* sql, const char* failText, BindFn bind) {
  StoreConnection conn(dbPath, StoreAccess::kWrite);
  if (!conn.Ok()) {
    WriteFailed(dbPath, kOpenFail, conn);
    return false;
  }
  Statement st(conn, sql);
  if (st.Ok()) {
    bind(st);
    if (st.Step() == SQLITE_DONE) return true;
  }
  WriteFailed(dbPath, failText, conn);
  return false;
}

// Runs a query and hands each row to `onRow`; false when the database could not be opened.
template <typename BindFn, typename RowFn>
bool RunQuery(const std::string& dbPath, const std::string& sql, const char* failText, BindFn bind, RowFn onRow) {
  StoreConnection conn(dbPath, StoreAccess::kRead);
  if (!conn.Ok()) {
    Log(kOpenFail, conn.Error());
    return false;
  }
  Statement st(conn, sql.c_str());
  if (!st.Ok()) {
    Log(failText, conn.Error());
    return true;
  }
  bind(st);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) onRow(st);
  if (rc != SQLITE_DONE) Log(failText, conn.Error());
  return true;
}

inline const auto kNoBind = [](Statement&) {};

// A WHERE clause built from optional conditions, with the values to bind in the same order.
class Conditions {
 public:
  void AddText(const char* condition, std::string value) { Push(condition, {Value::kText, std::move(value), 0, 0}); }
  void AddInt(const char* condition, long long value) { Push(condition, {Value::kInt, {}, value, 0}); }
  // The same real value bound `times` times (a condition naming it more than once).
  void AddReal(const char* condition, double value, int times = 1) {
    Append(condition);
    for (int i = 0; i < times; ++i) values_.push_back({Value::kReal, {}, 0, value});
  }
  const std::string& Where() const { return where_; }
  // Binds every value from index 1; returns the last index used.
  int Bind(Statement& st) const {
    int i = 0;
    for (const Value& v : values_) {
      ++i;
      if (v.kind == Value::kText) st.Bind(i, v.text);
      if (v.kind == Value::kInt) st.Bind(i, v.integer);
      if (v.kind == Value::kReal) st.Bind(i, v.real);
    }
    return i;
  }

 private:
  struct Value {
    enum Kind { kText, kInt, kReal } kind;
    std::string text;
    long long integer;
    double real;
  };
  void Append(const char* condition) {
    where_ += where_.empty() ? " where " : " and ";
    where_ += condition;
  }
  void Push(const char* condition, Value v) {
    Append(condition);
    values_.push_back(std::move(v));
  }
  std::string where_;
  std::vector<Value> values_;
};

// The conditions of a file filter (dates, type, load state) on table FP.
inline void AddFileConditions(const FileFilter& f, Conditions& c) {
  if (!f.startDate.empty()) c.AddText("FP.OPENDATE > ?", f.startDate);
  if (!f.endDate.empty()) c.AddText("FP.OPENDATE < ?", f.endDate + " 23:59:59");
  if (!f.fileType.empty()) c.AddText("FP.FILETYPE = ?", f.fileType);
  if (f.loadState >= 0) c.AddInt("FP.ISLOAD = ?", f.loadState);
}

// BEGIN IMMEDIATE on an open connection, rolled back unless Commit() succeeded.
class Transaction {
 public:
  explicit Transaction(StoreConnection& conn) : conn_(conn) { begun_ = Exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (begun_ && !committed_) Exec("ROLLBACK");
  }
  bool Begun() const { return begun_; }
  bool Commit() { return committed_ = begun_ && Exec("COMMIT"); }

 private:
  bool Exec(const char* sql) {
    if (sqlite3_exec(conn_.Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    conn_.TakeError();
    return false;
  }
  StoreConnection& conn_;
  bool begun_ = false;
  bool committed_ = false;
};

}  // namespace quillet::store_ops

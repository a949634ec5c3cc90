#pragma once
// Helpers shared by the library tests: fresh database paths and raw SQL on a database file.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "support/test_env.h"

namespace quillet::test {

inline std::string FreshDbPath() { return MakeTempDir("db") + "/pim.db"; }

// Runs SQL directly on the file (fixtures and inspection); fails the test on error.
inline void RawExec(const std::string& dbPath, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql;
  sqlite3_free(error);
  sqlite3_close(db);
}

// Every value of the query's first column, as text.
inline std::vector<std::string> RawColumn(const std::string& dbPath, const std::string& sql) {
  std::vector<std::string> values;
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) return values;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return values;
}

}  // namespace quillet::test

/*
 * Wraps the statements on the FP and USERINFO tables, mostly by handing SQL, a binding callback
 * and a row callback to RunQuery or RunWrite. Query results are collected in locals that start out
 * empty or zero, so a failed read usually looks like no rows. A file row enters with ISEX 1 and a
 * load state; the pending queries pick rows with ISLOAD 0 and ISEX 1 until SetLoadState,
 * ClearExists or RemoveFile takes them out. Tokens are protected before they are bound and
 * unprotected as they are read back.
 */
#include "library/local_store.h"

#include <cstdio>
#include <utility>

#include "common/app_paths.h"
#include "common/dates.h"
#include "library/store_connection.h"
#include "library/store_ops.h"
#include "library/token_protector.h"

namespace quillet {
namespace {

using namespace store_ops;

// ReadRecord reads these columns by position, so both must change together.
constexpr const char* kFpColumns = "SELECT ID, MD5, ISLOAD, PATH, FILETYPE,OPENDATE, SIGNATURE FROM FP";

FpRecord ReadRecord(const Statement& st) {
  FpRecord r;
  r.id = st.Text(0);
  r.md5 = st.Text(1);
  r.isLoad = st.Int(2);
  r.path = st.Text(3);
  r.fileType = st.Text(4);
  r.openDate = st.Text(5);
  r.signature = st.Text(6);
  return r;
}

// WHERE clause of the file filter, with its values.
Conditions FilterOf(const FileFilter& f) {
  Conditions c;
  AddFileConditions(f, c);
  return c;
}

// Does not look for an existing row with this digest; RegisterFile calls HasFile before it gets
// here.
bool InsertFp(const std::string& dbPath, const std::string& digest, const std::string& utf8Path,
              const std::string& fileType, int isLoad) {
  return RunWrite(dbPath, "INSERT INTO FP (MD5, PATH, FILETYPE, OPENDATE, ISLOAD, ISEX) VALUES (?, ?, ?, ?, ?, 1)",
                  "add FP fail: ", [&](Statement& st) {
                    st.Bind(1, digest);
                    st.Bind(2, utf8Path);
                    st.Bind(3, fileType);
                    st.Bind(4, NowText());
                    st.Bind(5, (long long)isLoad);
                  });
}

}  // namespace

namespace {
// Without a data folder the path stays empty and every operation fails, rather than open a database
// somewhere shared.
std::string LibraryPath() {
  const std::string dir = DataDir();
  return dir.empty() ? std::string() : dir + "/pim.db";
}
}  // namespace

LocalStore::LocalStore() : path_(LibraryPath()) {}
LocalStore::LocalStore(std::string dbPath) : path_(std::move(dbPath)) {}

bool LocalStore::AddFile(const std::string& digest, const std::string& utf8Path, const std::string& fileType) const {
  return InsertFp(path_, digest, utf8Path, fileType, 0);
}

bool LocalStore::AddDownloadedFile(const std::string& digest, const std::string& utf8Path,
                                   const std::string& fileType) const {
  // State 1 marks the file as processed from the start, so the pending queries do not pick it up.
  return InsertFp(path_, digest, utf8Path, fileType, 1);
}

// False also results when the query fails, so it does not prove that the file is absent.
bool LocalStore::HasFile(const std::string& digest) const {
  bool found = false;
  RunQuery(
      path_, "SELECT 1 FROM FP where MD5=? limit 1", "fp: ", [&](Statement& st) { st.Bind(1, digest); },
      [&](const Statement&) { found = true; });
  return found;
}

// Each matching row overwrites the one before, which leaves the last. There is no ORDER BY, so the
// last is whichever row SQLite visits last.
std::optional<FpRecord> LocalStore::FindFile(const std::string& digest) const {
  std::optional<FpRecord> last;
  RunQuery(
      path_, std::string(kFpColumns) + " where MD5=?", "fp: ", [&](Statement& st) { st.Bind(1, digest); },
      [&](const Statement& st) { last = ReadRecord(st); });
  return last;
}

std::string LocalStore::FindPath(const std::string& digest) const {
  std::string path;
  RunQuery(
      path_, "SELECT PATH FROM FP where MD5=?", "fp: ", [&](Statement& st) { st.Bind(1, digest); },
      [&](const Statement& st) { path = st.Text(0); });
  return path;
}

bool LocalStore::SetPath(const std::string& digest, const std::string& utf8Path) const {
  return RunWrite(path_, "UPDATE FP SET PATH=? where MD5=?", "modify FP fail: ", [&](Statement& st) {
    // Values are bound in the order of the placeholders in the SQL, so the path comes before the
    // digest although the parameters are the other way round.
    st.Bind(1, utf8Path);
    st.Bind(2, digest);
  });
}

// Setting 0 makes the file pending again, provided its ISEX is still 1.
bool LocalStore::SetLoadState(const std::string& digest, int state) const {
  return RunWrite(path_, "UPDATE FP SET ISLOAD=? where MD5=?", "modify FP fail: ", [&](Statement& st) {
    st.Bind(1, (long long)state);
    st.Bind(2, digest);
  });
}

bool LocalStore::SetSignature(const std::string& digest, const std::string& verdict) const {
  return RunWrite(path_, "UPDATE FP SET SIGNATURE=? where MD5=?", "modify FP fail: ", [&](Statement& st) {
    st.Bind(1, verdict);
    st.Bind(2, digest);
  });
}

// Takes the file out of the pending queries but keeps its row, so HasFile still finds it and
// RegisterFile reports it as known.
bool LocalStore::ClearExists(const std::string& digest) const {
  return RunWrite(path_, "UPDATE FP SET ISEX=0 where MD5=?",
                  "modify FP fail: ", [&](Statement& st) { st.Bind(1, digest); });
}

// Uses its own connection because success is logged as well as failure. The statement deletes from
// FP only; InvoiceIndex joins FP when it counts or looks up copies, so a data row left in FPDATA
// no longer counts there.
bool LocalStore::RemoveFile(const std::string& digest) const {
  StoreConnection conn(path_, StoreAccess::kWrite);
  if (!conn.Ok()) {
    Log("delete FP error: ", digest);
    ReportStoreFailure(path_, conn.Code(), conn.Error());
    return false;
  }
  Statement st(conn, "DELETE FROM FP where MD5=?");
  if (st.Ok()) {
    st.Bind(1, digest);
    // SQLITE_DONE is also returned when no row had the digest, so removing an unknown file
    // succeeds.
    if (st.Step() == SQLITE_DONE) {
      Log("delete FP success: ", digest);
      return true;
    }
  }
  Log("delete FP error: ", digest);
  // The error is read from the connection while it is still open.
  ReportStoreFailure(path_, conn.Code(), conn.Error());
  return false;
}

int LocalStore::CountPending() const {
  int count = 0;
  RunQuery(path_, "SELECT count(*) FROM FP where ISLOAD=0 and ISEX=1", "fp: ", kNoBind,
           [&](const Statement& st) { count = st.Int(0); });
  return count;
}

// Keeps no position between calls: rows that stay pending can come back next time.
// ListPendingAfter is the one for walking through them all.
std::vector<FpRecord> LocalStore::ListPending() const {
  std::vector<FpRecord> rows;
  RunQuery(path_, std::string(kFpColumns) + " where ISLOAD=0 and ISEX=1 limit 100", "fp: ", kNoBind,
           [&](const Statement& st) { rows.push_back(ReadRecord(st)); });
  return rows;
}

// The caller passes the last ID it received. With pending rows 3, 5 and 9 and a limit of 2,
// starting after 0 gives 3 and 5, after 5 gives 9, and after 9 gives an empty list. A row that
// remains pending cannot hold up the walk, because its ID is already behind.
std::vector<FpRecord> LocalStore::ListPendingAfter(long long afterId, int limit) const {
  std::vector<FpRecord> rows;
  RunQuery(
      path_, std::string(kFpColumns) + " where ISLOAD=0 and ISEX=1 and ID > ? ORDER BY ID limit ?", "fp: ",
      [&](Statement& st) {
        st.Bind(1, afterId);
        st.Bind(2, (long long)limit);
      },
      [&](const Statement& st) { rows.push_back(ReadRecord(st)); });
  return rows;
}

std::vector<FpRecord> LocalStore::ListFiles(const FileFilter& filter) const {
  std::vector<FpRecord> rows;
  long long pageSize = filter.pageSize;
  // Page 2 of size 25 skips 25 rows; page numbers below 1 are treated as the first page.
  long long offset = filter.pageNumber > 1 ? (filter.pageNumber - 1LL) * pageSize : 0;
  RunQuery(
      // Pages need one fixed order, or a row could show on two pages and another on none.
      path_, std::string(kFpColumns) + FilterOf(filter).Where() + " ORDER BY ID limit ? offset ?", "fp: ",
      [&](Statement& st) {
        // The filter is built once for the clause and again for the values. Both come from the
        // same FileFilter, so placeholders and values line up, and the page values take the two
        // indexes after the last one bound.
        int i = FilterOf(filter).Bind(st);
        st.Bind(i + 1, pageSize);
        st.Bind(i + 2, offset);
      },
      [&](const Statement& st) { rows.push_back(ReadRecord(st)); });
  return rows;
}

int LocalStore::CountFiles(const FileFilter& filter) const {
  int count = 0;
  bool opened = RunQuery(
      path_, "SELECT count(*) FROM FP" + FilterOf(filter).Where(),
      "fp: ", [&](Statement& st) { FilterOf(filter).Bind(st); }, [&](const Statement& st) { count = st.Int(0); });
  // Separates a database that could not be opened from a filter that matches nothing, which gives
  // 0.
  return opened ? count : -1;
}

bool LocalStore::SaveUser(const std::string& userName, const std::string& accessToken,
                          const std::string& refreshToken) const {
  // Both tokens are protected before anything is written, so a failure with either one leaves the
  // table as it was.
  auto access = ProtectToken(accessToken);
  auto refresh = ProtectToken(refreshToken);
  if (!access || !refresh) {
    Log("add user fail: ", "the tokens cannot be protected");
    return false;
  }
  // Adds a row without replacing earlier ones; LoadUser returns the last, and RemoveUsers clears
  // them all.
  return RunWrite(path_, "INSERT INTO USERINFO (username, token, resh_token, createdate) VALUES (?, ?, ?, ?)",
                  "add user fail: ", [&](Statement& st) {
                    st.Bind(1, userName);
                    st.Bind(2, *access);
                    st.Bind(3, *refresh);
                    st.Bind(4, NowText());
                  });
}

bool LocalStore::UpdateTokens(const std::string& accessToken, const std::string& refreshToken) const {
  auto access = ProtectToken(accessToken);
  auto refresh = ProtectToken(refreshToken);
  if (!access || !refresh) {
    Log("modify user fail: ", "the tokens cannot be protected");
    return false;
  }
  // Without a USERINFO row the UPDATE has nothing to change and the tokens are not stored, so
  // SaveUser has to come first.
  return RunWrite(path_, "UPDATE USERINFO SET token=?, resh_token=?", "modify user fail: ", [&](Statement& st) {
    st.Bind(1, *access);
    st.Bind(2, *refresh);
  });
}

UserRecord LocalStore::LoadUser() const {
  UserRecord user;
  RunQuery(path_, "SELECT username,token,resh_token FROM USERINFO;", kOpenFail, kNoBind, [&](const Statement& st) {
    // Every row overwrites the fields, so the last one read remains, and the fields stay empty
    // when there is none.
    user.userName = st.Text(0);
    user.accessToken = UnprotectToken(st.Text(1));
    user.refreshToken = UnprotectToken(st.Text(2));
  });
  return user;
}

bool LocalStore::RemoveUsers() const {
  return RunWrite(path_, "delete from USERINFO", "delete USERINFO fail: ", kNoBind);
}

}  // namespace quillet

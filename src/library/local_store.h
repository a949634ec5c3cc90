#pragma once
// The local invoice library: table FP (one row per invoice file opened or fetched) and table USERINFO
// (the logged-in user with the service tokens) in pim.db of the data folder.
//
// Thread rules: a LocalStore holds nothing but the database path. Every operation opens its own
// connection, runs one statement with bound parameters and closes the connection again (or borrows the
// one its thread holds, see HeldStoreConnection), so any thread may use its own LocalStore (or a shared
// one) at any time. Writers from several threads wait
// for each other (WAL + busy timeout) instead of failing.
//
// Failures are returned as values (false, nullopt, empty text, 0 or -1) and logged as one line each
// (common/log.h); failed writes also go to the store failure handler (store_failure.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

// One FP row. ID is the row number read back as text; PATH is UTF-8 as stored.
struct FpRecord {
  std::string id;
  std::string md5;
  std::string path;
  std::string fileType;
  std::string openDate;
  int32_t isLoad = 0;  // 0 not processed yet, 1 processed, 2 processing failed
  // The offline signature check's verdict ("intact", "changed", "unsigned", "unreadable"); empty when
  // the file was not checked.
  std::string signature;
};

// Filter of ListFiles/CountFiles. Dates are zero-padded "YYYY-MM-DD" texts, compared as text.
struct FileFilter {
  std::string startDate;  // empty: no lower bound; else OPENDATE > startDate
  std::string endDate;    // empty: no upper bound; else OPENDATE < endDate + " 23:59:59"
  std::string fileType;   // empty: any type
  int loadState = -1;     // -1: any state
  int pageSize = 10;
  int pageNumber = 1;  // from 1
};

// The stored user; every field empty when no row exists. Tokens are in the clear here.
struct UserRecord {
  std::string userName;
  std::string accessToken;
  std::string refreshToken;
};

class LocalStore {
 public:
  // pim.db in DataDir().
  LocalStore();
  // Any database file (tests, tools).
  explicit LocalStore(std::string dbPath);

  const std::string& DbPath() const { return path_; }

  // FP rows; digest is FileMd5Hex of the file, utf8Path its full path in UTF-8.
  bool AddFile(const std::string& digest, const std::string& utf8Path, const std::string& fileType) const;
  bool AddDownloadedFile(const std::string& digest, const std::string& utf8Path, const std::string& fileType) const;
  bool HasFile(const std::string& digest) const;
  // The last matching row.
  std::optional<FpRecord> FindFile(const std::string& digest) const;
  // PATH of the last matching row; empty when none.
  std::string FindPath(const std::string& digest) const;
  bool SetPath(const std::string& digest, const std::string& utf8Path) const;
  bool SetLoadState(const std::string& digest, int state) const;
  // The verdict of the file's signature check (see FpRecord::signature).
  bool SetSignature(const std::string& digest, const std::string& verdict) const;
  bool ClearExists(const std::string& digest) const;
  bool RemoveFile(const std::string& digest) const;
  // Rows with ISLOAD 0 and ISEX 1; 0 when the database cannot be opened.
  int CountPending() const;
  // Up to 100 of those rows, in stored order.
  std::vector<FpRecord> ListPending() const;
  // Up to `limit` of those rows whose ID is above `afterId`, by ID: a job walks every pending row this way,
  // a batch at a time, and never meets a row twice.
  std::vector<FpRecord> ListPendingAfter(long long afterId, int limit) const;
  // One page of the filtered rows, in stored order.
  std::vector<FpRecord> ListFiles(const FileFilter& filter) const;
  // Count of the filtered rows; -1 when the database cannot be opened.
  int CountFiles(const FileFilter& filter) const;

  // USERINFO rows. Tokens are stored protected (see token_protector.h) and come back in the clear.
  bool SaveUser(const std::string& userName, const std::string& accessToken, const std::string& refreshToken) const;
  // Sets both tokens in every row.
  bool UpdateTokens(const std::string& accessToken, const std::string& refreshToken) const;
  // The last row; empty fields when none.
  UserRecord LoadUser() const;
  bool RemoveUsers() const;

 private:
  std::string path_;
};

}  // namespace quillet

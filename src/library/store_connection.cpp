#include "library/store_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "library/store_failure.h"

namespace quillet {
namespace {

// The same flags as ever (read-write, create, no mutex) but a private cache: in shared-cache mode a
// table lock held by another thread's connection fails at once with SQLITE_LOCKED and the busy timeout
// never applies, which would drop writes.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
// Long enough for a batch worker to wait out the window's write and vice versa.
constexpr int kBusyTimeoutMs = 10000;

// Schema setup runs once per process and database file; a file replaced or deleted behind our back
// (other inode) is set up again.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

// The connection that did the setup stays open, idle, for the life of the process. It holds the WAL
// open, so the per-operation connections never close as the last one: without it every operation
// would end with a checkpoint, an fsync and the removal of the WAL, and the next one would rebuild the
// WAL index (about 9 ms per operation here instead of about 0.2 ms).
struct Anchor {
  FileId id;
  sqlite3* db = nullptr;
  int newer_version = 0;  // the file's schema version when it is newer than this program's, else 0
};
class Anchors {
 public:
  ~Anchors() {
    for (auto& [path, anchor] : anchors_) sqlite3_close(anchor.db);
  }
  std::mutex mutex;
  std::map<std::string, Anchor>& Map() { return anchors_; }

 private:
  std::map<std::string, Anchor> anchors_;
};
Anchors& TheAnchors() {
  static Anchors anchors;
  return anchors;
}

bool CurrentFileId(const std::string& path, FileId* id) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  id->dev = st.st_dev;
  id->ino = st.st_ino;
  return true;
}

// The held connection of this thread, if any.
thread_local HeldStoreConnection* tHeld = nullptr;

bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    if (error) *error = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return false;
  }
  return true;
}

int UserVersion(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int version = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    version = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return version;
}

// Version 1: the two tables with the column names older files already have (an existing pim.db opens
// unchanged), and an index on MD5, which every FP operation looks up.
constexpr const char* kVersion1 =
    "CREATE TABLE IF NOT EXISTS FP (ID INTEGER PRIMARY KEY, MD5 TEXT, PATH TEXT, FILETYPE TEXT,"
    " OPENDATE TEXT, ISLOAD INTEGER DEFAULT 0, ISEX INTEGER DEFAULT 1);"
    "CREATE TABLE IF NOT EXISTS USERINFO (username TEXT, token TEXT, resh_token TEXT, createdate TEXT);"
    "CREATE INDEX IF NOT EXISTS FP_MD5 ON FP (MD5);";

bool HasColumn(sqlite3* db, const char* table, const char* column) {
  sqlite3_stmt* stmt = nullptr;
  bool found = false;
  const std::string sql = std::string("PRAGMA table_info(") + table + ")";  // the system's own names
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    while (!found && sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      found = name && sqlite3_stricmp(name, column) == 0;
    }
  }
  sqlite3_finalize(stmt);
  return found;
}

// Version 2: an FP table made by an older program without the load and existence flags gets them, with
// the values a newly added file has (not extracted, present).
bool AddMissingFlags(sqlite3* db, std::string* error) {
  if (!HasColumn(db, "FP", "ISLOAD") && !Exec(db, "ALTER TABLE FP ADD COLUMN ISLOAD INTEGER DEFAULT 0", error))
    return false;
  if (!HasColumn(db, "FP", "ISEX") && !Exec(db, "ALTER TABLE FP ADD COLUMN ISEX INTEGER DEFAULT 1", error))
    return false;
  return true;
}

// Version 3: the invoice data the service extracted from each file (one row per file digest), so the
// library can be searched by number, seller or amount without the service and can tell two files of one
// invoice apart. MESSAGE is why the last extraction failed; the data columns are then empty.
constexpr const char* kVersion3 =
    "CREATE TABLE IF NOT EXISTS FPDATA (MD5 TEXT PRIMARY KEY, RECORDID INTEGER DEFAULT 0, FPZL TEXT DEFAULT '',"
    " FPDM TEXT DEFAULT '', FPHM TEXT DEFAULT '', KPRQ TEXT DEFAULT '', XFMC TEXT DEFAULT '',"
    " XFSH TEXT DEFAULT '', GFMC TEXT DEFAULT '', GFSH TEXT DEFAULT '', JE TEXT DEFAULT '', SE TEXT DEFAULT '',"
    " JSHJ TEXT DEFAULT '', MESSAGE TEXT DEFAULT '', TQSJ TEXT DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS FPDATA_INVOICE ON FPDATA (FPHM, FPDM);";

// Version 4: whether the service verified the file's invoice (its record's check state: 0 not verified,
// 1 agrees, 2 disagrees), so a file verified once is not paid for again and its copies are known.
bool AddCheckState(sqlite3* db, std::string* error) {
  if (HasColumn(db, "FPDATA", "SFCY")) return true;
  return Exec(db, "ALTER TABLE FPDATA ADD COLUMN SFCY INTEGER DEFAULT 0", error);
}

// Version 5: the verdict of the offline check of each file's digital signatures (SignatureVerdict's
// name: "intact", "changed", "unsigned", "unreadable"); empty for files not checked yet.
bool AddSignatureColumn(sqlite3* db, std::string* error) {
  return HasColumn(db, "FP", "SIGNATURE") || Exec(db, "ALTER TABLE FP ADD COLUMN SIGNATURE TEXT DEFAULT ''", error);
}

bool SetUp(sqlite3* db, std::string* error) {
  // WAL lets readers run beside a writer and is remembered in the file.
  if (!Exec(db, "PRAGMA journal_mode=WAL", error)) return false;
  return MigrateStore(db, error);
}

// Narrows a file of this user to 0600; others' files and missing ones are left alone.
void NarrowToOwner(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077))
    chmod(path.c_str(), st.st_mode & 0600);
}

// The library holds invoice names, tax numbers, amounts and the account's phone number: only its user
// may read it. SQLite gives the -wal and -shm files the main file's mode, so the main file is made 0600
// before SQLite first opens it; files an older version left readable to others are narrowed.
void MakePrivate(const std::string& dbPath) {
  if (dbPath == ":memory:" || dbPath.rfind("file:", 0) == 0) return;
  int fd = open(dbPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd >= 0) close(fd);  // an empty file is an empty database; a failure is SQLite's to report
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) NarrowToOwner(dbPath + suffix);
}

sqlite3* OpenRaw(const std::string& dbPath, int flags, std::string* error, int* code) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(dbPath.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    *code = rc;
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 0);
  return db;
}

// Creates the tables and the anchor unless this file was set up already. A file of a newer schema is
// left as it is; `newer_version` then gets its version.
bool EnsureSetUp(const std::string& dbPath, std::string* error, int* code, int* newer_version) {
  Anchors& anchors = TheAnchors();
  std::lock_guard<std::mutex> lock(anchors.mutex);
  FileId id;
  auto it = anchors.Map().find(dbPath);
  if (CurrentFileId(dbPath, &id) && it != anchors.Map().end() && it->second.id == id) {
    *newer_version = it->second.newer_version;
    return true;
  }
  if (dbPath.empty()) {
    // Not SQLite's private temporary database: the library would vanish with the connection.
    *error = "no data folder for the library";
    *code = SQLITE_CANTOPEN;
    return false;
  }
  MakePrivate(dbPath);
  sqlite3* db = OpenRaw(dbPath, kOpenFlags, error, code);
  if (!db) return false;
  const int version = UserVersion(db);
  *newer_version = version > kStoreSchemaVersion ? version : 0;
  if ((!*newer_version && !SetUp(db, error)) || !CurrentFileId(dbPath, &id)) {
    *code = sqlite3_errcode(db);
    if (*code == SQLITE_OK) *code = SQLITE_ERROR;
    sqlite3_close(db);
    return false;
  }
  Anchor& anchor = anchors.Map()[dbPath];
  sqlite3_close(anchor.db);
  anchor = Anchor{id, db, *newer_version};
  return true;
}

}  // namespace

bool MigrateStore(sqlite3* db, std::string* error) {
  if (!Exec(db, "BEGIN IMMEDIATE", error)) return false;
  int version = UserVersion(db);
  bool ok = version >= 0;
  if (ok && version < 1) ok = Exec(db, kVersion1, error);
  if (ok && version < 2) ok = AddMissingFlags(db, error);
  if (ok && version < 3) ok = Exec(db, kVersion3, error);
  if (ok && version < 4) ok = AddCheckState(db, error);
  if (ok && version < 5) ok = AddSignatureColumn(db, error);
  if (ok && version < kStoreSchemaVersion)
    ok = Exec(db, ("PRAGMA user_version=" + std::to_string(kStoreSchemaVersion)).c_str(), error);
  if (!ok) {
    Exec(db, "ROLLBACK", nullptr);
    return false;
  }
  return Exec(db, "COMMIT", error);
}

StoreConnection::StoreConnection(const std::string& dbPath, StoreAccess access) {
  if (tHeld && tHeld->path_ == dbPath) {
    db_ = tHeld->db_;
    borrowed_ = true;
    return;
  }
  int newer_version = 0;
  if (!EnsureSetUp(dbPath, &error_, &code_, &newer_version)) return;
  if (newer_version) {
    if (access == StoreAccess::kWrite) {
      code_ = kStoreNewerSchema;
      error_ = "schema version " + std::to_string(newer_version) + " is newer than " +
               std::to_string(kStoreSchemaVersion) + ": read-only";
      return;
    }
    db_ = OpenRaw(dbPath, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE, &error_, &code_);
    return;
  }
  db_ = OpenRaw(dbPath, kOpenFlags, &error_, &code_);
  // In WAL mode NORMAL never corrupts the file and spares an fsync per statement.
  if (db_) Exec(db_, "PRAGMA synchronous=NORMAL", nullptr);
}

StoreConnection::~StoreConnection() {
  if (!borrowed_) sqlite3_close(db_);
}

HeldStoreConnection::HeldStoreConnection(const std::string& dbPath) : path_(dbPath) {
  if (tHeld) return;
  StoreConnection conn(dbPath, StoreAccess::kWrite);
  if (!conn.Ok()) return;
  std::swap(db_, conn.db_);
  tHeld = this;
}

HeldStoreConnection::~HeldStoreConnection() {
  if (tHeld != this) return;
  tHeld = nullptr;
  for (auto& [sql, cached] : statements_) sqlite3_finalize(cached.stmt);
  sqlite3_close(db_);
}

void StoreConnection::TakeError() {
  error_ = db_ ? sqlite3_errmsg(db_) : "database not open";
  code_ = db_ ? sqlite3_errcode(db_) : SQLITE_CANTOPEN;
}

Statement::Statement(StoreConnection& conn, const char* sql) : conn_(conn) {
  if (!conn.Ok()) return;
  // On the held connection a statement is prepared once; one already in use (a statement run inside
  // another's rows) gets a copy of its own.
  HeldStoreConnection::Cached* cached = nullptr;
  if (conn.Borrowed()) {
    cached = &tHeld->statements_[sql];
    if (cached->inUse) cached = nullptr;
  }
  if (cached && cached->stmt) {
    stmt_ = cached->stmt;
  } else if (sqlite3_prepare_v2(conn.Handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    conn_.TakeError();
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    return;
  }
  if (cached) {
    cached->stmt = stmt_;
    cached->inUse = true;
    cached_ = cached;
  }
}

Statement::~Statement() {
  if (!cached_) {
    sqlite3_finalize(stmt_);
    return;
  }
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  cached_->inUse = false;
}

void Statement::Bind(int index, const std::string& text) {
  sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

void Statement::Bind(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }

void Statement::Bind(int index, double value) { sqlite3_bind_double(stmt_, index, value); }

int Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) conn_.TakeError();
  return rc;
}

std::string Statement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(stmt_, column)))
              : std::string();
}

int Statement::Int(int column) const { return sqlite3_column_int(stmt_, column); }

}  // namespace quillet

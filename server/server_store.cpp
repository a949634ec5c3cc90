#include "server/server_store.h"

#include <algorithm>
#include <cstdio>

#include "server/secrets.h"
#include "server/sqlite_util.h"

namespace quillet::server {
namespace {

constexpr int kSchemaVersion = 2;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  username TEXT NOT NULL,
  fpsl INTEGER NOT NULL DEFAULT 0,
  fpcysl INTEGER NOT NULL DEFAULT 0,
  fptqye INTEGER NOT NULL DEFAULT 0,
  fpcyye INTEGER NOT NULL DEFAULT 0,
  amount REAL NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sms_codes(
  phone TEXT PRIMARY KEY,
  salt TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  wrong_tries INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS tokens(
  hash TEXT PRIMARY KEY,
  kind INTEGER NOT NULL,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  expires_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS tokens_expiry ON tokens(expires_at);
CREATE TABLE IF NOT EXISTS orders(
  id INTEGER PRIMARY KEY,
  out_trade_no TEXT NOT NULL UNIQUE,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  total_fee INTEGER NOT NULL,
  verifications INTEGER NOT NULL,
  extractions INTEGER NOT NULL,
  paid INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  paid_at INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS orders_by_account ON orders(account_id, paid, created_at);
)sql";

// Steps from one schema version to the next, run in order inside the opening transaction.
// 1 -> 2: login codes are kept as salted hashes; the few pending clear ones are dropped (a code lives
// for minutes, and the client simply asks again).
constexpr const char* kMigrations[] = {
    "",
    "DROP TABLE IF EXISTS sms_codes;",
};

// The stored form of a login code: salted, so equal codes of two numbers differ.
std::string CodeHash(const std::string& salt, const std::string& phone, const std::string& code) {
  return Sha256Hex(salt + ":" + phone + ":" + code);
}

// A prepared statement that finalizes itself.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "quillet-service: %s\n", sqlite3_errmsg(db));
      st_ = nullptr;
    }
  }
  ~Stmt() { sqlite3_finalize(st_); }
  explicit operator bool() const { return st_ != nullptr; }
  Stmt& Bind(int i, const std::string& s) {
    sqlite3_bind_text(st_, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Bind(int i, int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Stmt& Bind(int i, double v) {
    sqlite3_bind_double(st_, i, v);
    return *this;
  }
  int Step() { return st_ ? sqlite3_step(st_) : SQLITE_ERROR; }
  bool Done() { return Step() == SQLITE_DONE; }
  int64_t Int(int col) { return sqlite3_column_int64(st_, col); }
  double Real(int col) { return sqlite3_column_double(st_, col); }
  std::string Text(int col) {
    const unsigned char* t = sqlite3_column_text(st_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st_, col))) : "";
  }

 private:
  sqlite3_stmt* st_ = nullptr;
};

// Commits when Commit() was called, rolls back otherwise.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~Transaction() {
    if (ok_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  explicit operator bool() const { return ok_; }
  bool Commit() {
    bool done = ok_ && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (done) ok_ = false;
    return done;
  }

 private:
  sqlite3* db_;
  bool ok_;
};

int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

}  // namespace

ServerStore::~ServerStore() { sqlite3_close_v2(db_); }

bool ServerStore::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  std::fprintf(stderr, "quillet-service: %s\n", message ? message : "database error");
  sqlite3_free(message);
  return false;
}

bool ServerStore::Open(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!sql::MakePrivate(path, error)) return false;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    if (error) *error = "cannot open database " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return false;
  }
  sqlite3_busy_timeout(db_, 5000);
  Exec("PRAGMA journal_mode=WAL");
  // In WAL mode NORMAL keeps the file whole and every transaction atomic (a record and its quota change
  // still commit together); only the last commits before a power cut may be lost. FULL's fsync per
  // commit cost more than the rest of an upload's work.
  Exec("PRAGMA synchronous=NORMAL");
  int64_t current = -1;
  {
    Stmt version(db_, "PRAGMA user_version");
    if (version.Step() == SQLITE_ROW) current = version.Int(0);
  }
  if (current > kSchemaVersion) {
    if (error) *error = path + " was written by a newer quillet-service (schema " + std::to_string(current) + ")";
    return false;
  }
  bool migrated = current >= 0 && Exec("PRAGMA foreign_keys=ON") && Exec("BEGIN IMMEDIATE");
  for (int64_t v = std::max<int64_t>(current, 1); migrated && current > 0 && v < kSchemaVersion; ++v) {
    migrated = Exec(kMigrations[v]);
  }
  migrated = migrated && Exec(kSchema) && Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str()) &&
             Exec("COMMIT");
  if (!migrated) {
    if (error) *error = "cannot prepare database " + path + ": " + sqlite3_errmsg(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

CodeIssue ServerStore::IssueCode(const std::string& phone, const std::string& code, int64_t now,
                                 const CodeRules& rules) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction tx(db_);
  if (!tx) return CodeIssue::Failed;
  Stmt purge(db_, "DELETE FROM sms_codes WHERE expires_at<=?");
  purge.Bind(1, now);
  if (!purge.Done()) return CodeIssue::Failed;
  Stmt last(db_, "SELECT sent_at FROM sms_codes WHERE phone=?");
  last.Bind(1, phone);
  int rc = last.Step();
  if (rc == SQLITE_ROW && now - last.Int(0) < rules.resendAfter && now >= last.Int(0)) return CodeIssue::TooSoon;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return CodeIssue::Failed;
  auto salt = NewToken();
  if (!salt) return CodeIssue::Failed;
  Stmt put(db_,
           "INSERT OR REPLACE INTO sms_codes(phone, salt, code_hash, sent_at, expires_at, wrong_tries, used) "
           "VALUES(?, ?, ?, ?, ?, 0, 0)");
  put.Bind(1, phone).Bind(2, *salt).Bind(3, CodeHash(*salt, phone, code)).Bind(4, now).Bind(5, now + rules.validFor);
  if (!put.Done() || !tx.Commit()) return CodeIssue::Failed;
  return CodeIssue::Issued;
}

CodeCheck ServerStore::CheckCode(const std::string& phone, const std::string& code, int64_t now,
                                 const CodeRules& rules) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction tx(db_);
  if (!tx) return CodeCheck::Failed;
  Stmt purge(db_, "DELETE FROM sms_codes WHERE expires_at<=?");
  purge.Bind(1, now);
  if (!purge.Done()) return CodeCheck::Failed;
  Stmt get(db_, "SELECT salt, code_hash, expires_at, wrong_tries, used FROM sms_codes WHERE phone=?");
  get.Bind(1, phone);
  int rc = get.Step();
  if (rc == SQLITE_DONE) return CodeCheck::Missing;
  if (rc != SQLITE_ROW) return CodeCheck::Failed;
  std::string salt = get.Text(0), stored = get.Text(1);
  if (get.Int(4) != 0 || get.Int(3) >= rules.maxWrongTries) return CodeCheck::Missing;
  bool right = SameSecret(stored, CodeHash(salt, phone, code));
  // A used code is gone at once; a void one stays until it expires, so it still holds back a resend.
  Stmt mark(db_, right ? "DELETE FROM sms_codes WHERE phone=?"
                       : "UPDATE sms_codes SET wrong_tries=wrong_tries+1 WHERE phone=?");
  mark.Bind(1, phone);
  if (!mark.Done() || !tx.Commit()) return CodeCheck::Failed;
  return right ? CodeCheck::Accepted : CodeCheck::Wrong;
}

std::optional<Account> ServerStore::ReadAccount(const char* sql, const std::string& key, int64_t id) {
  Stmt get(db_, sql);
  if (key.empty())
    get.Bind(1, id);
  else
    get.Bind(1, key);
  if (get.Step() != SQLITE_ROW) return std::nullopt;
  Account a;
  a.id = get.Int(0);
  a.phone = get.Text(1);
  a.userName = get.Text(2);
  a.fpsl = Clamp32(get.Int(3));
  a.fpcysl = Clamp32(get.Int(4));
  a.fptqye = Clamp32(get.Int(5));
  a.fpcyye = Clamp32(get.Int(6));
  a.amount = get.Real(7);
  return a;
}

#define ACCOUNT_COLUMNS "SELECT id, phone, username, fpsl, fpcysl, fptqye, fpcyye, amount FROM accounts "

std::optional<Account> ServerStore::AccountForPhone(const std::string& phone, int64_t now, int32_t startVerifications,
                                                    int32_t startExtractions) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt add(db_, "INSERT OR IGNORE INTO accounts(phone, username, fptqye, fpcyye, created_at) VALUES(?, ?, ?, ?, ?)");
  add.Bind(1, phone)
      .Bind(2, phone)
      .Bind(3, int64_t(startExtractions))
      .Bind(4, int64_t(startVerifications))
      .Bind(5, now);
  if (!add.Done()) return std::nullopt;
  return ReadAccount(ACCOUNT_COLUMNS "WHERE phone=?", phone, 0);
}

std::optional<Account> ServerStore::AccountById(int64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadAccount(ACCOUNT_COLUMNS "WHERE id=?", "", id);
}

#define ORDER_COLUMNS \
  "SELECT id, out_trade_no, account_id, total_fee, verifications, extractions, paid, created_at, paid_at FROM orders "

namespace {
Order ReadOrder(Stmt& st) {
  Order o;
  o.id = st.Int(0);
  o.outTradeNo = st.Text(1);
  o.accountId = st.Int(2);
  o.totalFee = st.Int(3);
  o.verifications = Clamp32(st.Int(4));
  o.extractions = Clamp32(st.Int(5));
  o.paid = st.Int(6) != 0;
  o.createdAt = st.Int(7);
  o.paidAt = st.Int(8);
  return o;
}
}  // namespace

bool ServerStore::AddOrder(const Order& order) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt add(db_,
           "INSERT INTO orders(out_trade_no, account_id, total_fee, verifications, extractions, created_at) "
           "VALUES(?, ?, ?, ?, ?, ?)");
  add.Bind(1, order.outTradeNo).Bind(2, order.accountId).Bind(3, order.totalFee);
  add.Bind(4, int64_t(order.verifications)).Bind(5, int64_t(order.extractions)).Bind(6, order.createdAt);
  return add.Done();
}

std::optional<Order> ServerStore::OrderByNumber(const std::string& outTradeNo) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt get(db_, ORDER_COLUMNS "WHERE out_trade_no=?");
  get.Bind(1, outTradeNo);
  if (get.Step() != SQLITE_ROW) return std::nullopt;
  return ReadOrder(get);
}

std::optional<OrderPage> ServerStore::Orders(int64_t accountId, int64_t from, int64_t to, int64_t offset, int64_t limit,
                                             bool withUnpaid) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction tx(db_);  // count and page from one snapshot
  if (!tx) return std::nullopt;
  const int64_t leastPaid = withUnpaid ? 0 : 1;
  Stmt count(db_, "SELECT COUNT(*) FROM orders WHERE account_id=? AND paid>=? AND created_at>=? AND created_at<?");
  count.Bind(1, accountId).Bind(2, leastPaid).Bind(3, from).Bind(4, to);
  if (count.Step() != SQLITE_ROW) return std::nullopt;
  OrderPage page;
  page.total = count.Int(0);
  Stmt get(db_, ORDER_COLUMNS
           "WHERE account_id=? AND paid>=? AND created_at>=? AND created_at<? "
           "ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?");
  get.Bind(1, accountId).Bind(2, leastPaid).Bind(3, from).Bind(4, to).Bind(5, limit).Bind(6, offset);
  int rc;
  while ((rc = get.Step()) == SQLITE_ROW) page.records.push_back(ReadOrder(get));
  if (rc != SQLITE_DONE) return std::nullopt;
  return page;
}

PaymentOutcome ServerStore::MarkOrderPaid(const std::string& outTradeNo, int64_t totalFee, int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction tx(db_);
  if (!tx) return PaymentOutcome::Failed;
  Stmt get(db_, ORDER_COLUMNS "WHERE out_trade_no=?");
  get.Bind(1, outTradeNo);
  int rc = get.Step();
  if (rc == SQLITE_DONE) return PaymentOutcome::UnknownOrder;
  if (rc != SQLITE_ROW) return PaymentOutcome::Failed;
  Order order = ReadOrder(get);
  if (order.totalFee != totalFee) return PaymentOutcome::AmountMismatch;
  if (order.paid) return PaymentOutcome::AlreadyPaid;
  Stmt mark(db_, "UPDATE orders SET paid=1, paid_at=? WHERE id=? AND paid=0");
  mark.Bind(1, now).Bind(2, order.id);
  Stmt credit(db_, "UPDATE accounts SET fpcyye=fpcyye+?, fptqye=fptqye+? WHERE id=?");
  credit.Bind(1, int64_t(order.verifications)).Bind(2, int64_t(order.extractions)).Bind(3, order.accountId);
  if (!mark.Done() || sqlite3_changes(db_) != 1 || !credit.Done() || sqlite3_changes(db_) != 1 || !tx.Commit()) {
    return PaymentOutcome::Failed;
  }
  return PaymentOutcome::Paid;
}

bool ServerStore::AddToken(const std::string& hash, TokenKind kind, int64_t accountId, int64_t now, int64_t expiresAt) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt purge(db_, "DELETE FROM tokens WHERE expires_at<=?");
  purge.Bind(1, now);
  purge.Done();
  Stmt add(db_, "INSERT INTO tokens(hash, kind, account_id, expires_at) VALUES(?, ?, ?, ?)");
  add.Bind(1, hash).Bind(2, int64_t(kind)).Bind(3, accountId).Bind(4, expiresAt);
  return add.Done();
}

std::optional<int64_t> ServerStore::TokenAccount(const std::string& hash, TokenKind kind, int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt get(db_, "SELECT account_id FROM tokens WHERE hash=? AND kind=? AND expires_at>?");
  get.Bind(1, hash).Bind(2, int64_t(kind)).Bind(3, now);
  if (get.Step() != SQLITE_ROW) return std::nullopt;
  return get.Int(0);
}

std::optional<int64_t> ServerStore::ConsumeToken(const std::string& hash, TokenKind kind, int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction tx(db_);
  if (!tx) return std::nullopt;
  Stmt get(db_, "SELECT account_id FROM tokens WHERE hash=? AND kind=? AND expires_at>?");
  get.Bind(1, hash).Bind(2, int64_t(kind)).Bind(3, now);
  if (get.Step() != SQLITE_ROW) return std::nullopt;
  int64_t account = get.Int(0);
  Stmt drop(db_, "DELETE FROM tokens WHERE hash=?");
  drop.Bind(1, hash);
  if (!drop.Done() || !tx.Commit()) return std::nullopt;
  return account;
}

bool ServerStore::RevokeToken(const std::string& hash, TokenKind kind, int64_t accountId) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt drop(db_, "DELETE FROM tokens WHERE hash=? AND kind=? AND account_id=?");
  drop.Bind(1, hash).Bind(2, int64_t(kind)).Bind(3, accountId);
  return drop.Done() && sqlite3_changes(db_) == 1;
}

}  // namespace quillet::server

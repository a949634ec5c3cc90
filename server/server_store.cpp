/*
 * Keeps login codes, accounts, orders, tokens and event counts in SQL tables. Open must succeed
 * first, because the other methods take a connection from the shared db_, the only state of the
 * object. Work that service instances must not interleave is guarded in two ways: a transaction
 * that reads a row with ForUpdate before changing it, or a single statement whose WHERE clause
 * decides and whose changed or returned rows tell the outcome. Rows become structs in ReadAccount
 * and ReadOrder, which rely on the column order of the two SELECT macros.
 */
#include "server/server_store.h"

#include <algorithm>
#include <cstdio>

#include "server/secrets.h"

namespace quillet::server {
namespace {

// The stored form of a login code: salted, so equal codes of two numbers differ.
std::string CodeHash(const std::string& salt, const std::string& phone, const std::string& code) {
  return Sha256Hex(salt + ":" + phone + ":" + code);
}

// Limits instead of wrapping: 3,000,000,000 becomes 2147483647.
int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

}  // namespace

bool ServerStore::Open(const std::string& path, std::string* error) {
  db_ = sql::Database::Open(path, error);
  return db_ != nullptr;
}

CodeIssue ServerStore::IssueCode(const std::string& phone, const std::string& code, int64_t now,
                                 const CodeRules& rules) {
  sql::Lease c = db_->Acquire();
  sql::Transaction tx(*c);
  if (!tx) return CodeIssue::Failed;
  // An expired code must not hold back a new one, which it would if resendAfter were longer than
  // validFor.
  sql::Statement purge(*c, "DELETE FROM sms_codes WHERE expires_at<=?");
  purge.Bind(1, now);
  if (!purge.Done()) return CodeIssue::Failed;
  auto salt = NewToken();
  if (!salt) return CodeIssue::Failed;
  // One statement decides and writes, so two instances asked at once never both send a code. A clock set
  // back (now before the last code) lets a new code go.
  sql::Statement put(*c,
                     "INSERT INTO sms_codes(phone, salt, code_hash, sent_at, expires_at, wrong_tries, used) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, 0, 0) ON CONFLICT(phone) DO UPDATE SET salt=excluded.salt, "
                     "code_hash=excluded.code_hash, sent_at=excluded.sent_at, expires_at=excluded.expires_at, "
                     "wrong_tries=0, used=0 WHERE ?4-sms_codes.sent_at>=?6 OR ?4<sms_codes.sent_at");
  // ?4, the present time, is both the new sent_at and the side compared with the stored one: after
  // a code at 1000 and with resendAfter 60, 1059 changes nothing, while 1060 replaces the code and
  // resets its wrong guesses.
  put.Bind(1, phone).Bind(2, *salt).Bind(3, CodeHash(*salt, phone, code)).Bind(4, now).Bind(5, now + rules.validFor);
  put.Bind(6, rules.resendAfter);
  if (put.Step() != sql::kDone) return CodeIssue::Failed;
  // A refused conflict is no error: the statement finishes normally, with no row changed.
  if (put.Changes() == 0) return CodeIssue::TooSoon;
  if (!tx.Commit()) return CodeIssue::Failed;
  return CodeIssue::Issued;
}

CodeCheck ServerStore::CheckCode(const std::string& phone, const std::string& code, int64_t now,
                                 const CodeRules& rules) {
  sql::Lease c = db_->Acquire();
  sql::Transaction tx(*c);
  if (!tx) return CodeCheck::Failed;
  // This purge is what enforces expiry here, since the checks below do not look at expires_at; it
  // has to run before the SELECT.
  sql::Statement purge(*c, "DELETE FROM sms_codes WHERE expires_at<=?");
  purge.Bind(1, now);
  if (!purge.Done()) return CodeCheck::Failed;
  // Locked on PostgreSQL: wrong guesses at two instances are counted one after the other.
  sql::Statement get(*c, std::string("SELECT salt, code_hash, expires_at, wrong_tries, used FROM sms_codes WHERE "
                                     "phone=?") +
                             sql::ForUpdate(*c));
  get.Bind(1, phone);
  int rc = get.Step();
  if (rc == sql::kDone) return CodeCheck::Missing;
  if (rc != sql::kRow) return CodeCheck::Failed;
  std::string salt = get.Text(0), stored = get.Text(1);
  // With maxWrongTries 5 the fifth wrong guess still answers Wrong and raises the count to 5; from
  // the sixth on the answer is Missing, even for the right code.
  if (get.Int(4) != 0 || get.Int(3) >= rules.maxWrongTries) return CodeCheck::Missing;
  bool right = SameSecret(stored, CodeHash(salt, phone, code));
  // A used code is gone at once; a void one stays until it expires, so it still holds back a resend.
  sql::Statement mark(*c, right ? "DELETE FROM sms_codes WHERE phone=?"
                                : "UPDATE sms_codes SET wrong_tries=wrong_tries+1 WHERE phone=?");
  mark.Bind(1, phone);
  // The answer waits for the commit: a right code whose deletion was not stored could be accepted
  // again, and an unstored wrong guess would not count.
  if (!mark.Done() || !tx.Commit()) return CodeCheck::Failed;
  return right ? CodeCheck::Accepted : CodeCheck::Wrong;
}

namespace {

// Runs a query with one placeholder, bound to key, or to id when key is empty. No row and a failed
// query both give nullopt.
std::optional<Account> ReadAccount(sql::Connection& c, const char* sql, const std::string& key, int64_t id) {
  sql::Statement get(c, sql);
  if (key.empty())
    get.Bind(1, id);
  else
    get.Bind(1, key);
  if (get.Step() != sql::kRow) return std::nullopt;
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

}  // namespace

#define ACCOUNT_COLUMNS "SELECT id, phone, username, fpsl, fpcysl, fptqye, fpcyye, amount FROM accounts "

std::optional<Account> ServerStore::AccountForPhone(const std::string& phone, int64_t now, int32_t startVerifications,
                                                    int32_t startExtractions) {
  sql::Lease c = db_->Acquire();
  // Insert first, then read: a known number keeps its quotas because the conflict does nothing,
  // and two first logins at once end with the same row.
  sql::Statement add(*c,
                     "INSERT INTO accounts(phone, username, fptqye, fpcyye, created_at) VALUES(?, ?, ?, ?, ?) "
                     "ON CONFLICT(phone) DO NOTHING");
  // The phone is also the first username. Extractions go to fptqye and verifications to fpcyye,
  // the reverse of the parameter order.
  add.Bind(1, phone)
      .Bind(2, phone)
      .Bind(3, int64_t(startExtractions))
      .Bind(4, int64_t(startVerifications))
      .Bind(5, now);
  if (!add.Done()) return std::nullopt;
  return ReadAccount(*c, ACCOUNT_COLUMNS "WHERE phone=?", phone, 0);
}

std::optional<Account> ServerStore::AccountById(int64_t id) {
  sql::Lease c = db_->Acquire();
  return ReadAccount(*c, ACCOUNT_COLUMNS "WHERE id=?", "", id);
}

#define ORDER_COLUMNS \
  "SELECT id, out_trade_no, account_id, total_fee, verifications, extractions, paid, created_at, paid_at FROM orders "

namespace {
Order ReadOrder(sql::Statement& st) {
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
  sql::Lease c = db_->Acquire();
  sql::Statement add(*c,
                     "INSERT INTO orders(out_trade_no, account_id, total_fee, verifications, extractions, created_at) "
                     "VALUES(?, ?, ?, ?, ?, ?)");
  add.Bind(1, order.outTradeNo).Bind(2, order.accountId).Bind(3, order.totalFee);
  add.Bind(4, int64_t(order.verifications)).Bind(5, int64_t(order.extractions)).Bind(6, order.createdAt);
  return add.Done();
}

std::optional<Order> ServerStore::OrderByNumber(const std::string& outTradeNo) {
  sql::Lease c = db_->Acquire();
  sql::Statement get(*c, ORDER_COLUMNS "WHERE out_trade_no=?");
  get.Bind(1, outTradeNo);
  if (get.Step() != sql::kRow) return std::nullopt;
  return ReadOrder(get);
}

std::optional<OrderPage> ServerStore::Orders(int64_t accountId, int64_t from, int64_t to, int64_t offset, int64_t limit,
                                             bool withUnpaid) {
  sql::Lease c = db_->Acquire();
  sql::Transaction tx(*c, false);  // count and page from one snapshot
  if (!tx) return std::nullopt;
  // The paid>=? filter lets unpaid orders (0) through when bound to 0 and keeps them out when
  // bound to 1, with one SQL text for both.
  const int64_t leastPaid = withUnpaid ? 0 : 1;
  sql::Statement count(*c,
                       "SELECT COUNT(*) FROM orders WHERE account_id=? AND paid>=? AND created_at>=? AND created_at<?");
  count.Bind(1, accountId).Bind(2, leastPaid).Bind(3, from).Bind(4, to);
  if (count.Step() != sql::kRow) return std::nullopt;
  OrderPage page;
  page.total = count.Int(0);
  // The filter must match the count's, or total and pages disagree. The id settles ties, so orders
  // of the same second keep their place between pages.
  sql::Statement get(*c, ORDER_COLUMNS
                     "WHERE account_id=? AND paid>=? AND created_at>=? AND created_at<? "
                     "ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?");
  get.Bind(1, accountId).Bind(2, leastPaid).Bind(3, from).Bind(4, to).Bind(5, limit).Bind(6, offset);
  int rc;
  while ((rc = get.Step()) == sql::kRow) page.records.push_back(ReadOrder(get));
  if (rc != sql::kDone) return std::nullopt;
  return page;
}

PaymentOutcome ServerStore::MarkOrderPaid(const std::string& outTradeNo, int64_t totalFee, int64_t now) {
  sql::Lease c = db_->Acquire();
  sql::Transaction tx(*c);
  if (!tx) return PaymentOutcome::Failed;
  // Locked on PostgreSQL: a notification reaching two instances at once pays the order once.
  sql::Statement get(*c, std::string(ORDER_COLUMNS "WHERE out_trade_no=?") + sql::ForUpdate(*c));
  get.Bind(1, outTradeNo);
  int rc = get.Step();
  if (rc == sql::kDone) return PaymentOutcome::UnknownOrder;
  if (rc != sql::kRow) return PaymentOutcome::Failed;
  Order order = ReadOrder(get);
  // The amount is compared before the paid flag, so a repeated notification with another amount
  // answers AmountMismatch rather than AlreadyPaid.
  if (order.totalFee != totalFee) return PaymentOutcome::AmountMismatch;
  if (order.paid) return PaymentOutcome::AlreadyPaid;
  sql::Statement mark(*c, "UPDATE orders SET paid=1, paid_at=? WHERE id=? AND paid=0");
  mark.Bind(1, now).Bind(2, order.id);
  // The quotas come from the order's own row, so later changes to the package settings do not
  // alter what a payment adds.
  sql::Statement credit(*c, "UPDATE accounts SET fpcyye=fpcyye+?, fptqye=fptqye+? WHERE id=?");
  credit.Bind(1, int64_t(order.verifications)).Bind(2, int64_t(order.extractions)).Bind(3, order.accountId);
  // The tests run in the order of the work: mark, credit, commit. Both updates must touch exactly
  // one row, so an order whose account is gone is not reported as paid.
  if (!mark.Done() || mark.Changes() != 1 || !credit.Done() || credit.Changes() != 1 || !tx.Commit()) {
    return PaymentOutcome::Failed;
  }
  return PaymentOutcome::Paid;
}

bool ServerStore::AddToken(const std::string& hash, TokenKind kind, int64_t accountId, int64_t now, int64_t expiresAt) {
  sql::Lease c = db_->Acquire();
  sql::Statement purge(*c, "DELETE FROM tokens WHERE expires_at<=?");
  purge.Bind(1, now);
  // The result is ignored because the purge only saves space: TokenAccount and ConsumeToken test
  // expires_at themselves.
  purge.Done();
  sql::Statement add(*c, "INSERT INTO tokens(hash, kind, account_id, expires_at) VALUES(?, ?, ?, ?)");
  add.Bind(1, hash).Bind(2, int64_t(kind)).Bind(3, accountId).Bind(4, expiresAt);
  return add.Done();
}

std::optional<int64_t> ServerStore::TokenAccount(const std::string& hash, TokenKind kind, int64_t now) {
  sql::Lease c = db_->Acquire();
  // A token with expires_at 1000 is good at 999 and gone at 1000, the same edge as in AddToken's
  // purge.
  sql::Statement get(*c, "SELECT account_id FROM tokens WHERE hash=? AND kind=? AND expires_at>?");
  get.Bind(1, hash).Bind(2, int64_t(kind)).Bind(3, now);
  if (get.Step() != sql::kRow) return std::nullopt;
  return get.Int(0);
}

std::optional<int64_t> ServerStore::ConsumeToken(const std::string& hash, TokenKind kind, int64_t now) {
  sql::Lease c = db_->Acquire();
  // One statement finds and removes it: two instances given the same token at once never both succeed.
  sql::Statement take(*c, "DELETE FROM tokens WHERE hash=? AND kind=? AND expires_at>? RETURNING account_id");
  take.Bind(1, hash).Bind(2, int64_t(kind)).Bind(3, now);
  if (take.Step() != sql::kRow) return std::nullopt;
  const int64_t account = take.Int(0);
  // The row comes back before the statement has ended; in SQLite a write outside a transaction is
  // committed only as its statement finishes, so the account is returned only after that has
  // succeeded.
  if (take.Step() != sql::kDone) return std::nullopt;
  return account;
}

bool ServerStore::RevokeToken(const std::string& hash, TokenKind kind, int64_t accountId) {
  sql::Lease c = db_->Acquire();
  // The account is part of the match, so a hash that belongs to another account removes nothing
  // and gives false.
  sql::Statement drop(*c, "DELETE FROM tokens WHERE hash=? AND kind=? AND account_id=?");
  drop.Bind(1, hash).Bind(2, int64_t(kind)).Bind(3, accountId);
  return drop.Done() && drop.Changes() == 1;
}

std::optional<bool> ServerStore::CountEvent(const std::string& key, int64_t allowance, int64_t window, int64_t now,
                                            int64_t* used) {
  sql::Lease c = db_->Acquire();
  // Windows that have passed are forgotten now and then, so the table stays as small as one window's keys.
  if ((now & 63) == 0) {
    // now & 63 is zero in one second out of 64; calls at other times skip this. A window that
    // starts after now, left by a clock set back, is dropped too.
    sql::Statement purge(*c, "DELETE FROM rate_windows WHERE ?1<window_start OR ?1-window_start>=?2");
    purge.Bind(1, now).Bind(2, window);
    purge.Done();
  }
  // One statement counts and decides, so instances sharing the database count in the same windows.
  sql::Statement count(*c,
                       "INSERT INTO rate_windows(name, window_start, events) VALUES(?1, ?2, 1) "
                       "ON CONFLICT(name) DO UPDATE SET "
                       "window_start=CASE WHEN ?2<rate_windows.window_start OR ?2-rate_windows.window_start>=?3 "
                       "THEN ?2 ELSE rate_windows.window_start END, "
                       "events=CASE WHEN ?2<rate_windows.window_start OR ?2-rate_windows.window_start>=?3 "
                       "THEN 1 ELSE rate_windows.events+1 END "
                       "WHERE ?2<rate_windows.window_start OR ?2-rate_windows.window_start>=?3 OR "
                       "rate_windows.events<?4 RETURNING events");
  // With window 600 and allowance 5, an event at 1000 opens the window and four more up to 1599
  // raise the count to 5; a sixth fails the WHERE and returns no row. At 1600 the window has
  // passed and restarts there with a count of 1.
  count.Bind(1, key).Bind(2, now).Bind(3, window).Bind(4, allowance);
  const int rc = count.Step();
  if (rc == sql::kDone) return false;
  if (rc != sql::kRow) return std::nullopt;
  if (used) *used = count.Int(0);
  if (count.Step() != sql::kDone) return std::nullopt;
  return true;
}

void ServerStore::RefundEvent(const std::string& key, int64_t window, int64_t now) {
  sql::Lease c = db_->Acquire();
  sql::Statement back(*c,
                      "UPDATE rate_windows SET events=events-1 WHERE name=?1 AND NOT(?2<window_start OR "
                      "?2-window_start>=?3)");
  back.Bind(1, key).Bind(2, now).Bind(3, window);
  back.Done();
  // A key back at zero is removed, so its next event opens a new window at its own time instead of
  // joining the old one.
  sql::Statement drop(*c, "DELETE FROM rate_windows WHERE name=? AND events<=0");
  drop.Bind(1, key);
  drop.Done();
}

}  // namespace quillet::server

#pragma once
// The service's accounts, pending SMS codes, issued tokens (as SHA-256 hashes only) and orders, in its
// database (a SQLite file or PostgreSQL). Every read-modify-write operation is one transaction that holds
// across service instances sharing the database. Times are seconds since the epoch, supplied by the caller.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/database.h"

namespace quillet::server {

struct Account {
  int64_t id = 0;
  std::string phone;
  std::string userName;
  int32_t fpsl = 0;    // invoices verified so far
  int32_t fpcysl = 0;  // invoices extracted so far
  int32_t fptqye = 0;  // extractions left
  int32_t fpcyye = 0;  // verifications left
  double amount = 0;   // balance, yuan
};

// A recharge order: one package bought by one account, paid at most once.
struct Order {
  int64_t id = 0;
  std::string outTradeNo;  // the order number payers and gateways see
  int64_t accountId = 0;
  int64_t totalFee = 0;  // fen
  int32_t verifications = 0;
  int32_t extractions = 0;
  bool paid = false;
  int64_t createdAt = 0;
  int64_t paidAt = 0;
};

struct OrderPage {
  std::vector<Order> records;
  int64_t total = 0;  // matching orders on all pages
};

enum class PaymentOutcome { Paid, AlreadyPaid, UnknownOrder, AmountMismatch, Failed };

// What taking one verification from an account's quota came to.
enum class QuotaUse { Used, NoneLeft, Failed };

enum class TokenKind { Access = 1, Refresh = 2 };

enum class CodeIssue { Issued, TooSoon, Failed };
enum class CodeCheck { Accepted, Wrong, Missing, Failed };

struct CodeRules {
  int64_t resendAfter = 60;  // seconds between two codes for one number
  int64_t validFor = 300;    // seconds a code stays valid
  int maxWrongTries = 5;     // a code is void after this many wrong guesses
};

class ServerStore {
 public:
  ServerStore() = default;
  ~ServerStore() = default;
  ServerStore(const ServerStore&) = delete;
  ServerStore& operator=(const ServerStore&) = delete;

  // Opens (creating when needed) the database and brings its schema up to date.
  bool Open(const std::string& path, std::string* error);
  // Works on a database opened already (shared with the service's other stores).
  void Open(std::shared_ptr<sql::Database> db) { db_ = std::move(db); }

  // Records `code` for the number unless one was issued less than resendAfter seconds ago.
  CodeIssue IssueCode(const std::string& phone, const std::string& code, int64_t now, const CodeRules& rules);
  // A correct, unexpired code is accepted once; wrong guesses count against the code.
  CodeCheck CheckCode(const std::string& phone, const std::string& code, int64_t now, const CodeRules& rules);

  // The account of the number, created with the starting quotas when new.
  std::optional<Account> AccountForPhone(const std::string& phone, int64_t now, int32_t startVerifications,
                                         int32_t startExtractions);
  std::optional<Account> AccountById(int64_t id);

  // Adds an unpaid order; false when the number is taken or the store fails.
  bool AddOrder(const Order& order);
  std::optional<Order> OrderByNumber(const std::string& outTradeNo);
  // The account's orders created in [from, to), newest first: the paid ones, or with `withUnpaid` all.
  std::optional<OrderPage> Orders(int64_t accountId, int64_t from, int64_t to, int64_t offset, int64_t limit,
                                  bool withUnpaid);
  // Marks the order paid and adds its quotas to its account, in one transaction. A paid order, an unknown
  // one and an amount other than the order's change nothing.
  PaymentOutcome MarkOrderPaid(const std::string& outTradeNo, int64_t totalFee, int64_t now);

  // Also forgets every token that has expired by `now`.
  bool AddToken(const std::string& hash, TokenKind kind, int64_t accountId, int64_t now, int64_t expiresAt);
  // The account of an unexpired token of that kind.
  std::optional<int64_t> TokenAccount(const std::string& hash, TokenKind kind, int64_t now);
  // Like TokenAccount, but the token is used up: it succeeds once.
  std::optional<int64_t> ConsumeToken(const std::string& hash, TokenKind kind, int64_t now);
  // Forgets the account's token of that kind; true when there was one.
  bool RevokeToken(const std::string& hash, TokenKind kind, int64_t accountId);

  // Counts one event for `key` in its fixed window of `window` seconds at `now`, unless `allowance` events
  // were counted in it already; *used (when given) is then the window's count with this one. nullopt when
  // the store fails. Every instance sharing the database counts in the same windows.
  std::optional<bool> CountEvent(const std::string& key, int64_t allowance, int64_t window, int64_t now, int64_t* used);
  // Takes back one event of the key's current window.
  void RefundEvent(const std::string& key, int64_t window, int64_t now);

 private:
  std::shared_ptr<sql::Database> db_;
};

}  // namespace quillet::server

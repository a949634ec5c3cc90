#pragma once
// What every route of the service shares.
#include <httplib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "server/check_records.h"
#include "server/extraction_pool.h"
#include "server/invoice_registry.h"
#include "server/payment_gateway.h"
#include "server/rate_limiter.h"
#include "server/record_store.h"
#include "server/server_settings.h"
#include "server/server_store.h"
#include "server/sms_sender.h"
#include "server/stored_files.h"

namespace quillet::server {

using Clock = std::function<int64_t()>;  // seconds since the epoch

// How often login codes may be asked for and tried, per rate window.
//
// Guessing is bounded per mobile number, wherever the guesses come from: a number gets a few codes
// (each one a real SMS) and a few wrong codes per window, whatever the addresses asking. Once its wrong
// codes are used up even the right code waits for the next window, or a guesser would still learn it;
// the owner of a number under attack is kept out for one window at most, the price of a bounded guess.
// A code that was not sent (asked again too soon) and a login with no live code to guess do not count.
//
// Each client address gets a few codes and logins per window too, so that one address cannot spend
// everybody's SMS or crowd a number's allowance out on its own.
//
// The overall allowance is a pressure mark, not a ceiling: a hard ceiling would let a few dozen
// addresses that use their own allowances shut everybody else out, window after window. Once it is used
// up, every address is held to its first code and first few logins of the window, which an address not
// seen yet still has, instead of its whole allowance. Traffic slows to one code per address, and nobody
// new is refused.
struct AttemptLimits {
  // Under pressure, what each address keeps of its allowance per window.
  static constexpr int64_t kCodesUnderPressure = 1;
  static constexpr int64_t kLoginsUnderPressure = 3;

  explicit AttemptLimits(const ServerSettings& s)
      : codesPerAddress(Counted(s.codeRequestsPerAddress, s.codeRequestsOverall), s.rateWindowSeconds),
        codesOverall(s.codeRequestsOverall, s.rateWindowSeconds),
        codesPerNumber(s.codeRequestsPerNumber, s.rateWindowSeconds),
        loginsPerAddress(Counted(s.loginAttemptsPerAddress, s.loginAttemptsOverall), s.rateWindowSeconds),
        loginsOverall(s.loginAttemptsOverall, s.rateWindowSeconds),
        wrongCodesPerNumber(s.wrongCodesPerNumber, s.rateWindowSeconds) {}
  RateLimiter codesPerAddress, codesOverall, codesPerNumber;
  RateLimiter loginsPerAddress, loginsOverall, wrongCodesPerNumber;

  // Counts in the store's database, so that instances sharing it share the limits.
  void ShareThrough(ServerStore& store) {
    const std::pair<RateLimiter*, const char*> named[] = {
        {&codesPerAddress, "codes/address/"}, {&codesOverall, "codes/all/"},
        {&codesPerNumber, "codes/number/"},   {&loginsPerAddress, "logins/address/"},
        {&loginsOverall, "logins/all/"},      {&wrongCodesPerNumber, "wrong/number/"},
    };
    for (const auto& [limiter, prefix] : named) {
      const std::string name = prefix;
      limiter->Share(
          [&store, name](const std::string& key, int64_t allowance, int64_t window, int64_t now, int64_t* used) {
            return store.CountEvent(name + key, allowance, window, now, used);
          },
          [&store, name](const std::string& key, int64_t window, int64_t now) {
            store.RefundEvent(name + key, window, now);
          });
    }
  }

 private:
  // Under pressure each address's own count decides, so addresses are counted even without a limit of
  // their own.
  static int64_t Counted(int64_t perAddress, int64_t overall) {
    return perAddress == 0 && overall != 0 ? INT64_MAX : perAddress;
  }
};

struct ServerContext {
  const ServerSettings& settings;
  ServerStore& store;
  SmsSender& sms;
  Clock now;
  LogSink log;
  PaymentGateway* payments;           // null: no payment provider, so nothing is sold
  std::string publicUrl;              // the service's address for payers' browsers; known once the port is bound
  const StoredFiles& files;           // invoice files kept from uploads, served by digest
  AttemptLimits* attempts = nullptr;  // null: no limits
  InvoiceRegistry& registry;          // issued invoices that checks are answered from
  CheckRecords& checks;               // verification records of every account
  RecordStore& records;               // the same records as lists, and their changes that spend quota
  ExtractionPool& extraction;         // reads uploaded invoice files in worker processes
};

// The account behind the request's "X-Access-Token" header, or nullopt (unknown, expired or absent).
std::optional<Account> AuthenticatedAccount(const httplib::Request& req, ServerContext& ctx);

}  // namespace quillet::server

#pragma once
// What every route of the service shares.
#include <httplib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "server/check_records.h"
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

// How often a client address, and everybody together, may ask for a login code or try one.
struct AttemptLimits {
  explicit AttemptLimits(const ServerSettings& s)
      : codesPerAddress(s.codeRequestsPerAddress, s.rateWindowSeconds),
        codesOverall(s.codeRequestsOverall, s.rateWindowSeconds),
        loginsPerAddress(s.loginAttemptsPerAddress, s.rateWindowSeconds),
        loginsOverall(s.loginAttemptsOverall, s.rateWindowSeconds) {}
  RateLimiter codesPerAddress, codesOverall, loginsPerAddress, loginsOverall;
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
};

// The account behind the request's "X-Access-Token" header, or nullopt (unknown, expired or absent).
std::optional<Account> AuthenticatedAccount(const httplib::Request& req, ServerContext& ctx);

}  // namespace quillet::server

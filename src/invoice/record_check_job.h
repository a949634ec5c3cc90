#pragma once
// Verifying ticked records again, one after another through /fp/invoice: the worker's half of the
// records window's verify button. No Qt, any thread. The service records each verification together
// with the quota it uses, so a job stopped between two records leaves every record whole.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillet {

class ServiceClient;

inline constexpr long kRecordCheckTimeoutMs = 600000;
inline constexpr int64_t kQuotaUsedUpCode = 8001;
inline constexpr int64_t kUnauthorizedCode = 401;

struct RecordCheckRun {
  enum class End {
    kDone,          // every id was sent
    kStopped,       // the stop test said so before an id (or while one was sent)
    kNoAnswer,      // a request got no answer or an empty one
    kQuotaUsedUp,   // the service answered code 8001
    kLoginExpired,  // the service no longer takes the token: the next ids would fail the same way
  };
  End end = End::kDone;
  int total = 0;
  int current = 0;    // 1-based position of the last id sent
  int succeeded = 0;  // answers with `success` true
};

struct RecordCheckHooks {
  std::function<bool()> stopped;                                      // asked before each id
  std::function<void(int current, int total, int succeeded)> before;  // an id is about to be sent
};

RecordCheckRun CheckRecordsAgain(const ServiceClient& client, const std::string& invoiceUrl, const std::string& token,
                                 const std::vector<std::string>& ids, const RecordCheckHooks& hooks);

}  // namespace quillet

#pragma once
// The answers a route gives when a verification or extraction could not be counted.
#include <httplib.h>

#include "server/record_store.h"
#include "server/server_store.h"

namespace quillet::server {

// The service's code for a quota that is used up.
inline constexpr int kCodeQuotaUsedUp = 8001;

// Answers the refusal `use` ended in: 8001 "查验次数已用完，请充值" / "提取次数已用完，请充值" when none
// was left, a server error when the store failed. False, with nothing answered, when the quota was used.
bool ReplyQuotaRefusal(httplib::Response& res, QuotaUse use, QuotaKind kind);

}  // namespace quillet::server

#pragma once
// The account's quotas as /sys/userinfo reports them.
#include <cstdint>
#include <string>

#include "service/reply.h"
#include "service/service_addresses.h"
#include "service/service_client.h"
#include "service/session.h"

namespace quillet {

// Kept between queries and not cleared by logout.
struct AccountQuota {
  int32_t fpsl = 0;
  int32_t fpcysl = 0;
  int32_t fptqye = 0;
  int32_t fpcyye = 0;
};

AccountQuota& CurrentAccountQuota();

// Asks /sys/userinfo with the session's token. On a successful answer each quota member present becomes
// its value (0 when it is not an integer), the user name becomes `username` (empty when absent) and the
// session is logged in. "login error", an empty or failed answer and a transport failure change nothing.
// True when the answer succeeded.
bool QueryAccount(Session& session, AccountQuota& quota, const ServiceAddresses& addresses,
                  const ServiceClient& client);
// The same rules for a /sys/userinfo reply fetched elsewhere (a window's job).
bool ApplyAccountReply(Session& session, AccountQuota& quota, const Reply& reply);

}  // namespace quillet

/*
 * Copies the quotas and user name of a user info reply into the caller's session and quota record.
 * QueryAccount fetches the reply and leaves all judgement of it to ApplyAccountReply.
 */
#include "service/account.h"

#include "service/answer.h"
#include "service/reply.h"

namespace quillet {

AccountQuota& CurrentAccountQuota() {
  static AccountQuota quota;
  return quota;
}

bool QueryAccount(Session& session, AccountQuota& quota, const ServiceAddresses& addresses,
                  const ServiceClient& client) {
  return ApplyAccountReply(session, quota, GetReply(client, addresses.userinfo, session.token));
}

bool ApplyAccountReply(Session& session, AccountQuota& quota, const Reply& reply) {
  const rapidjson::Value* result = reply.ok() ? reply.answer.Result() : nullptr;
  if (!result) return false;
  // An answer without userInfo still logs the session in, but keeps the old quotas and user name.
  if (const rapidjson::Value* info = ObjectMember(*result, "userInfo")) {
    auto read = [&](const char* name, int32_t* field) {
      // A missing member keeps its old value; one of the wrong type, such as "12" in quotes, sets
      // 0.
      if (Member(*info, name)) *field = Int32Member(*info, name).value_or(0);
    };
    read("fpsl", &quota.fpsl);
    read("fpcysl", &quota.fpcysl);
    read("fptqye", &quota.fptqye);
    read("fpcyye", &quota.fpcyye);
    session.userName = StringMember(*info, "username").value_or("");
  }
  session.loggedIn = true;
  return true;
}

}  // namespace quillet

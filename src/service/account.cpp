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
  std::string body;
  if (client.GetWithToken(addresses.userinfo, session.token, &body) != Transfer::kOk) return false;
  return ApplyAccountAnswer(session, quota, body);
}

bool ApplyAccountAnswer(Session& session, AccountQuota& quota, const std::string& body) {
  if (body.empty() || IsLoginError(body)) return false;
  Answer answer = Answer::FromUtf8(body);
  const rapidjson::Value* result = answer.Result();
  if (!answer.Succeeded() || !result) return false;
  if (const rapidjson::Value* info = ObjectMember(*result, "userInfo")) {
    auto read = [&](const char* name, int32_t* field) {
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

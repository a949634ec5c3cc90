/*
 * Moves login state between the service's answers, the local store and a Session. The functions
 * that take a Session work on whatever they are handed, which lets SessionTokens apply a renewal
 * to a copy of its own. The overloads without one act on CurrentSession and also keep
 * CurrentTokens in step, so a change to one side needs its counterpart on the other.
 */
#include "service/session.h"

#include <cmath>
#include <limits>
#include <optional>

#include "common/codecs.h"
#include "service/answer.h"
#include "service/session_tokens.h"

namespace quillet {
namespace {

// Any finite JSON number within a float's range; other values leave the balance as it was.
void ReadBalance(const rapidjson::Value& userInfo, float* balance) {
  const rapidjson::Value* amount = Member(userInfo, "amount");
  if (!amount || !amount->IsNumber()) return;
  double v = amount->GetDouble();
  // Checked while still a double, because casting a value outside float's range is undefined
  // behaviour.
  if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max())) return;
  *balance = static_cast<float>(v);
}

}  // namespace

Session& CurrentSession() {
  static Session session;
  return session;
}

bool IsLoginResult(const rapidjson::Value& result) {
  return ObjectMember(result, "userInfo") && StringMember(result, "token") && StringMember(result, "refresh_token");
}

std::optional<std::string> BeginRestore(Session& session, const LocalStore& store) {
  session.loggedIn = false;
  UserRecord user = store.LoadUser();
  // With nobody stored, only loggedIn has changed; the session's other fields stay as they were.
  if (user.userName.empty()) return std::nullopt;
  session.userName = user.userName;
  session.token = user.accessToken;
  session.refreshToken = user.refreshToken;
  return user.refreshToken;
}

Reply RenewTokens(const std::string& refreshToken, const ServiceAddresses& addresses, const ServiceClient& client) {
  // Encoded here because PostForm sends the form text as it stands.
  return PostFormReply(client, addresses.refreshtoken, "refreshtoken=" + UrlEncode(refreshToken),
                       kSessionPostTimeoutMs);
}

bool FinishRestore(Session& session, const LocalStore& store, const Reply& renewal) {
  const rapidjson::Value* result = renewal.answer.ResultObject();
  if (!renewal.ok() || !result || !IsLoginResult(*result)) return session.loggedIn = false;
  ApplyLoginResult(session, store, *result, LoginSource::Refresh);
  return session.loggedIn;
}

bool RestoreSession(Session& session, const LocalStore& store, const ServiceAddresses& addresses,
                    const ServiceClient& client) {
  std::optional<std::string> refresh = BeginRestore(session, store);
  if (!refresh) return false;
  return FinishRestore(session, store, RenewTokens(*refresh, addresses, client));
}

// Fields missing from the result keep their old values, so callers that need a full session check
// IsLoginResult first, as FinishRestore does.
void ApplyLoginResult(Session& session, const LocalStore& store, const rapidjson::Value& result, LoginSource source) {
  if (const rapidjson::Value* userInfo = ObjectMember(result, "userInfo")) {
    if (auto name = StringMember(*userInfo, "username")) session.userName = *name;
    ReadBalance(*userInfo, &session.balance);
  }
  if (auto token = StringMember(result, "token")) session.token = *token;
  if (auto refresh = StringMember(result, "refresh_token")) session.refreshToken = *refresh;

  // A store failure is logged by the store; the session goes on in memory.
  if (source == LoginSource::Login && store.LoadUser().userName.empty()) {
    store.SaveUser(session.userName, session.token, session.refreshToken);
  } else {
    store.UpdateTokens(session.token, session.refreshToken);
  }
  session.loggedIn = true;
}

void Logout(Session& session, const LocalStore& store) {
  store.RemoveUsers();
  session.loggedIn = false;
  session.userName.clear();
  session.token.clear();
  session.refreshToken.clear();
  session.balance = 0;
}

// Blocks for the length of the request, since Renew runs on the calling thread.
bool RestoreSession() {
  std::optional<std::string> refresh = BeginRestore(CurrentSession(), LocalStore());
  if (!refresh) {
    CurrentTokens().Forget();
    return false;
  }
  // A stored user with an empty refresh token becomes "no session" here, and Renew then returns
  // without sending anything.
  CurrentTokens().AdoptPending(CurrentSession());
  CurrentTokens().Renew();
  // The renewal changed only the copy inside SessionTokens, so its outcome has to be fetched back.
  CurrentSession() = CurrentTokens().Current();
  return CurrentSession().loggedIn;
}

void ApplyLoginResult(const rapidjson::Value& result, LoginSource source) {
  ApplyLoginResult(CurrentSession(), LocalStore(), result, source);
  // Adopt copies the session, so it must follow the call that fills it.
  CurrentTokens().Adopt(CurrentSession(), AccessLifeSeconds(result));
}

void Logout() {
  const Session& session = CurrentSession();
  // Must come before the local Logout, which clears these same strings.
  RevokeInBackground(session.token, session.refreshToken, Addresses());
  // Forgetting before the store is emptied makes a renewal still under way see a new generation,
  // so it cannot write its tokens afterwards.
  CurrentTokens().Forget();
  Logout(CurrentSession(), LocalStore());
}

std::string BalanceText(const Session& session) { return session.userName + "余额:" + FormatAmount2(session.balance); }

}  // namespace quillet

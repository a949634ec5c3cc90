#pragma once
// Who is logged in to the service, with which tokens; restored at start, applied after a login, cleared
// by logout. The process-wide Session is read and written by the UI thread only; workers get a copy of
// the access token when they start. Renewals during the day are made by the process-wide SessionTokens
// (session_tokens.h), which the window copies into the Session when it hears of one.
#include <rapidjson/document.h>

#include <optional>
#include <string>

#include "library/local_store.h"
#include "service/reply.h"
#include "service/service_addresses.h"
#include "service/service_client.h"

namespace quillet {

struct Session {
  bool loggedIn = false;
  std::string userName;
  std::string token;
  std::string refreshToken;
  float balance = 0;  // result.userInfo.amount of the last login or refresh
};

// The process-wide session, empty at start.
Session& CurrentSession();

enum class LoginSource { Refresh, Login };

// Time-out of the form posts of the session (SMS code, login, refresh), in milliseconds.
inline constexpr long kSessionPostTimeoutMs = 20'000;

// True when a login or refresh `result` carries what a session needs: `userInfo` as an object and
// `token` and `refresh_token` as strings. A null `userInfo` (an account the service no longer knows) fails.
bool IsLoginResult(const rapidjson::Value& result);

// Restoring the stored session in three steps, so that the one request can run on a worker while the
// window shows the logged-out state:
//   BeginRestore (UI thread): logged out; the stored user's name and tokens copied into the session.
//     Returns the refresh token to send, nullopt when nobody is stored (then nothing is sent).
//   RenewTokens (any thread): the one /sys/refreshtoken request.
//   FinishRestore (UI thread): applies a renewal whose result carries a session; anything else leaves the
//     session logged out with the stored values. Returns loggedIn.
std::optional<std::string> BeginRestore(Session& session, const LocalStore& store);
Reply RenewTokens(const std::string& refreshToken, const ServiceAddresses& addresses, const ServiceClient& client);
bool FinishRestore(Session& session, const LocalStore& store, const Reply& renewal);

// The three steps at once. Returns loggedIn.
bool RestoreSession(Session& session, const LocalStore& store, const ServiceAddresses& addresses,
                    const ServiceClient& client);
// Copies the answer's user name, tokens and balance into the session, persists them (a refresh updates the
// stored tokens; a login adds the user when none is stored, else updates the tokens) and logs in.
void ApplyLoginResult(Session& session, const LocalStore& store, const rapidjson::Value& result, LoginSource source);
// Removes every stored user and empties the session.
void Logout(Session& session, const LocalStore& store);

// The same on the process-wide session, the data folder's store and the configured service, kept in step
// with CurrentTokens(): a login is adopted by it, a restore renews through it (a service that cannot be
// reached leaves the stored session waiting there), and logout forgets it and revokes both tokens on the
// service in the background (the local logout does not wait for the service).
bool RestoreSession();
void ApplyLoginResult(const rapidjson::Value& result, LoginSource source);
void Logout();

// User name followed by "余额:" and the balance with two decimals.
std::string BalanceText(const Session& session);

}  // namespace quillet

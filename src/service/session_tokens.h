#pragma once
// The logged-in user's tokens as every window and job of the process shares them, and their renewal.
//
// The access token lives a couple of hours, the refresh token a month; a refresh token buys one new pair
// and is used up by it. So renewals must never run side by side: the second would send a used-up token
// and log the user out. Whoever meets a rejected access token calls RenewAfterRejection; the first one
// renews, the others wait for it and all retry with the new token. A timer of the main window calls
// Renew ahead of expiry and, while the service cannot be reached, again with growing pauses.
//
// Renewed tokens are stored at once on the renewing thread: the old refresh token is void from then on,
// so a program closed before its window hears of the renewal must still find the new one. Windows learn
// of every renewal through the listener and copy Current() into their Session on their own thread.
//
// Thread-safe. No Qt here: the listener is a plain function called on the renewing thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "library/local_store.h"
#include "service/reply.h"
#include "service/service_addresses.h"
#include "service/session.h"

namespace quillet {

enum class Renewal {
  kRenewed,      // a new pair arrived and is stored
  kRefused,      // the service refused the refresh token: the user is logged out
  kUnreachable,  // no usable answer (no connection, time-out, server failure): the refresh token is kept
  kNoSession,    // nobody to renew, or the session ended while the request was under way
};
const char* RenewalText(Renewal renewal);

// How the service's answer to a renewal counts: only a refusal of the token itself ends the session.
Renewal JudgeRenewal(const Reply& reply);

// Assumed when the service does not say how long an access token lives.
inline constexpr int64_t kDefaultAccessSeconds = 2 * 3600;

class SessionTokens {
 public:
  using Listener = std::function<void(Renewal)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // store: where renewed tokens are kept; addresses: the service to renew at. Both are asked on every
  // renewal, so a changed data folder or service address counts from the next one. clock: null for the
  // steady clock.
  SessionTokens(std::function<LocalStore()> store, std::function<ServiceAddresses()> addresses, Clock clock = nullptr);
  SessionTokens(const SessionTokens&) = delete;
  SessionTokens& operator=(const SessionTokens&) = delete;

  // A session the service has just confirmed (a login, or a renewal made elsewhere). lifeSeconds <= 0:
  // the default life.
  void Adopt(const Session& session, int64_t lifeSeconds);
  // A stored session the service has not confirmed yet: its refresh token is kept for Renew.
  void AdoptPending(const Session& session);
  // Logged out: nothing is renewed, and no waiting request retries.
  void Forget();

  // The session as it stands; loggedIn is false while it waits for confirmation.
  Session Current() const;
  bool Live() const;
  bool Pending() const;

  // The access token to send again after `used` was rejected, or nullopt when there is none (not one of
  // this session's tokens, refused, unreachable). At most one renewal runs at a time; a token already
  // replaced is answered with its successor without asking the service. stop: the caller's stop flag.
  std::optional<std::string> RenewAfterRejection(const std::string& used, const std::atomic<bool>* stop = nullptr);
  // Renews now, or waits for the renewal under way and reports how it ended.
  Renewal Renew(const std::atomic<bool>* stop = nullptr);

  // When the next renewal is due: 80% of the access token's life after it was issued; for a session
  // waiting for the service, a pause that doubles with every failed try (5 s up to 5 minutes). nullopt
  // when nothing is to be renewed.
  std::optional<std::chrono::milliseconds> NextRenewalIn() const;

  // Called on the renewing thread after every renewal; replaces the previous listener (null: none).
  // Setting it waits for a call under way, so an owner that clears it may go away afterwards.
  void SetListener(Listener listener);

 private:
  enum class State { kNone, kLive, kPending };
  Renewal RenewLocked(std::unique_lock<std::mutex>& lock, const std::atomic<bool>* stop);
  void Tell(Renewal renewal);
  std::chrono::steady_clock::time_point Now() const;

  std::function<LocalStore()> store_;
  std::function<ServiceAddresses()> addresses_;
  Clock clock_;

  mutable std::mutex mutex_;
  std::condition_variable renewed_;
  State state_ = State::kNone;
  Session session_;
  std::deque<std::string> replaced_;  // earlier access tokens of this session, newest first
  uint64_t generation_ = 0;           // counts Adopt, AdoptPending and Forget
  uint64_t renewals_ = 0;             // counts finished renewals
  bool renewing_ = false;
  Renewal lastRenewal_ = Renewal::kNoSession;
  bool lastStopped_ = false;
  std::chrono::steady_clock::time_point issuedAt_{};
  int64_t lifeSeconds_ = kDefaultAccessSeconds;
  int failedTries_ = 0;

  std::mutex listenerMutex_;
  Listener listener_;
};

// The process-wide tokens, over the data folder's store and the configured service.
SessionTokens& CurrentTokens();

// A request with an access token was turned away because of the token: the bare login error, or the
// service's envelope with code 401.
bool TokenRejected(const Reply& reply);

// The access token's life in seconds as a login or refresh `result` states it ("expires_in"), else 0.
int64_t AccessLifeSeconds(const rapidjson::Value& result);

// Ends the session on the service: both tokens are revoked (POST /user/logout). True when the service
// confirmed it; the caller logs out locally whatever the answer.
bool RevokeOnService(const std::string& accessToken, const std::string& refreshToken, const ServiceAddresses& addresses,
                     const ServiceClient& client);

// RevokeOnService on a thread of its own, with short time-outs; the program waits for it when it ends.
void RevokeInBackground(const std::string& accessToken, const std::string& refreshToken,
                        const ServiceAddresses& addresses);

}  // namespace quillet

/*
 * Keeps one shared token pair and renews it with a single request at a time. Renew and
 * RenewAfterRejection both end in RenewLocked, which drops the mutex during the request, so Adopt,
 * AdoptPending and Forget can run meanwhile; each raises generation_, by which the returning
 * renewal sees that its session is gone. Threads that arrive during a renewal wait on renewed_ and
 * share its outcome. The listener has its own mutex and is called with mutex_ released, so it may
 * read Current.
 */
#include "service/session_tokens.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "common/codecs.h"
#include "common/log.h"
#include "service/answer.h"

namespace quillet {
namespace {

// Enough earlier tokens for the requests that were under way while the last renewals ran.
constexpr size_t kReplacedKept = 8;

constexpr std::chrono::milliseconds kFirstPause{5'000};
constexpr std::chrono::milliseconds kLongestPause{300'000};

// The pause after `failures` tries that found no service: 5 s, 10 s, 20 s, ... at most 5 minutes.
std::chrono::milliseconds Backoff(int failures) {
  std::chrono::milliseconds pause = kFirstPause;
  // Stopping at the limit also keeps a large failure count from overflowing the pause. For 7
  // failures, six doublings give 320 s, which the min cuts to 300 s.
  for (int i = 1; i < failures && pause < kLongestPause; ++i) pause *= 2;
  return std::min(pause, kLongestPause);
}

// Logout must not keep the user waiting for a service that does not answer.
TransportLimits RevocationLimits() {
  TransportLimits limits;
  limits.connectMs = 3'000;
  return limits;
}
constexpr long kRevocationTimeoutMs = 5'000;

}  // namespace

const char* RenewalText(Renewal renewal) {
  switch (renewal) {
    case Renewal::kRenewed:
      return "renewed";
    case Renewal::kRefused:
      return "refused";
    case Renewal::kUnreachable:
      return "service unreachable";
    case Renewal::kNoSession:
      return "no session";
  }
  return "no session";
}

// The split matters because kRefused ends the session, while kUnreachable keeps the refresh token
// for another try.
Renewal JudgeRenewal(const Reply& reply) {
  switch (reply.status) {
    case ReplyStatus::kOk: {
      // A result without a session (an account the service no longer knows) refuses it too.
      const rapidjson::Value* result = reply.answer.ResultObject();
      return result && IsLoginResult(*result) ? Renewal::kRenewed : Renewal::kRefused;
    }
    case ReplyStatus::kLoginExpired:
      return Renewal::kRefused;
    case ReplyStatus::kRefused: {
      // The service's own trouble (5xx) or its rate limit says nothing about the token.
      std::optional<int64_t> code = reply.answer.Code();
      // Code 503 keeps the session, for example, while 400 or an answer without a code ends it.
      if (code && (*code >= 500 || *code == 408 || *code == 429)) return Renewal::kUnreachable;
      return Renewal::kRefused;
    }
    case ReplyStatus::kNoAnswer:
    case ReplyStatus::kBadAnswer:
      return Renewal::kUnreachable;
  }
  return Renewal::kUnreachable;
}

bool TokenRejected(const Reply& reply) {
  // A missing code compares unequal to 401, so such a refusal does not count as a rejected token.
  return reply.status == ReplyStatus::kLoginExpired ||
         (reply.status == ReplyStatus::kRefused && reply.answer.Code() == 401);
}

int64_t AccessLifeSeconds(const rapidjson::Value& result) {
  // Zero means "not stated"; Adopt and RenewLocked put kDefaultAccessSeconds in its place.
  std::optional<int64_t> life = Int64Member(result, "expires_in");
  return life && *life > 0 ? *life : 0;
}

namespace {

// Revocations still under way; the program waits for them when it ends (a few seconds at most).
class Revocations {
 public:
  ~Revocations() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Destroying a thread that is still joinable would terminate the program. The mutex is held
    // while joining, so the work must not call Start itself.
    for (std::thread& t : threads_) t.join();
  }
  void Start(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Finished threads stay in the list too and are joined at exit.
    threads_.emplace_back(std::move(work));
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

Revocations& PendingRevocations() {
  static Revocations revocations;
  return revocations;
}

}  // namespace

void RevokeInBackground(const std::string& accessToken, const std::string& refreshToken,
                        const ServiceAddresses& addresses) {
  if (accessToken.empty() && refreshToken.empty()) return;
  // Captured by value: the thread outlives this call, and Logout clears the caller's strings right
  // after it.
  PendingRevocations().Start([accessToken, refreshToken, addresses] {
    RevokeOnService(accessToken, refreshToken, addresses, ServiceClient(RevocationLimits()));
  });
}

bool RevokeOnService(const std::string& accessToken, const std::string& refreshToken, const ServiceAddresses& addresses,
                     const ServiceClient& client) {
  std::string body;
  // The refresh token travels in the form and the access token in the header, which is left out
  // when that token is empty.
  Transfer t = client.PostForm(addresses.logout, "refreshtoken=" + UrlEncode(refreshToken), &body, kRevocationTimeoutMs,
                               accessToken);
  return JudgeReply(t, body).ok();
}

SessionTokens::SessionTokens(std::function<LocalStore()> store, std::function<ServiceAddresses()> addresses,
                             Clock clock)
    : store_(std::move(store)), addresses_(std::move(addresses)), clock_(std::move(clock)) {}

std::chrono::steady_clock::time_point SessionTokens::Now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

// Starts a new session, so the replaced tokens of the former one are dropped and can no longer be
// exchanged for this one's token.
void SessionTokens::Adopt(const Session& session, int64_t lifeSeconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = State::kLive;
  session_ = session;
  session_.loggedIn = true;
  replaced_.clear();
  ++generation_;
  issuedAt_ = Now();
  lifeSeconds_ = lifeSeconds > 0 ? lifeSeconds : kDefaultAccessSeconds;
  failedTries_ = 0;
}

void SessionTokens::AdoptPending(const Session& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without a refresh token there is nothing to renew with, so such a session counts as none.
  state_ = session.refreshToken.empty() ? State::kNone : State::kPending;
  session_ = session;
  session_.loggedIn = false;
  replaced_.clear();
  ++generation_;
  failedTries_ = 0;
}

void SessionTokens::Forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = State::kNone;
  session_ = Session{};
  replaced_.clear();
  ++generation_;
  failedTries_ = 0;
}

Session SessionTokens::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Session s = session_;
  // Derived from state_, so a pending session reads as logged out although its name and tokens are
  // filled in.
  s.loggedIn = state_ == State::kLive;
  return s;
}

bool SessionTokens::Live() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::kLive;
}

bool SessionTokens::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::kPending;
}

std::optional<std::string> SessionTokens::RenewAfterRejection(const std::string& used, const std::atomic<bool>* stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (used.empty() || state_ == State::kNone) return std::nullopt;
  if (used == session_.token) {
    // The mutex was free during the request, so a Forget or a new login may have come in between;
    // state and token are checked again. Returning the same token would only get it rejected a
    // second time.
    if (RenewLocked(lock, stop) != Renewal::kRenewed || state_ != State::kLive || session_.token == used)
      return std::nullopt;
    return session_.token;
  }
  // Renewed since the request left: its successor is sent without asking the service again.
  if (state_ == State::kLive && std::find(replaced_.begin(), replaced_.end(), used) != replaced_.end())
    return session_.token;
  return std::nullopt;
}

Renewal SessionTokens::Renew(const std::atomic<bool>* stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  return RenewLocked(lock, stop);
}

// Called with the mutex held and returns with it held, but releases it for the request and again
// for the listener. Callers must not rely on anything they read before the call.
Renewal SessionTokens::RenewLocked(std::unique_lock<std::mutex>& lock, const std::atomic<bool>* stop) {
  while (renewing_) {
    const uint64_t seen = renewals_;
    // Waits for the count to change rather than for renewing_ to fall: a waiter that wakes late
    // may find the next renewal already running and would sleep on through it.
    renewed_.wait(lock, [&] { return renewals_ != seen; });
    // A renewal cut short by its own caller's stop flag (a window closing) decided nothing: the next
    // caller tries itself.
    if (!lastStopped_) return lastRenewal_;
  }
  if (state_ == State::kNone) return Renewal::kNoSession;
  // Set before the mutex is released, so that whoever enters now takes the waiting path and the
  // refresh token is sent once.
  renewing_ = true;
  const uint64_t generation = generation_;
  const std::string refresh = session_.refreshToken;
  // The answer is applied to this copy; session_ is replaced only once the renewal has succeeded.
  Session next = session_;
  lock.unlock();

  const ServiceClient client = stop ? ServiceClient(stop) : ServiceClient();
  const Reply reply = RenewTokens(refresh, addresses_(), client);
  Renewal outcome = JudgeRenewal(reply);
  const rapidjson::Value* result = reply.answer.ResultObject();
  const bool stopped = reply.transfer == Transfer::kStopped;

  lock.lock();
  renewing_ = false;
  lastStopped_ = stopped;
  // A stopped request is not counted as a failed try and is not reported to the listener.
  if (stopped) {
    outcome = Renewal::kUnreachable;
  } else if (generation != generation_) {
    // Logged out or in anew meanwhile: the pair belongs to nobody.
    if (outcome == Renewal::kRenewed) {
      // Only starts a thread, so the mutex is not held for a request. Without it the unused new
      // pair would stay valid on the service.
      RevokeInBackground(StringMember(*result, "token").value_or(""),
                         StringMember(*result, "refresh_token").value_or(""), addresses_());
    }
    outcome = Renewal::kNoSession;
  } else {
    switch (outcome) {
      case Renewal::kRenewed:
        // Stored before anybody can send the used-up refresh token again.
        ApplyLoginResult(next, store_(), *result, LoginSource::Refresh);
        // A pending session may have no access token yet, and an empty entry would be of no use.
        // New entries go to the front, so pop_back drops the oldest.
        if (!session_.token.empty() && session_.token != next.token) replaced_.push_front(session_.token);
        if (replaced_.size() > kReplacedKept) replaced_.pop_back();
        session_ = next;
        state_ = State::kLive;
        issuedAt_ = Now();
        lifeSeconds_ = AccessLifeSeconds(*result);
        if (lifeSeconds_ <= 0) lifeSeconds_ = kDefaultAccessSeconds;
        failedTries_ = 0;
        break;
      case Renewal::kRefused:
        // The old tokens remain in session_, but kNone makes RenewAfterRejection give up before it
        // compares them.
        state_ = State::kNone;
        session_.loggedIn = false;
        replaced_.clear();
        failedTries_ = 0;
        break;
      case Renewal::kUnreachable:
        // The state stays as it is: a live session remains live, and only NextRenewalIn changes
        // over to the growing pauses.
        ++failedTries_;
        break;
      case Renewal::kNoSession:
        break;
    }
  }
  LogLine("service", std::string("session renewal: ") + RenewalText(outcome));
  // Raised under the mutex together with the outcome, so waiters that see the new count also read
  // the result that belongs to it.
  ++renewals_;
  lastRenewal_ = outcome;
  renewed_.notify_all();
  lock.unlock();
  // Called without mutex_, so the listener can call Current or Live without deadlock.
  if (!stopped) Tell(outcome);
  lock.lock();
  return outcome;
}

std::optional<std::chrono::milliseconds> SessionTokens::NextRenewalIn() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::kNone) return std::nullopt;
  // A pending session with no failure yet is treated as one failure and gets 5 s; two failures
  // give 10 s. The pause counts from this call, not from the last try.
  if (state_ == State::kPending || failedTries_ > 0) return Backoff(std::max(failedTries_, 1));
  // Seconds times 1000 times 0.8: the default 7200 s gives 5,760,000 ms, or 96 minutes after
  // issue.
  const auto due = issuedAt_ + std::chrono::milliseconds(lifeSeconds_ * 800);  // 80% of the life
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Now());
  // An overdue renewal gives zero rather than a negative wait.
  return std::max(left, std::chrono::milliseconds(0));
}

void SessionTokens::SetListener(Listener listener) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listener_ = std::move(listener);
}

void SessionTokens::Tell(Renewal renewal) {
  // Held during the call, which is what makes SetListener wait for it. The listener must therefore
  // not call SetListener or Renew, which would lock this mutex again on the same thread.
  std::lock_guard<std::mutex> lock(listenerMutex_);
  if (listener_) listener_(renewal);
}

SessionTokens& CurrentTokens() {
  // The lambda builds a new LocalStore for each renewal instead of keeping one from the first use.
  static SessionTokens tokens([] { return LocalStore(); }, Addresses);
  return tokens;
}

}  // namespace quillet

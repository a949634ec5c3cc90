/*
 * Runs the service inside the test process and plays the parts around it: the phone that receives
 * a code, the browser that pays, the clock that makes tokens expire. The service's log lines are
 * the shared state; the callback adds them under mutex_, and codes and request counts are read
 * back from them. A login therefore takes two posts with a look into the log in between.
 * ExpireTokens goes past the service and changes its database file directly.
 */
#include "live_service.h"

#include <httplib.h>
#include <sqlite3.h>

#include <chrono>
#include <regex>
#include <stdexcept>

#include "common/codecs.h"
#include "service/session.h"
#include "support/test_env.h"

namespace quillet::test {
namespace {
server::ServerSettings Settings(const std::string& folder, const std::function<void(server::ServerSettings&)>& adjust) {
  server::ServerSettings s;
  // Port 0 lets the system pick a free port, so the real address is known only once the server has
  // started.
  s.port = 0;
  s.database = folder + "/service.db";
  s.extractProgram = ServiceProgram();
  // Stands for the service scripts/run starts, which pays orders on its own page.
  s.localPayments = true;
  // Clients under test log in often; the attempt limits have tests of their own.
  s.codeRequestsPerAddress = s.codeRequestsOverall = 0;
  s.loginAttemptsPerAddress = s.loginAttemptsOverall = 0;
  s.codeRequestsPerNumber = s.wrongCodesPerNumber = 0;
  // adjust runs last and so overrides the values above. It should leave database alone, because
  // the constructor sets database_ to the same path by itself and ExpireTokens opens that one.
  if (adjust) adjust(s);
  return s;
}
}  // namespace

// The callback uses mutex_, log_ and logged_, which the class declares before server_ so that they
// are built before it and outlive it. Keep that order.
LiveService::LiveService(const std::string& folder, const std::function<void(server::ServerSettings&)>& adjust)
    : server_(Settings(folder, adjust), nullptr, [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(line);
        logged_.notify_all();
      }) {
  std::string error;
  if (!server_.Start(&error)) throw std::runtime_error(error);
  addresses_ = ServiceAddresses::FromBase(server_.baseUrl());
  database_ = folder + "/service.db";
}

int LiveService::RequestsTo(const std::string& method, const std::string& path, int atLeast) const {
  // The closing space makes the path match as a whole, so a longer path or one with a query is not
  // counted.
  const std::string needle = " " + method + " " + path + " ";
  auto count = [&] {
    int n = 0;
    for (const std::string& line : log_) n += line.find(needle) != std::string::npos;
    return n;
  };
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait gives up the lock while it sleeps and holds it whenever count() runs. A timeout is no
  // error: the caller then gets the smaller number. With atLeast 0 it returns at once.
  logged_.wait_for(lock, std::chrono::seconds(10), [&] { return count() >= atLeast; });
  return count();
}

void LiveService::ExpireTokens(int kind) const {
  sqlite3* db = nullptr;
  if (sqlite3_open(database_.c_str(), &db) != SQLITE_OK) {
    // SQLite can hand out a handle even when opening fails, and it must still be closed.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + database_);
  }
  // The running service uses the same file, so a lock it holds is waited for up to 5 seconds.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "UPDATE tokens SET expires_at=1 WHERE kind=?", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, 1, kind);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  // A finished UPDATE reports SQLITE_DONE, so any other value means that one of the steps failed.
  // Throwing only now leaves no statement or connection open.
  if (rc != SQLITE_DONE) throw std::runtime_error("cannot age the tokens");
}

std::string LiveService::CodeFromLog(const std::string& number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string prefix = "SMS code for " + number + ": ";
  // The search runs from the newest line back, since a number may have asked for several codes.
  for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
    if (it->rfind(prefix, 0) == 0) return it->substr(prefix.size());
  }
  return "";
}

int LiveService::CodesSentTo(const std::string& number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string prefix = "SMS code for " + number + ": ";
  int count = 0;
  for (const std::string& line : log_) count += line.rfind(prefix, 0) == 0;
  return count;
}

Answer LiveService::Login(const std::string& number) {
  ServiceClient client;
  std::string body;
  // The answer is dropped because the code comes from the log. CodeFromLog does not wait, so the
  // line must be there by the time this post returns.
  client.PostForm(addresses_.phcode, "ph=" + UrlEncode(number), &body, kSessionPostTimeoutMs);
  body.clear();
  client.PostForm(addresses_.phlogin, "ph=" + UrlEncode(number) + "&smscode=" + UrlEncode(CodeFromLog(number)), &body,
                  kSessionPostTimeoutMs);
  return Answer::FromUtf8(body);
}

std::optional<int> LiveService::PayThroughPage(const std::string& pageUrl) const {
  const std::string base = server_.baseUrl();
  if (pageUrl.rfind(base, 0) != 0) return std::nullopt;
  httplib::Client browser("127.0.0.1", server_.port());
  auto page = browser.Get(pageUrl.substr(base.size()).c_str());
  if (!page || page->status != 200) return std::nullopt;
  std::smatch action;
  if (!std::regex_search(page->body, action, std::regex("<form method=\"post\" action=\"([^\"]+)\""))) {
    return std::nullopt;
  }
  std::string form;
  // Only fields with value directly after name are found. Values are taken as they stand in the
  // page, without decoding HTML entities.
  const std::regex field("name=\"([a-z_]+)\" value=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(page->body.begin(), page->body.end(), field); it != std::sregex_iterator();
       ++it) {
    form += (form.empty() ? "" : "&") + (*it)[1].str() + "=" + UrlEncode((*it)[2].str());
  }
  auto confirmed = browser.Post(action[1].str().c_str(), form, "application/x-www-form-urlencoded");
  if (!confirmed) return std::nullopt;
  return confirmed->status;
}

}  // namespace quillet::test

#pragma once
// quillet-service in-process on an ephemeral loopback port, spoken to over HTTP like any peer: the base of
// the service's test fixtures. The service's log is kept, so logins read the codes its development sender
// writes there.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/service_server.h"

namespace quillet::test {

// The service's tests run twice: on SQLite files, and (the "postgres/" half of CTest, which sets
// QUILLET_TEST_STORE=postgresql) on the PostgreSQL server named by QUILLET_TEST_POSTGRES, as
// `scripts/postgres start` prints it. That half is skipped, saying so, when no server could be started.

// Whether this run's stores are on PostgreSQL.
bool UsingPostgres();
// The database a test uses in place of the SQLite file `file`: the file itself, or on PostgreSQL a
// database of its own, made at the first call for that file.
std::string ServiceDatabase(const std::string& file);
// Points the settings at ServiceDatabase(settings->database); stored files stay beside the file.
void UseTestDatabase(server::ServerSettings* settings);
inline server::ServerSettings OnTestDatabase(server::ServerSettings settings) {
  UseTestDatabase(&settings);
  return settings;
}

inline constexpr const char* kForm = "application/x-www-form-urlencoded";
inline constexpr const char* kJson = "application/json";

// An answer with its JSON envelope ({"success", "code", "message", "result"}) parsed.
struct Reply {
  int status = 0;
  std::string body;
  rapidjson::Document json;
  bool success() const;
  const rapidjson::Value& result() const { return json["result"]; }
  int code() const;
  std::string message() const;
  // A text member of an object result; "" when there is none.
  std::string result(const char* name) const;
};

class LoopbackServiceTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Starts the service with `settings` on a free port (stopping one started before). A null `sms` is the
  // log sender; `ownClock` makes the service read the time from now_.
  void StartService(server::ServerSettings settings, std::unique_ptr<server::SmsSender> sms = nullptr,
                    bool ownClock = false);

  Reply Finish(const httplib::Result& r) const;
  Reply PostForm(const std::string& path, const std::string& body, const char* type = kForm);
  // GET with the token's header (none when it is empty).
  Reply Get(const std::string& path, const std::string& token);
  // The code the log sender last wrote for the number; "" when none.
  std::string LoggedCode(const std::string& number);
  // Asks for a code, logs in with it and gives the access token ("" after a test failure).
  std::string Login(const std::string& number);
  std::vector<std::string> Log();

  std::atomic<int64_t> now_{1'800'000'000};
  std::unique_ptr<server::ServiceServer> server_;
  std::unique_ptr<httplib::Client> client_;

 private:
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

}  // namespace quillet::test

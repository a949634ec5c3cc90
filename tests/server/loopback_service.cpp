/*
 * Runs the service inside the test process and talks to it over HTTP, on SQLite files or on
 * PostgreSQL as the environment variables say. StartService redirects the settings to the test's
 * database, starts the server and only then builds the client, because the port is known only
 * after the start. Requests pass through Finish, which turns an HTTP answer into a Reply whose
 * accessors tolerate missing members. The server's log callback and the fixture's readers share
 * the log under one mutex, and Login depends on it to find the code just sent.
 */
#include "loopback_service.h"

#include <unistd.h>

#include <cstdlib>
#include <map>

#include "server/database.h"
#include "server/stored_files.h"
#include "support/test_env.h"

namespace quillet::test {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool PostgresHalf() { return Env("QUILLET_TEST_STORE") == "postgresql"; }

// The whole PostgreSQL half waits on one server: without one it is skipped as a whole, saying why.
class PostgresEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!PostgresHalf()) return;
    if (Env("QUILLET_TEST_POSTGRES").empty()) {
      GTEST_SKIP() << "no PostgreSQL server here (scripts/postgres start could not start one, or "
                      "QUILLET_TEST_POSTGRES is not set): the PostgreSQL half of the service tests is skipped";
    }
    std::string error;
    // A server that is named but cannot be reached is a failure, not a skip; only an empty
    // variable skips.
    ASSERT_TRUE(server::sql::Database::Connect(Env("QUILLET_TEST_POSTGRES"), &error)) << error;
  }
};

// The comma expression registers the environment while globals are initialised, as it must be
// before the tests run. GoogleTest owns the object and deletes it.
const bool registered = (::testing::AddGlobalTestEnvironment(new PostgresEnvironment), true);

// The server's URL with another database name.
std::string WithDatabase(const std::string& url, const std::string& name) {
  // Needs a URL containing "://". With the name t1, an ending of /main?a=b becomes /t1?a=b, and so
  // does a bare ?a=b without a path.
  const size_t authority = url.find("://") + 3;
  const size_t path = url.find('/', authority);
  const size_t query = url.find('?', authority);
  std::string base = url.substr(0, std::min(path, query));
  return base + "/" + name + (query == std::string::npos ? "" : url.substr(query));
}

}  // namespace

bool UsingPostgres() { return PostgresHalf() && !Env("QUILLET_TEST_POSTGRES").empty(); }

std::string ServiceDatabase(const std::string& file) {
  (void)registered;
  if (!UsingPostgres()) return file;
  static std::mutex mutex;
  static std::map<std::string, std::string> made;
  static int counter = 0;
  // Held until the database exists, so two threads asking for the same file cannot create two.
  // Remembering the name also lets a restarted service find its earlier data.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = made.find(file);
  if (it != made.end()) return it->second;
  const std::string server = Env("QUILLET_TEST_POSTGRES");
  const std::string name = "quillet_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  std::string error;
  auto admin = server::sql::Database::Connect(server, &error);
  EXPECT_TRUE(admin) << error;
  if (!admin) return file;
  // The name is made here from digits, never outside input.
  EXPECT_TRUE((*admin->Acquire()).Exec("CREATE DATABASE " + name));
  return made.emplace(file, WithDatabase(server, name)).first->second;
}

void UseTestDatabase(server::ServerSettings* settings) {
  if (!UsingPostgres() || settings->database.empty() || server::sql::IsPostgresUrl(settings->database)) return;
  // Must come before the next statement, which replaces the file path this folder is derived from.
  if (settings->filesFolder.empty()) settings->filesFolder = server::StoredFilesFolderFor(settings->database);
  settings->database = ServiceDatabase(settings->database);
}

bool Reply::success() const {
  return json.IsObject() && json.HasMember("success") && json["success"].IsBool() && json["success"].GetBool();
}

int Reply::code() const {
  return json.IsObject() && json.HasMember("code") && json["code"].IsInt() ? json["code"].GetInt() : 0;
}

std::string Reply::message() const {
  return json.IsObject() && json.HasMember("message") && json["message"].IsString() ? json["message"].GetString() : "";
}

std::string Reply::result(const char* name) const {
  if (!json.IsObject() || !json.HasMember("result") || !json["result"].IsObject()) return "";
  const auto& r = json["result"];
  return r.HasMember(name) && r[name].IsString() ? r[name].GetString() : "";
}

void LoopbackServiceTest::TearDown() {
  if (server_) server_->Stop();
}

void LoopbackServiceTest::StartService(server::ServerSettings settings, std::unique_ptr<server::SmsSender> sms,
                                       bool ownClock) {
  // The client is tied to the old server's port, so it goes too. If the start below fails, client_
  // stays null.
  if (server_) server_->Stop();
  client_.reset();
  settings.port = 0;
  UseTestDatabase(&settings);
  if (settings.extractProgram.empty()) settings.extractProgram = ServiceProgram();
  server::Clock clock = nullptr;
  if (ownClock) clock = [this] { return now_.load(); };
  server_ = std::make_unique<server::ServiceServer>(
      settings, std::move(sms),
      [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.push_back(line);
      },
      clock);
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;
  client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
}

Reply LoopbackServiceTest::Finish(const httplib::Result& r) const {
  Reply reply;
  if (!r) return reply;
  reply.status = r->status;
  reply.body = r->body;
  // A body that is not JSON, such as "login error", leaves the document null, so success() is
  // false; the text stays in body.
  reply.json.Parse(reply.body.c_str());
  return reply;
}

Reply LoopbackServiceTest::PostForm(const std::string& path, const std::string& body, const char* type) {
  return Finish(client_->Post(path.c_str(), body, type));
}

Reply LoopbackServiceTest::Get(const std::string& path, const std::string& token) {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("X-Access-Token", token);
  return Finish(client_->Get(path.c_str(), headers));
}

std::string LoopbackServiceTest::LoggedCode(const std::string& number) {
  std::lock_guard<std::mutex> lock(logMutex_);
  const std::string prefix = "SMS code for " + number + ": ";
  // Searched from the end because a number may have asked for several codes and the last one
  // written is wanted.
  for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
    if (it->rfind(prefix, 0) == 0) return it->substr(prefix.size());
  }
  return "";
}

std::string LoopbackServiceTest::Login(const std::string& number) {
  // This request makes the service write the code that LoggedCode reads for the next one, so the
  // order matters.
  PostForm("/sys/phcode", "ph=" + number);
  Reply r = PostForm("/sys/phlogin", "ph=" + number + "&smscode=" + LoggedCode(number));
  EXPECT_TRUE(r.success()) << r.body;
  return r.success() ? r.result()["token"].GetString() : "";
}

std::vector<std::string> LoopbackServiceTest::Log() {
  std::lock_guard<std::mutex> lock(logMutex_);
  return log_;
}

}  // namespace quillet::test

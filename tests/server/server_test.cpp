// quillet-service in-process on an ephemeral loopback port, spoken to over HTTP like any peer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "loopback_service.h"
#include "server/check_records.h"
#include "server/secrets.h"
#include "server/service_server.h"
#include "server/sqlite_registry.h"
#include "support/test_env.h"

namespace quillet::server {
namespace {

// Eleven digits beginning with 13, a form the service accepts; MalformedRequestsGetACleanRefusal
// lists near misses.
constexpr const char* kNumber = "13800138000";
using test::kForm;
using test::Reply;

// Stands in for the SMS gateway: it keeps the latest code for each number so a test can log in
// with it. The service sends from its own threads while the test thread reads, so every access to
// the map and the counter takes the mutex.
class Sms : public SmsSender {
 public:
  bool Send(const std::string& number, const std::string& code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    codes_[number] = code;
    ++sent_;
    return true;
  }
  std::string CodeFor(const std::string& number) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock. A number that was never sent a code yields an empty
    // string, because operator[] inserts one.
    return codes_[number];
  }
  int sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> codes_;
  int sent_ = 0;
};

// Gives each test its own folder, database and running service, so codes, tokens and accounts do
// not carry over between tests. Time is moved by adding seconds to now_ rather than by waiting.
class ServerTest : public test::LoopbackServiceTest {
 protected:
  void SetUp() override {
    folder_ = test::MakeTempDir("server");
    ServerSettings settings;
    settings.database = folder_ + "/service.db";
    // Attempt limits have their own tests; here they would only get in the way.
    settings.codeRequestsPerAddress = settings.codeRequestsOverall = 0;
    settings.loginAttemptsPerAddress = settings.loginAttemptsOverall = 0;
    // Ownership goes to the unique_ptr handed to StartService. sms_ is only a view of the same
    // object: never delete it, and use it only while the service holds the sender.
    sms_ = new Sms;
    StartService(settings, std::unique_ptr<SmsSender>(sms_), true);
  }
  // The helpers paste values into the form without escaping, so numbers, codes and tokens passed
  // here must not contain &, %, + or =.
  Reply RequestCode(const std::string& number) { return PostForm("/sys/phcode", "ph=" + number); }
  Reply LogIn(const std::string& number, const std::string& code) {
    return PostForm("/sys/phlogin", "ph=" + number + "&smscode=" + code);
  }
  Reply Refresh(const std::string& token) { return PostForm("/sys/refreshtoken", "refreshtoken=" + token); }

  std::string folder_;
  Sms* sms_ = nullptr;
};

TEST_F(ServerTest, CodeLoginUserInfoRefreshRoundTrip) {
  Reply code = RequestCode(kNumber);
  ASSERT_TRUE(code.success()) << code.body;
  std::string sent = sms_->CodeFor(kNumber);
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent.find_first_not_of("0123456789"), std::string::npos);

  Reply login = LogIn(kNumber, sent);
  ASSERT_TRUE(login.success()) << login.body;
  std::string access = login.result("token"), refresh = login.result("refresh_token");
  ASSERT_FALSE(access.empty());
  ASSERT_FALSE(refresh.empty());
  const auto& user = login.json["result"]["userInfo"];
  EXPECT_STREQ(user["username"].GetString(), kNumber);
  for (const char* quota : {"fpsl", "fpcysl", "fptqye", "fpcyye"}) EXPECT_TRUE(user[quota].IsInt()) << quota;
  EXPECT_TRUE(user["amount"].IsDouble());

  Reply info = Get("/sys/userinfo", access);
  ASSERT_TRUE(info.success()) << info.body;
  EXPECT_STREQ(info.json["result"]["userInfo"]["username"].GetString(), kNumber);
  EXPECT_EQ(info.json["result"]["userInfo"]["fpcyye"].GetInt(), 20);

  Reply renewed = Refresh(refresh);
  ASSERT_TRUE(renewed.success()) << renewed.body;
  // Renewal replaces both tokens, so a client must store the new pair and not just the access
  // token.
  EXPECT_NE(renewed.result("token"), access);
  EXPECT_NE(renewed.result("refresh_token"), refresh);
  EXPECT_TRUE(Get("/sys/userinfo", renewed.result("token")).success());
  // A refresh token buys one pair only.
  Reply again = Refresh(refresh);
  EXPECT_FALSE(again.success());
  EXPECT_FALSE(again.message().empty());
  // Trying the spent refresh token again does not harm its successor, which still buys a pair.
  EXPECT_TRUE(Refresh(renewed.result("refresh_token")).success());
}

// Every row of a table as "column=value" texts.
// (In the test's database: the file, or its PostgreSQL stand-in.)
std::vector<std::string> Rows(const std::string& file, const char* table) {
  std::vector<std::string> rows;
  std::string error;
  auto db = sql::Database::Connect(test::ServiceDatabase(file), &error);
  if (!db) return rows;
  sql::Lease c = db->Acquire();
  // A table name cannot be bound as a parameter, so it is joined into the SQL; pass only literals
  // from the tests.
  sql::Statement st(*c, std::string("SELECT * FROM ") + table);
  while (st.Step() == sql::kRow) {
    std::string row;
    // Each value is followed by a space, and callers rely on that to find where it ends.
    for (int i = 0; i < st.Columns(); ++i) row += st.ColumnName(i) + "=" + st.Text(i) + " ";
    rows.push_back(row);
  }
  return rows;
}

TEST_F(ServerTest, TokensAreStoredOnlyAsHashes) {
  RequestCode(kNumber);
  Reply login = LogIn(kNumber, sms_->CodeFor(kNumber));
  std::string access = login.result("token");
  std::vector<std::string> hashes;
  for (const std::string& row : Rows(folder_ + "/service.db", "tokens")) {
    const size_t at = row.find("hash=");
    ASSERT_NE(at, std::string::npos) << row;
    // Skips the five characters of "hash=" and stops at the next space. In "hash=ab12 " at is 0
    // and the space is at 9, so 9 - 0 - 5 = 4 characters are taken: "ab12".
    hashes.push_back(row.substr(at + 5, row.find(' ', at) - at - 5));
  }
  // One login leaves two rows, one for the access token and one for the refresh token.
  EXPECT_EQ(hashes.size(), 2u);
  EXPECT_NE(std::find(hashes.begin(), hashes.end(), Sha256Hex(access)), hashes.end());
  EXPECT_EQ(std::find(hashes.begin(), hashes.end(), access), hashes.end());
}

TEST_F(ServerTest, CodesAreKeptAsHashesAndOnlyWhileTheyCanBeUsed) {
  const std::string db = folder_ + "/service.db";
  ASSERT_TRUE(RequestCode(kNumber).success());
  std::string code = sms_->CodeFor(kNumber);
  auto rows = Rows(db, "sms_codes");
  ASSERT_EQ(rows.size(), 1u);
  // The = before and the space after make this match a whole column value. Without them, the same
  // six digits inside a hash or a timestamp would fail the test by chance.
  EXPECT_EQ(rows[0].find("=" + code + " "), std::string::npos) << rows[0];
  EXPECT_TRUE(LogIn(kNumber, code).success());
  EXPECT_TRUE(Rows(db, "sms_codes").empty()) << "a used code is deleted";

  ASSERT_TRUE(RequestCode("13900139000").success());
  // A code lives 300 seconds, so this one has just expired. The next request is for a different
  // number, which shows that expired rows are removed whoever asks; only the new row is left.
  now_ += 301;
  RequestCode("13700137000");
  rows = Rows(db, "sms_codes");
  ASSERT_EQ(rows.size(), 1u) << "an expired code is deleted";
  EXPECT_NE(rows[0].find("13700137000"), std::string::npos);

  // The database and its side files are the service user's alone.
  if (test::UsingPostgres()) return;
  // SQLite keeps -wal and -shm beside the database in WAL mode and removes them when the last
  // connection closes, so they must be checked while the service is still running.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    ASSERT_EQ(stat((db + suffix).c_str(), &st), 0) << suffix;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
  }
}

// Builds a version 1 database by hand, with a readable code in it, and lets ServerStore upgrade
// it. The stored code runs until 2000000000 and is checked at time 100, so Missing can only mean
// that the row was dropped, not that it expired.
TEST(ServerStoreFile, OldClearCodesAreDroppedWhenTheSchemaIsUpgraded) {
  const std::string db = test::MakeTempDir("store") + "/old.db";
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TABLE sms_codes(phone TEXT PRIMARY KEY, code TEXT NOT NULL, sent_at INTEGER NOT NULL,"
                         " expires_at INTEGER NOT NULL, wrong_tries INTEGER NOT NULL DEFAULT 0,"
                         " used INTEGER NOT NULL DEFAULT 0);"
                         "INSERT INTO sms_codes VALUES('13800138000', '123456', 1, 2000000000, 0, 0);"
                         "PRAGMA user_version=1;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  // The file starts out readable by others, so the 0600 at the end shows that opening an existing
  // database tightens its mode too.
  chmod(db.c_str(), 0644);
  ServerStore store;
  std::string error;
  ASSERT_TRUE(store.Open(db, &error)) << error;
  EXPECT_EQ(store.CheckCode("13800138000", "123456", 100, CodeRules{}), CodeCheck::Missing);
  EXPECT_TRUE(Rows(db, "sms_codes").empty());
  struct stat st {};
  ASSERT_EQ(stat(db.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// "quillet-service register" may be the first to create the database, through the registry; the records
// open it too. Whoever creates it, it is the service user's alone.
TEST(ServerStoreFile, EveryStoreCreatesThePrivateDatabase) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&, std::string*)> open;
  } cases[] = {
      {"registry",
       [](const std::string& path, std::string* error) { return SqliteInvoiceRegistry().Open(path, error); }},
      {"check records", [](const std::string& path, std::string* error) { return CheckRecords().Open(path, error); }},
      {"accounts", [](const std::string& path, std::string* error) { return ServerStore().Open(path, error); }},
  };
  // With this mask a plainly created file would get 0644, so a mode of 0600 must come from the
  // store itself and not from the environment of the test run. The mask belongs to the whole
  // process and is put back after the loop.
  const mode_t mask = umask(022);
  for (const Case& c : cases) {
    // A new folder for every case makes each store the one that creates the file.
    const std::string db = test::MakeTempDir("first") + "/service.db";
    std::string error;
    EXPECT_TRUE(c.open(db, &error)) << c.name << ": " << error;
    struct stat st {};
    ASSERT_EQ(stat(db.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
  }
  umask(mask);
  // No file, no temporary database in its place.
  std::string error;
  EXPECT_FALSE(SqliteInvoiceRegistry().Open("", &error));
  EXPECT_NE(error.find("--database"), std::string::npos) << error;
}

TEST_F(ServerTest, TokensExpire) {
  RequestCode(kNumber);
  Reply login = LogIn(kNumber, sms_->CodeFor(kNumber));
  std::string access = login.result("token"), refresh = login.result("refresh_token");
  // An access token lives two hours: at 7199 seconds it still works, at 7200 it does not.
  now_ += 2 * 3600 - 1;
  EXPECT_TRUE(Get("/sys/userinfo", access).success());
  now_ += 1;
  Reply expired = Get("/sys/userinfo", access);
  // The whole body is this bare text, not a JSON object, so it is compared as it stands.
  EXPECT_EQ(expired.body, "login error");
  // The refresh token is now 30 days and two hours old, past its own life.
  now_ += 30 * 86400;
  EXPECT_FALSE(Refresh(refresh).success());
}

// After a logout neither token of the session is taken again; an access token that expired first does
// not keep the refresh token alive, and nobody revokes another account's refresh token.
TEST_F(ServerTest, LogoutRevokesBothTokens) {
  auto logout = [this](const std::string& access, const std::string& refresh) {
    httplib::Headers headers;
    // An empty access token means no header at all, which is the "refresh token alone" case.
    if (!access.empty()) headers.emplace("X-Access-Token", access);
    return Finish(client_->Post("/user/logout", headers, "refreshtoken=" + refresh, kForm));
  };
  // Logs a number in and returns its access token, then its refresh token.
  auto pair = [this](const std::string& number) {
    RequestCode(number);
    Reply login = LogIn(number, sms_->CodeFor(number));
    return std::make_pair(login.result("token"), login.result("refresh_token"));
  };
  struct Case {
    const char* name;
    bool accessExpired;  // the access token has expired before the logout
    bool sendAccess;
    bool othersRefresh;  // the form carries another account's refresh token
    bool succeeds;
    bool refreshRevoked;
  };
  const Case cases[] = {
      {"both tokens", false, true, false, true, true},
      {"expired access token", true, true, false, true, true},
      {"refresh token alone", false, false, false, true, true},
      {"another account's refresh token", false, true, true, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    // Every case uses new numbers, such as 13800138001 and 13900139001, so the 60-second wait
    // between codes never gets in the way. n must stay a single digit to keep them at eleven
    // digits.
    auto [access, refresh] = pair("1380013800" + std::to_string(n));
    auto [otherAccess, otherRefresh] = pair("1390013900" + std::to_string(n));
    if (c.accessExpired) now_ += 2 * 3600;
    const std::string sent = c.othersRefresh ? otherRefresh : refresh;
    // With another account's refresh token the logout still succeeds for the caller's own session,
    // but that token must go on working.
    Reply out = logout(c.sendAccess ? access : "", sent);
    EXPECT_EQ(out.success(), c.succeeds) << out.body;
    if (c.sendAccess) {
      EXPECT_EQ(Get("/sys/userinfo", access).body, "login error");
    }
    // Refresh spends the token it is given, so this check can be made only once per case.
    EXPECT_EQ(Refresh(sent).success(), !c.refreshRevoked);
    // The clock is shared, so moving it has expired the other account's access token as well; only
    // the remaining cases can show that the logout left it alone.
    if (!c.accessExpired) {
      EXPECT_TRUE(Get("/sys/userinfo", otherAccess).success());
    }
  }
  // When neither token is known there is no session to end, and the answer is a 401.
  Reply stranger = logout("nope", "nope");
  EXPECT_EQ(stranger.status, 401);
  EXPECT_FALSE(stranger.success());
}

TEST_F(ServerTest, UnknownTokensGetTheBareLoginError) {
  // No token, one too short, one of the right length that was never issued, and a piece of SQL:
  // the answer is the same, so it does not tell why a token was refused.
  for (const std::string& token : std::vector<std::string>{"", "abc", std::string(64, 'f'), "' OR 1=1 --"}) {
    Reply r = Get("/sys/userinfo", token);
    EXPECT_EQ(r.body, "login error") << token;
  }
}

// One clock runs through the whole test. Counted from the first code, the second request comes at
// 59 seconds, the second code at 60, its expiry at 360 and the third code at 420; changing one
// step shifts those after it.
TEST_F(ServerTest, CodeRules) {
  ASSERT_TRUE(RequestCode(kNumber).success());
  std::string first = sms_->CodeFor(kNumber);

  // A second code within 60 s is refused; the first stays valid.
  now_ += 59;
  Reply soon = RequestCode(kNumber);
  EXPECT_FALSE(soon.success());
  EXPECT_FALSE(soon.message().empty());
  EXPECT_EQ(sms_->sent(), 1);

  // Wrong codes are refused and leave the right one usable.
  std::string wrong = first == "000000" ? "111111" : "000000";
  // The wrong code is chosen to differ from the one sent, which is random and could itself be
  // 000000.
  Reply bad = LogIn(kNumber, wrong);
  EXPECT_FALSE(bad.success());
  EXPECT_FALSE(bad.message().empty());
  EXPECT_TRUE(LogIn(kNumber, first).success());
  // A used code is spent.
  EXPECT_FALSE(LogIn(kNumber, first).success());

  // After 60 s a new code comes; it is void 5 minutes later.
  now_ += 1;
  // Exactly 60 seconds after the first code a new one is allowed, so the limit refuses 59 but not
  // 60.
  ASSERT_TRUE(RequestCode(kNumber).success());
  std::string second = sms_->CodeFor(kNumber);
  now_ += 300;
  // At exactly 300 seconds the code is already void.
  EXPECT_FALSE(LogIn(kNumber, second).success());

  // Five wrong guesses void a code.
  now_ += 60;
  ASSERT_TRUE(RequestCode(kNumber).success());
  std::string third = sms_->CodeFor(kNumber);
  std::string guess = third == "000000" ? "111111" : "000000";
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(LogIn(kNumber, guess).success());
  // The right code comes as the sixth try and is refused, although it has neither expired nor been
  // used.
  EXPECT_FALSE(LogIn(kNumber, third).success());

  // Numbers are independent.
  EXPECT_TRUE(RequestCode("13900139000").success());
}

TEST_F(ServerTest, MalformedRequestsGetACleanRefusal) {
  // The body is a std::string so that a row can hold a zero byte; such a row gives its length,
  // since a plain literal would end at that byte.
  struct Case {
    const char* path;
    std::string body;
    const char* type;
  } cases[] = {
      {"/sys/phcode", "", kForm},
      {"/sys/phcode", "ph=", kForm},
      {"/sys/phcode", "ph=1380013800", kForm},
      {"/sys/phcode", "ph=1380013800a", kForm},
      {"/sys/phcode", "ph=12800138000", kForm},
      {"/sys/phcode", "ph=1|800138000", kForm},
      {"/sys/phcode", "ph=13800138000&ph=13900139000", kForm},
      {"/sys/phcode", "ph=%zz", kForm},
      {"/sys/phcode", "ph=%1", kForm},
      {"/sys/phcode", "garbage", kForm},
      {"/sys/phcode", R"({"ph":"13800138000"})", "application/json"},
      {"/sys/phcode", std::string("ph=138\0 0138000", 15), kForm},
      {"/sys/phcode", std::string(20000, 'a'), kForm},
      {"/sys/phlogin", "ph=13800138000", kForm},
      {"/sys/phlogin", "smscode=123456", kForm},
      {"/sys/phlogin", "ph=13800138000&smscode=", kForm},
      {"/sys/phlogin", "\xff\xfe\x00\x01", kForm},
      {"/sys/refreshtoken", "", kForm},
      {"/sys/refreshtoken", "refreshtoken=nope", kForm},
      {"/sys/refreshtoken", "refreshtoken=%", kForm},
      {"/sys/nothing", "x=1", kForm},
  };
  for (const Case& c : cases) {
    // Names the failing row; the body is cut to 40 characters because one row is 20000 long.
    SCOPED_TRACE(std::string(c.path) + " " + c.body.substr(0, 40));
    Reply r = PostForm(c.path, c.body, c.type);
    EXPECT_GE(r.status, 400);
    ASSERT_TRUE(r.json.IsObject()) << r.body;
    EXPECT_FALSE(r.success());
    EXPECT_FALSE(r.message().empty());
  }
  // None of the refused requests got as far as sending a code.
  EXPECT_EQ(sms_->sent(), 0);
  EXPECT_EQ(Get("/nope", "").json["status"].GetInt(), 404);
}

TEST_F(ServerTest, TenMegabyteBodyIsRefusedUnread) {
  // 10 << 20 is 10,485,760 bytes. The refusal must still reach the client as a JSON answer with
  // status 413, and the next request must be served normally.
  Reply r = PostForm("/sys/phcode", "ph=" + std::string(10 << 20, '1'));
  EXPECT_EQ(r.status, 413);
  ASSERT_TRUE(r.json.IsObject()) << r.body.substr(0, 200);
  EXPECT_FALSE(r.success());
  EXPECT_FALSE(r.message().empty());
  EXPECT_TRUE(RequestCode(kNumber).success());
}

TEST_F(ServerTest, BrokenHttpDoesNotStopTheService) {
  for (std::string junk :
       {std::string("\x00\x01\x02 nonsense\r\n\r\n", 16), std::string("GET /sys/userinfo HTTP/9.9\r\n"),
        std::string("POST /sys/phcode HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n"),
        std::string("POST /sys/phcode HTTP/1.1\r\nContent-Length: 5\r\n\r\nph")}) {
    // A raw socket is used because an HTTP client library would not send such requests. The first
    // text gives its length of 16 because it begins with a zero byte; the last one promises 5 body
    // bytes and sends 2.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(server_->port()));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(write(fd, junk.data(), junk.size()), ssize_t(junk.size()));
    // Closes only the sending side. The service then sees the end of the input instead of waiting
    // for the missing bytes, while its answer can still be read.
    shutdown(fd, SHUT_WR);
    char buf[512];
    // Reads until the service closes the connection. What it answers does not matter here, only
    // that it lets go and serves the valid request afterwards.
    while (read(fd, buf, sizeof buf) > 0) {
    }
    close(fd);
  }
  EXPECT_TRUE(RequestCode(kNumber).success());
}

TEST_F(ServerTest, OneLogLinePerRequestAndCodesGoToTheSmsSender) {
  RequestCode(kNumber);
  Get("/sys/userinfo", "x");
  PostForm("/sys/phlogin", "bad");
  // The line is written once the answer has gone out, so it may trail the client a little.
  auto requestLines = [&] {
    int n = 0;
    // The comparison adds 1 for each line that mentions a /sys/ path, so other log lines are not
    // counted.
    for (const std::string& line : Log()) n += line.find(" /sys/") != std::string::npos;
    return n;
  };
  // Waits in steps of 10 ms, for 2 seconds at most, and stops as soon as three lines are there.
  // The exact count is checked afterwards, so an extra line fails too.
  for (int i = 0; i < 200 && requestLines() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(requestLines(), 3);
  for (const std::string& line : Log()) {
    // Lines in the form LogSmsSender writes carry the code on purpose, so they are left out of the
    // search.
    if (line.rfind("SMS code for ", 0) == 0) continue;
    EXPECT_EQ(line.find(sms_->CodeFor(kNumber)), std::string::npos) << "code leaked to the log: " << line;
  }
}

}  // namespace
}  // namespace quillet::server

// The service's database layer on the store of this run (a SQLite file, or PostgreSQL in the tests'
// PostgreSQL half), and how the service refuses to start on a database it cannot use.
#include "server/database.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "loopback_service.h"
#include "server/record_store.h"
#include "server/server_store.h"
#include "server/service_server.h"
#include "support/test_env.h"

namespace quillet::server {
namespace {

std::shared_ptr<sql::Database> OpenTestDatabase(const std::string& hint) {
  std::string error;
  auto db = sql::Database::Open(test::ServiceDatabase(test::MakeTempDir(hint) + "/service.db"), &error);
  EXPECT_TRUE(db) << error;
  return db;
}

// A statement that cannot be prepared, or that fails when it runs, is a failure wherever it is used:
// never a success with no rows.
TEST(Database, AFailedPrepareOrStepIsAnError) {
  auto db = OpenTestDatabase("prepare");
  ASSERT_TRUE(db);
  sql::Lease c = db->Acquire();
  struct Case {
    const char* name;
    const char* sql;
  } cases[] = {
      {"no such table", "SELECT id FROM no_such_table"},
      {"not SQL", "SELEKT 1"},
      {"broken constraint", "INSERT INTO accounts(phone, username, created_at) VALUES('1', '1', 0), ('1', '1', 0)"},
      {"NOT NULL", "INSERT INTO accounts(phone, username, created_at) VALUES(NULL, 'x', 0)"},
  };
  for (const Case& k : cases) {
    sql::Statement st(*c, k.sql);
    EXPECT_EQ(st.Step(), sql::kError) << k.name;
    EXPECT_FALSE(st.Done()) << k.name;
    EXPECT_FALSE(c->Exec(k.sql)) << k.name;
  }
  // The connection still works afterwards.
  sql::Statement ok(*c, "SELECT COUNT(*) FROM accounts");
  ASSERT_EQ(ok.Step(), sql::kRow);
  EXPECT_EQ(ok.Int(0), 0);
}

// Parameters are bound, never spliced into the text: quotes and SQL in a value are only its characters.
TEST(Database, ValuesAreBoundNotSpliced) {
  auto db = OpenTestDatabase("bound");
  ASSERT_TRUE(db);
  ServerStore store;
  store.Open(db);
  const std::string hostile = "1'); DROP TABLE accounts; --?$1";
  auto account = store.AccountForPhone(hostile, 1, 3, 4);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->phone, hostile);
  EXPECT_EQ(store.AccountForPhone(hostile, 2, 0, 0)->id, account->id);
}

TEST(Database, PostgresParametersLeaveQuotedTextAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT ? , ?", "SELECT $1 , $2"},
      {"a=?1 OR b=?1 AND c=?2", "a=$1 OR b=$1 AND c=$2"},
      {"x LIKE ? ESCAPE '\\' AND y='?'", "x LIKE $1 ESCAPE '\\' AND y='?'"},
      {"\"odd?name\"=?", "\"odd?name\"=$1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sql::PostgresParameters(in), out) << in;
}

// A quota of one taken by many requests at once: exactly one gets it, and it never goes below zero.
TEST(Database, TheLastQuotaIsTakenOnce) {
  auto db = OpenTestDatabase("quota");
  ASSERT_TRUE(db);
  ServerStore store;
  store.Open(db);
  RecordStore records;
  records.Open(db);
  auto account = store.AccountForPhone("13800138000", 1, 1, 0);
  ASSERT_TRUE(account);
  std::atomic<int> used{0}, none{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&, i] {
      CheckRecord r;
      r.accountId = account->id;
      r.fphm = std::to_string(10000000 + i);
      r.fileKey = "key-" + std::to_string(i);
      const AddOutcome out = records.AddWithQuota(r, {}, QuotaKind::Verification, 1);
      (out.quota == QuotaUse::Used ? used : none)++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(used.load(), 1);
  EXPECT_EQ(none.load(), 19);
  EXPECT_EQ(store.AccountById(account->id)->fpcyye, 0);
  auto page = records.List(account->id, {}, 0, 100);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->total, 1);
}

// A port nothing listens on: bound and closed again.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

// A database the service cannot use stops the start with one line that names it (never its password),
// before anything listens.
TEST(Database, AnUnusableDatabaseStopsTheStartWithOneLine) {
  std::string refusedLogin = "postgresql://quillet:wrong-password@127.0.0.1:1/postgres";
  if (test::UsingPostgres()) {
    const std::string server = test::ServiceDatabase(test::MakeTempDir("login") + "/service.db");
    const size_t at = server.find('@');
    refusedLogin = "postgresql://quillet:wrong-password" + server.substr(at);
  }
  const std::string unreachable = "postgresql://quillet:secret-word@127.0.0.1:" + std::to_string(ClosedPort()) + "/q";
  struct Case {
    const char* name;
    std::string url;
    const char* says;
  } cases[] = {
      {"malformed URL", "postgresql://quillet:secret-word@127.0.0.1:notaport/q?nonsense=1", "invalid database URL"},
      {"unreachable server", unreachable, "cannot connect to postgresql://127.0.0.1:"},
      {"refused login", refusedLogin, "cannot connect to postgresql://127.0.0.1:"},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "refused login" && !test::UsingPostgres()) continue;
    ServerSettings settings;
    settings.port = 0;
    settings.database = c.url;
    settings.filesFolder = test::MakeTempDir("files");
    ServiceServer server(settings, nullptr, [](const std::string&) {});
    std::string error;
    EXPECT_FALSE(server.Start(&error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find("secret-word"), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find("wrong-password"), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(server.port(), -1) << c.name;
  }
}

}  // namespace
}  // namespace quillet::server

namespace quillet::server {
namespace {

// A backup taken while the store is open holds what was committed, in a file only its owner reads.
TEST(DatabaseBackup, ASqliteStoreIsCopiedWhileOpen) {
  const std::string folder = test::MakeTempDir("backup");
  ServerStore store;
  std::string error;
  ASSERT_TRUE(store.Open(folder + "/service.db", &error)) << error;
  ASSERT_TRUE(store.AccountForPhone("13800138000", 1, 7, 8));
  ASSERT_TRUE(sql::BackupSqlite(folder + "/service.db", folder + "/copy.db", &error)) << error;
  EXPECT_FALSE(sql::BackupSqlite(folder + "/service.db", folder + "/copy.db", &error)) << "never over a file";
  EXPECT_FALSE(sql::BackupSqlite("postgresql://h/db", folder + "/other.db", &error));
  struct stat st {};
  ASSERT_EQ(stat((folder + "/copy.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ServerStore copy;
  ASSERT_TRUE(copy.Open(folder + "/copy.db", &error)) << error;
  auto account = copy.AccountForPhone("13800138000", 2, 0, 0);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->fpcyye, 7);
}

}  // namespace
}  // namespace quillet::server

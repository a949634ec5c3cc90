// `quillet-service migrate`: a SQLite store that a service filled (accounts, tokens, codes, orders, the
// registry, records with stored files) copied into PostgreSQL, and a service on the copy.
#include "server/store_migration.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "invoice/code_rules.h"
#include "loopback_service.h"
#include "server/database.h"
#include "server/payment_gateway.h"
#include "server/service_schema.h"
#include "server/service_server.h"
#include "server/sqlite_registry.h"
#include "support/invoice_fixtures.h"
#include "support/test_env.h"

namespace quillet::server {
namespace {

using test::Reply;

// The service gets this as its payment secret and the test signs the payment notice with it; the
// two must be equal for the notice to be accepted.
constexpr const char* kSecret = "migration-test-secret-0123456789";

// Keeps the codes it is asked to send.
class KeptCodes : public SmsSender {
 public:
  // Both pointers are borrowed from the fixture, so the map and the mutex must outlive the service
  // that owns this sender.
  explicit KeptCodes(std::map<std::string, std::string>* codes, std::mutex* mutex) : codes_(codes), mutex_(mutex) {}
  bool Send(const std::string& number, const std::string& code) override {
    // The service may send from a thread of its own while Login reads the same map. A second code
    // for a number replaces the first.
    std::lock_guard<std::mutex> lock(*mutex_);
    (*codes_)[number] = code;
    return true;
  }

 private:
  std::map<std::string, std::string>* codes_;
  std::mutex* mutex_;
};

// Runs one service at a time, first on the SQLite file and then on its PostgreSQL copy. Start
// swaps the service and its client, Login and Check fill the store through the HTTP routes, and
// Migrate runs the built program between the two.
class StoreMigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, but TearDown still runs, with server_ null.
    if (!test::UsingPostgres())
      GTEST_SKIP() << "migrate needs a PostgreSQL target: this test runs in the postgres/ half, with "
                      "QUILLET_TEST_POSTGRES set (scripts/postgres start)";
    folder_ = test::MakeTempDir("migrate");
    sqlite_ = folder_ + "/service.db";
    // An empty database of the test's own (the name of the file only picks it).
    postgres_ = test::ServiceDatabase(folder_ + "/target.db");
  }
  void TearDown() override {
    if (server_) server_->Stop();
  }

  // Takes a SQLite path or a PostgreSQL URL and replaces a service that is still running. A failed
  // ASSERT leaves only this method, not the test that called it.
  void Start(const std::string& database) {
    if (server_) server_->Stop();
    ServerSettings settings;
    // Port 0 lets the system pick a free port, so the client can be made only after Start, from
    // server_->port().
    settings.port = 0;
    settings.database = database;
    settings.filesFolder = folder_ + "/files";  // instances on PostgreSQL share it
    settings.localPayments = true;
    settings.paymentSecret = kSecret;
    settings.extractProgram = test::ServiceProgram();
    server_ = std::make_unique<ServiceServer>(settings, std::make_unique<KeptCodes>(&codes_, &mutex_),
                                              [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  }
  // Without an HTTP response there is nothing to dereference, so the Reply goes back as
  // constructed.
  Reply Finish(const httplib::Result& r) {
    Reply reply;
    if (!r) return reply;
    reply.status = r->status;
    reply.body = r->body;
    reply.json.Parse(reply.body.c_str());
    return reply;
  }
  Reply Post(const std::string& path, const std::string& body, const char* type = test::kForm,
             const std::string& token = "") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("X-Access-Token", token);
    return Finish(client_->Post(path, headers, body, type));
  }
  Reply Get(const std::string& path, const std::string& token) {
    return Finish(client_->Get(path, httplib::Headers{{"X-Access-Token", token}}));
  }
  // Asks for a code, takes it from the map KeptCodes fills, and trades it for a token. If no code
  // was sent, the lookup yields an empty string and the login is tried with that.
  std::string Login(const std::string& number) {
    Post("/sys/phcode", "ph=" + number);
    std::string code;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      code = codes_[number];
    }
    Reply r = Post("/sys/phlogin", "ph=" + number + "&smscode=" + code);
    EXPECT_TRUE(r.success()) << r.body;
    return r.result("token");
  }
  // Only the invoice number varies; MakeCheckRequest sorts the fixed code, date and check value
  // into the request's fields. The JSON is joined without escaping, so the values must hold no
  // quotes or backslashes.
  Reply Check(const std::string& token, const std::string& number) {
    CheckRequest req = MakeCheckRequest("032001900311", number, "2020-11-12", "975117");
    return Post("/fp/check",
                R"({"fpdm":")" + req.fpdm + R"(","fphm":")" + req.fphm + R"(","kprq":")" + req.kprq + R"(","jym":")" +
                    req.jym + R"(","kpje":")" + req.kpje + R"("})",
                test::kJson, token);
  }
  test::CommandRun Migrate() {
    // Standard error is merged in, so the refusal text and the search for a password cover
    // everything printed. The quotes keep the shell from reading characters of the URL.
    return test::RunCommand("'" + test::ServiceProgram() + "' migrate --from '" + sqlite_ + "' --to '" + postgres_ +
                            "' 2>&1");
  }

  std::string folder_, sqlite_, postgres_;
  std::mutex mutex_;
  std::map<std::string, std::string> codes_;
  // Declared after codes_ and mutex_, so it is destroyed before them and its sender never outlives
  // what it points to.
  std::unique_ptr<ServiceServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(StoreMigrationTest, EverythingArrivesAndTheServiceGoesOnFromThere) {
  Start(sqlite_);
  {
    // Written straight into the service's own file, so that the check of 25577301 below finds its
    // invoice while 25577302 stays unknown.
    SqliteInvoiceRegistry registry;
    std::string error;
    ASSERT_TRUE(registry.Open(sqlite_, &error)) << error;
    ASSERT_TRUE(registry.Register(test::OlderInvoice(), "fixture", 1));
  }
  const std::string token = Login("13800000001");
  Login("13800000002");
  Post("/sys/phcode", "ph=13800000003");  // a code still pending
  ASSERT_TRUE(Check(token, "25577301").success());
  EXPECT_FALSE(Check(token, "25577302").success());  // recorded as unknown
  Reply order = Get("/cz/orders?Je=198", token);
  ASSERT_TRUE(order.success()) << order.body;
  const std::string paidOrder = order.result("outTradeNo");
  // The notice gives the fee in hundredths: 198 ordered becomes 19800. The signature covers the
  // order number and that fee, so both must match the fields sent.
  ASSERT_TRUE(Post(kPaymentNotifyPath, "out_trade_no=" + paidOrder + "&total_fee=19800&sign=" +
                                           LocalPaymentGateway(kSecret).NoticeSignature(paidOrder, 19800))
                  .success());
  ASSERT_TRUE(Get("/cz/orders?Je=298", token).success());  // one left unpaid
  // Kept whole, to be compared byte for byte with the reply of the service on the copy.
  const Reply listBefore = Get("/fp/list?pageNo=1&pageSize=50", token);
  ASSERT_TRUE(listBefore.success()) << listBefore.body;
  ASSERT_EQ(listBefore.result()["total"].GetInt(), 2);
  const Reply userBefore = Get("/sys/userinfo", token);
  // Stopped before the direct edits and the copy, so that nothing else writes to the source
  // meanwhile.
  server_->Stop();
  server_.reset();
  // What the service keeps elsewhere only in memory on SQLite, and values the routes leave alone: a
  // fraction, a missing list column.
  {
    std::string error;
    auto db = sql::Database::Connect(sqlite_, &error);
    ASSERT_TRUE(db) << error;
    sql::Lease c = db->Acquire();
    ASSERT_TRUE(c->Exec("INSERT INTO rate_windows(name, window_start, events) VALUES('codes/all/', 1800000000, 3)"));
    ASSERT_TRUE(c->Exec("UPDATE accounts SET amount=198.07 WHERE phone='13800000002'"));
    // listBefore was taken before this edit, so the later comparison also requires the missing
    // value to leave the list reply unchanged.
    ASSERT_TRUE(c->Exec("UPDATE check_records SET usetype=NULL WHERE fphm='25577302'"));
  }

  test::CommandRun run = Migrate();
  ASSERT_EQ(run.status, 0) << run.output;
  // Goes through ServiceTables rather than a fixed list, so a table added there must be reported
  // too, even one without rows.
  for (const std::string& table : ServiceTables()) EXPECT_NE(run.output.find(table + ": "), std::string::npos) << table;
  // One record from the successful check and one from the unknown invoice.
  EXPECT_NE(run.output.find("check_records: 2 rows"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("orders: 2 rows"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("quillet:"), std::string::npos) << "no password in the output";

  // A second run finds data there and changes nothing.
  test::CommandRun again = Migrate();
  EXPECT_NE(again.status, 0);
  EXPECT_NE(again.output.find("already holds data"), std::string::npos) << again.output;

  Start(postgres_);
  // The old token still works: tokens, accounts and records came along with their ids.
  const Reply listAfter = Get("/fp/list?pageNo=1&pageSize=50", token);
  ASSERT_TRUE(listAfter.success()) << listAfter.body;
  EXPECT_EQ(listAfter.body, listBefore.body);
  EXPECT_EQ(Get("/sys/userinfo", token).body, userBefore.body);
  Reply state = Get("/cz/order?outTradeNo=" + paidOrder, token);
  EXPECT_TRUE(state.success() && state.result()["paid"].GetBool()) << state.body;
  // Logins, new accounts, records and orders continue after the copied ids.
  const std::string again1 = Login("13800000001");
  EXPECT_FALSE(again1.empty());
  EXPECT_FALSE(Login("13800000009").empty());
  Reply newer = Check(again1, "25577301");
  ASSERT_TRUE(newer.success()) << newer.body;
  // Checking the same invoice again makes a new record. Ids that started over on the copy would
  // collide with copied rows or come out lower than this one.
  EXPECT_GT(newer.result().GetInt64(), listBefore.result()["records"][0]["id"].GetInt64());
  EXPECT_TRUE(Get("/cz/orders?Je=598", again1).success());
}

TEST_F(StoreMigrationTest, RefusesWhatItCannotCopyFaithfully) {
  struct Case {
    const char* name;
    std::string from, to;
    const char* says;
  };
  // Makes a real source, so that each case below has just one wrong argument.
  Start(sqlite_);
  Login("13800000001");
  server_->Stop();
  server_.reset();
  const Case cases[] = {
      {"missing source", folder_ + "/none.db", postgres_, "does not exist"},
      {"target not PostgreSQL", sqlite_, folder_ + "/other.db", "postgresql://"},
      {"source not SQLite", postgres_, postgres_, "SQLite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Called in this process instead of through the program, so the error text can be read
    // directly.
    EXPECT_FALSE(MigrateStore(c.from, c.to, stdout, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  // Nothing reached the target.
  std::string error;
  auto db = sql::Database::Connect(postgres_, &error);
  ASSERT_TRUE(db) << error;
  sql::Lease c = db->Acquire();
  // The target began empty, so a count of 0 shows that the refusals came before even the accounts
  // table was created. COUNT returns a row in either case, hence the kRow check.
  sql::Statement tables(*c, "SELECT COUNT(*) FROM information_schema.tables WHERE table_name='accounts'");
  ASSERT_EQ(tables.Step(), sql::kRow);
  EXPECT_EQ(tables.Int(0), 0);
}

}  // namespace
}  // namespace quillet::server

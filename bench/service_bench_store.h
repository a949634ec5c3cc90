#pragma once
// What the service benches share: a store of the bench's own (a SQLite file, or a fresh database on a
// PostgreSQL server that is dropped afterwards) and records written into it in bulk.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "invoice/invoice_json.h"
#include "server/database.h"

namespace quillet::bench {

// A fresh store: `folder`/service.db, or with a PostgreSQL server URL a new database on it (its name made
// here from digits). Drop() removes that database again.
class BenchStore {
 public:
  BenchStore(const std::string& folder, const std::string& postgresServer, const std::string& tag)
      : server_(postgresServer) {
    if (server_.empty()) {
      target_ = folder + "/service.db";
      return;
    }
    name_ = "quillet_bench_" + std::to_string(getpid()) + "_" + tag;
    std::string error;
    auto admin = server::sql::Database::Connect(server_, &error);
    if (!admin) {
      std::fprintf(stderr, "cannot reach the PostgreSQL server: %s\n", error.c_str());
      return;
    }
    server::sql::Lease c = admin->Acquire();
    if (!c->Exec("DROP DATABASE IF EXISTS " + name_) || !c->Exec("CREATE DATABASE " + name_)) {
      std::fprintf(stderr, "cannot make a database on the server: %s\n", c->LastError().c_str());
      return;
    }
    const size_t authority = server_.find("://") + 3;
    const size_t path = server_.find('/', authority), query = server_.find('?', authority);
    target_ = server_.substr(0, std::min(path, query)) + "/" + name_ +
              (query == std::string::npos ? "" : server_.substr(query));
  }
  ~BenchStore() { Drop(); }
  void Drop() {
    if (name_.empty()) return;
    std::string error;
    if (auto admin = server::sql::Database::Connect(server_, &error))
      (*admin->Acquire()).Exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    name_.clear();
  }
  // The settings' "database" value; "" when the store could not be made.
  const std::string& target() const { return target_; }
  const char* kind() const { return server_.empty() ? "SQLite" : "PostgreSQL"; }

 private:
  std::string server_, name_, target_;
};

// Writes `count` varied records of the account straight into the table, in the columns the record store
// writes, a few hundred per statement in one transaction: the store's own path commits each record,
// which is right for the service and too slow to fill 100,000.
inline bool SeedRecords(const std::string& target, int64_t accountId, int count) {
  std::string error;
  auto db = server::sql::Database::Open(target, &error, 1);
  if (!db) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  server::sql::Lease c = db->Acquire();
  server::sql::Transaction tx(*c);
  const char* sellers[] = {"南京某文化传播有限公司", "上海某科技有限公司", "梁溪某产品中心", "四川某电器股份有限公司"};
  const char* kinds[] = {"10", "01", "04", "08", "31"};
  const std::string columns =
      "INSERT INTO check_records(account_id, fpdm, fphm, kprq, jym, kpje, sfcy, message, cytime, invoice, file_key, "
      "created_at, md5, file, usetype, gfmc, gfsh, xfmc, xfsh, kprq_day, jshj, se, sfbx, je_cents, se_cents, "
      "jshj_cents) VALUES";
  constexpr int kPerRow = 21, kBatch = 200;
  for (int first = 0; first < count; first += kBatch) {
    const int rows = std::min(kBatch, count - first);
    std::string text = columns;
    for (int r = 0; r < rows; ++r) {
      text += r ? ",(" : "(";
      for (int p = 1; p <= kPerRow; ++p) {
        const std::string n = "?" + std::to_string(r * kPerRow + p);
        // jym, message, created_at, md5 and file are the same for all.
        if (p == 5) text += ",'000000'";
        if (p == 7) text += ",''";
        if (p == 10) text += ",0,'',''";
        text += (p == 1 ? "" : ",") + n;
      }
      text += ")";
    }
    server::sql::Statement st(*c, text);
    int n = 0;
    for (int i = first; i < first + rows; ++i) {
      InvoiceData d;
      char number[16], day[16], time[32];
      std::snprintf(number, sizeof number, "%08d", 10000000 + i);
      std::snprintf(day, sizeof day, "20%02d-%02d-%02d", 20 + i % 7, 1 + i % 12, 1 + i % 28);
      std::snprintf(time, sizeof time, "2026-%02d-%02d 10:00:00", 1 + i % 12, 1 + i % 28);
      d.code = "032001900311";
      d.number = number;
      d.issueDate = day;
      d.amount = std::to_string(97 + i % 900) + ".00";
      d.total = std::to_string(100 + i % 900) + ".00";
      d.tax = "3.00";
      d.seller = {sellers[i % 4], "91320111339366503A", "", ""};
      d.buyer = {i % 2 ? "甲公司" : "乙公司", "91510700205412308D", "", ""};
      auto put = [&](const auto& v) { st.Bind(++n, v); };
      put(accountId), put(d.code), put(d.number), put(d.issueDate), put(d.total), put(i % 3), put(std::string(time));
      put(InvoiceToJson(d, false)), put("bench-" + std::to_string(i)), put(std::string(kinds[i % 5]));
      put(d.buyer.name), put(d.buyer.taxNumber), put(d.seller.name), put(d.seller.taxNumber), put(d.issueDate);
      put(d.total), put(d.tax), put(i % 2), put(int64_t(97 + i % 900) * 100), put(int64_t(300));
      put(int64_t(100 + i % 900) * 100);
    }
    if (!st.Done()) {
      std::fprintf(stderr, "seeding failed: %s\n", c->LastError().c_str());
      return false;
    }
  }
  if (!tx.Commit()) return false;
  // Vacuumed and analysed as autovacuum would do soon after a bulk load: PostgreSQL plans from the
  // statistics, and reads an index alone only where the table's pages are marked all-visible.
  return c->dialect() != server::sql::Dialect::Postgres || c->Exec("VACUUM ANALYZE check_records");
}

}  // namespace quillet::bench

// The records list at the service: 100,000 records of one account in the service's store, then
// /fp/list pages with the records window's filters over loopback, median and worst of N runs each, with
// the filter's count and sums (as the window asks) and without them (sum=0, as an export asks).
// Run by hand:  build/bench/service_list_bench [records = 100000] [runs = 20]
#include <httplib.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/codecs.h"
#include "invoice/invoice_json.h"
#include "server/record_store.h"
#include "server/server_store.h"
#include "server/service_server.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace quillet;
using namespace quillet::server;

// Written in one transaction straight into the table, in the columns RecordStore writes: the store's
// own AddWithQuota commits each record, which is right for the service and too slow to fill 100,000.
bool Seed(const std::string& database, int64_t accountId, int count) {
  RecordStore records;  // adds the list's columns
  std::string error;
  if (!records.Open(database, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO check_records(account_id, fpdm, fphm, kprq, jym, kpje, sfcy, message, cytime, "
      "invoice, file_key, created_at, md5, file, usetype, gfmc, gfsh, xfmc, xfsh, kprq_day, jshj, se, "
      "sfbx, je_cents, se_cents, jshj_cents) VALUES(?,?,?,?,'000000',?,?,'',?,?,?,0,'','',?,?,?,?,?,?,?,?,?,?,?,?)",
      -1, &st, nullptr);
  const char* sellers[] = {"南京某文化传播有限公司", "上海某科技有限公司", "梁溪某产品中心", "四川某电器股份有限公司"};
  const char* kinds[] = {"10", "01", "04", "08", "31"};
  for (int i = 0; i < count; ++i) {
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
    std::string json = InvoiceToJson(d, false);
    std::string key = "bench-" + std::to_string(i);
    int c = 1;
    sqlite3_bind_int64(st, c++, accountId);
    auto text = [&](const std::string& s) { sqlite3_bind_text(st, c++, s.data(), int(s.size()), SQLITE_TRANSIENT); };
    text(d.code);
    text(d.number);
    text(d.issueDate);
    text(d.total);
    sqlite3_bind_int(st, c++, i % 3);
    text(time);
    text(json);
    text(key);
    text(kinds[i % 5]);
    text(d.buyer.name);
    text(d.buyer.taxNumber);
    text(d.seller.name);
    text(d.seller.taxNumber);
    text(d.issueDate);
    text(d.total);
    text(d.tax);
    sqlite3_bind_int(st, c++, i % 2);
    sqlite3_bind_int64(st, c++, (97 + i % 900) * 100);
    sqlite3_bind_int64(st, c++, 300);
    sqlite3_bind_int64(st, c++, (100 + i % 900) * 100);
    if (sqlite3_step(st) != SQLITE_DONE) return false;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The process's CPU time: on a loaded machine it tells the service's own work better than the clock.
double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
  char folder[] = "/tmp/quillet-list-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  ServerSettings settings;
  settings.port = 0;
  settings.database = std::string(folder) + "/service.db";
  std::mutex mutex;
  std::string code;
  ServiceServer server(settings, nullptr, [&](const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    auto at = line.find("SMS code for ");
    if (at != std::string::npos) code = line.substr(line.rfind(' ') + 1);
  });
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  httplib::Client client("127.0.0.1", server.port());
  client.Post("/sys/phcode", "ph=13800009999", "application/x-www-form-urlencoded");
  auto login = client.Post("/sys/phlogin", "ph=13800009999&smscode=" + code, "application/x-www-form-urlencoded");
  std::string token;
  if (login) {
    auto at = login->body.find("\"token\":\"");
    if (at != std::string::npos) token = login->body.substr(at + 9, login->body.find('"', at + 9) - at - 9);
  }
  ServerStore store;
  store.Open(settings.database, &error);
  auto account = store.AccountForPhone("13800009999", 0, 0, 0);
  const auto seedStart = Steady::now();
  if (token.empty() || !account || !Seed(settings.database, account->id, count)) {
    std::fprintf(stderr, "setting up failed (token %s, account %d)\n", token.empty() ? "missing" : "ok", bool(account));
    return 1;
  }
  std::printf("%d records seeded in %.1f s\n", count, std::chrono::duration<double>(Steady::now() - seedStart).count());
  const std::string all =
      "kprqstart=&kprqend=&cyrqstart=&cyrqend=&xfmc=&gfmc=&fpdm=&fphm=&gfsh=&xfsh=&usetype=-1"
      "&cytpye=-1&sfbx=-1&sfhc=-1&sfzf=-1";
  struct Query {
    const char* name;
    std::string query;
  } queries[] = {
      {"no filter, page 1", all + "&pageNo=1&pageSize=50"},
      {"no filter, last page", all + "&pageNo=" + std::to_string((count + 49) / 50) + "&pageSize=50"},
      {"issue dates of a year",
       "kprqstart=2025-12-01&kprqend=2026-12-15&usetype=-1&cytpye=-1&sfbx=-1&sfhc=-1&sfzf=-1&pageNo=1&pageSize=50"},
      {"reimbursed", "sfbx=1&pageNo=1&pageSize=50"},
      {"seller name part", "xfmc=" + UrlEncode("文化") + "&pageNo=1&pageSize=50"},
      {"kind, result and buyer", "usetype=01&cytpye=1&gfmc=" + UrlEncode("甲") + "&pageNo=1&pageSize=50"},
      {"invoice number", "fphm=10054321&pageNo=1&pageSize=50"},
  };
  httplib::Headers headers{{"X-Access-Token", token}};
  for (const auto& [q, sums] : [&] {
         std::vector<std::pair<Query, bool>> both;
         for (const auto& q : queries) {
           both.push_back({q, true});
           both.push_back({Query{q.name, q.query + "&sum=0"}, false});
         }
         return both;
       }()) {
    std::vector<double> ms;
    size_t bytes = 0;
    const double cpuStart = CpuMs();
    for (int i = 0; i < runs; ++i) {
      const auto start = Steady::now();
      auto r = client.Get("/fp/list?" + q.query, headers);
      ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
      if (!r || r->status != 200) {
        std::fprintf(stderr, "%s: failed\n", q.name);
        return 1;
      }
      bytes = r->body.size();
    }
    const double cpu = (CpuMs() - cpuStart) / runs;
    std::sort(ms.begin(), ms.end());
    std::printf("%-42s %-7s median %7.2f ms  worst %7.2f ms  CPU %6.2f ms  (%zu bytes)\n", q.name,
                sums ? "totals" : "page", ms[ms.size() / 2], ms.back(), cpu, bytes);
  }
  server.Stop();
  std::filesystem::remove_all(folder);
  return 0;
}

// The records list at the service: 100,000 records of one account in the service's store, then
// /fp/list pages with the records window's filters over loopback, median and worst of N runs each, with
// the filter's count and sums (as the window asks) and without them (sum=0, as an export asks).
// With a PostgreSQL server's URL (or QUILLET_TEST_POSTGRES, as `scripts/postgres start` prints it) the same
// runs follow on a database of their own there, and the two stores are printed side by side.
// Run by hand:  build/bench/service_list_bench [records = 100000] [runs = 20] [postgresql://...]
#include <httplib.h>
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
#include "server/server_store.h"
#include "server/service_server.h"
#include "service_bench_store.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace quillet;
using namespace quillet::server;

// The process's CPU time: on a loaded machine it tells the service's own work better than the clock.
double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) / 1e3;
}

struct Timing {
  std::string name;
  double median = 0, worst = 0, cpu = 0;
  size_t bytes = 0;
};

// Seeds a store and times each filter on it; empty when something failed.
std::vector<Timing> Measure(const std::string& database, int count, int runs) {
  ServerSettings settings;
  settings.port = 0;
  settings.database = database;
  settings.extractProgram = "/nonexistent";  // no uploads here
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
    return {};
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
  store.Open(database, &error);
  auto account = store.AccountForPhone("13800009999", 0, 0, 0);
  const auto seedStart = Steady::now();
  if (token.empty() || !account || !bench::SeedRecords(database, account->id, count)) {
    std::fprintf(stderr, "setting up failed (token %s, account %d)\n", token.empty() ? "missing" : "ok", bool(account));
    return {};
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
  std::vector<Timing> timings;
  for (const auto& q : queries) {
    for (bool sums : {true, false}) {
      const std::string query = q.query + (sums ? "" : "&sum=0");
      std::vector<double> ms;
      Timing t;
      t.name = std::string(q.name) + (sums ? ", totals" : ", page");
      const double cpuStart = CpuMs();
      for (int i = 0; i < runs; ++i) {
        const auto start = Steady::now();
        auto r = client.Get("/fp/list?" + query, headers);
        ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
        if (!r || r->status != 200) {
          std::fprintf(stderr, "%s: failed\n", t.name.c_str());
          return {};
        }
        t.bytes = r->body.size();
      }
      t.cpu = (CpuMs() - cpuStart) / runs;
      std::sort(ms.begin(), ms.end());
      t.median = ms[ms.size() / 2];
      t.worst = ms.back();
      timings.push_back(t);
    }
  }
  server.Stop();
  return timings;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const char* env = std::getenv("QUILLET_TEST_POSTGRES");
  const std::string postgres = argc > 3 ? argv[3] : env ? env : "";
  char folder[] = "/tmp/quillet-list-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::vector<std::string> kinds;
  std::vector<std::vector<Timing>> results;
  for (const std::string& server : {std::string(), postgres}) {
    if (!results.empty() && server.empty()) break;
    bench::BenchStore store(folder, server, "list");
    if (store.target().empty()) return 1;
    std::printf("%s: ", store.kind());
    results.push_back(Measure(store.target(), count, runs));
    if (results.back().empty()) return 1;
    kinds.push_back(store.kind());
  }
  std::printf(
      "\n%d records of one account, %d runs per query, one client, median / worst ms (CPU of this process "
      "per request, service and client together):\n",
      count, runs);
  std::printf("%-40s", "query");
  for (const auto& k : kinds) std::printf(" | %-33s", k.c_str());
  std::printf("\n");
  for (size_t q = 0; q < results[0].size(); ++q) {
    std::printf("%-40s", results[0][q].name.c_str());
    for (const auto& r : results) std::printf(" | %7.2f / %7.2f  CPU %6.2f", r[q].median, r[q].worst, r[q].cpu);
    std::printf("  (%zu bytes)\n", results[0][q].bytes);
  }
  std::filesystem::remove_all(folder);
  return 0;
}

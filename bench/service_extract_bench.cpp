// Library extraction through the service over loopback: N uploads to /fp/extract (the sample invoices in
// turn), from C client threads, as the extraction job sends them. Prints files per second and the
// process's CPU time per file (the client's base64 and HTTP work included, so an upper bound for the
// service). Run by hand:
//   build/bench/service_extract_bench [files = 1000] [clients = 2]   ($QUILLET_SAMPLES gives the samples)
#include <httplib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/codecs.h"
#include "common/files.h"
#include "server/service_server.h"

namespace {

using Steady = std::chrono::steady_clock;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillet;
  using namespace quillet::server;
  const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int clients = argc > 2 ? std::atoi(argv[2]) : 2;
  const char* env = std::getenv("QUILLET_SAMPLES");
  const std::string samples = env ? env : QUILLET_SOURCE_DIR "/../shared/samples";
  // Invoice files only: the samples name the others "..._not_invoice".
  std::vector<std::string> bodies;
  for (const char* sub : {"ofd", "pdf"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(samples + "/" + sub, ec)) {
      const std::string path = entry.path().string();
      if (path.find("not_invoice") != std::string::npos || path.find("encrypted") != std::string::npos) continue;
      auto bytes = ReadFileBytes(path, 409600);
      if (!bytes) continue;
      bodies.push_back(R"({"base64":")" + Base64Encode(*bytes) + R"(","filetype":")" + ToUpperAscii(sub) +
                       R"(","md5":")" + Md5Hex(*bytes) + R"("})");
    }
  }
  if (bodies.empty()) {
    std::fprintf(stderr, "no sample invoices under %s\n", samples.c_str());
    return 1;
  }
  char folder[] = "/tmp/quillet-extract-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  ServerSettings settings;
  settings.port = 0;
  settings.database = std::string(folder) + "/service.db";
  settings.startExtractions = files + 10;
  std::mutex mutex;
  std::string code;
  ServiceServer server(settings, nullptr, [&](const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    if (line.find("SMS code for ") != std::string::npos) code = line.substr(line.rfind(' ') + 1);
  });
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  httplib::Client login("127.0.0.1", server.port());
  login.Post("/sys/phcode", "ph=13800009998", "application/x-www-form-urlencoded");
  auto answer = login.Post("/sys/phlogin", "ph=13800009998&smscode=" + code, "application/x-www-form-urlencoded");
  std::string token;
  if (answer) {
    auto at = answer->body.find("\"token\":\"");
    if (at != std::string::npos) token = answer->body.substr(at + 9, answer->body.find('"', at + 9) - at - 9);
  }
  if (token.empty()) return 1;

  std::atomic<int> next{0}, failed{0}, refused{0};
  const double cpuStart = CpuSeconds();
  const auto start = Steady::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", server.port());
      client.set_read_timeout(60, 0);
      httplib::Headers headers{{"X-Access-Token", token}};
      for (int i = next++; i < files; i = next++) {
        auto r = client.Post("/fp/extract", headers, bodies[size_t(i) % bodies.size()], "application/json");
        if (r && r->status == 422) {
          ++refused;  // a sample the reader does not take for an invoice
        } else if (!r || r->status != 200) {
          ++failed;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
  const double cpu = CpuSeconds() - cpuStart;
  std::printf(
      "%d uploads of %zu sample invoices, %d clients: %.1f s, %.1f files/s, %.2f ms CPU per file, %d not read as "
      "invoices, %d failed\n",
      files, bodies.size(), clients, seconds, files / seconds, cpu * 1000 / files, refused.load(), failed.load());
  server.Stop();
  std::filesystem::remove_all(folder);
  return failed ? 1 : 0;
}

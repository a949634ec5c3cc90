// Many clients that open a new connection for every request (as simple scripts and some proxies do),
// all from one address: requests per second and the answers by status. Every answer should be 401
// (the route wants a login); a 503 means a client was turned away for "too many connections".
// Half the clients say "Connection: close", half leave the connection open for the server and close it
// themselves once answered (as clients that keep no connection pool do).
// Run by hand:  build/bench/service_churn_bench [clients = 50] [requests per client = 200] [port]
// Without a port a service is started in this process; with one, the service already listening on
// 127.0.0.1:port is used (for example an installed or an older quillet-service).
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/service_server.h"

int main(int argc, char** argv) {
  using namespace quillet::server;
  const int clients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const int requests = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  int port = argc > 3 ? std::atoi(argv[3]) : 0;

  const std::string folder = std::filesystem::temp_directory_path() / ("churn-bench-" + std::to_string(getpid()));
  std::unique_ptr<ServiceServer> server;
  if (port == 0) {
    std::filesystem::create_directories(folder);
    ServerSettings settings;
    settings.port = 0;
    settings.database = folder + "/service.db";
    settings.extractProgram = "/nonexistent";  // no uploads here
    server = std::make_unique<ServiceServer>(settings, nullptr, [](const std::string&) {});
    std::string error;
    if (!server->Start(&error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    port = server->port();
  }

  std::mutex mutex;
  std::map<int, long> statuses;  // 0: no answer
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      std::map<int, long> mine;
      for (int i = 0; i < requests; ++i) {
        httplib::Client client("127.0.0.1", port);  // one connection per request, closed with the client
        client.set_keep_alive(c % 2 == 1);
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        auto r = client.Get("/sys/userinfo");
        ++mine[r ? r->status : 0];
      }
      std::lock_guard<std::mutex> lock(mutex);
      for (auto [status, n] : mine) statuses[status] += n;
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long total = long(clients) * requests;
  std::printf("%d clients x %d requests, a connection each: %.2f s, %.0f requests/s\n", clients, requests, seconds,
              double(total) / seconds);
  for (auto [status, n] : statuses)
    std::printf("  status %d: %ld (%.2f %%)\n", status, n, 100.0 * double(n) / double(total));
  if (server) server->Stop();
  std::filesystem::remove_all(folder);
  return 0;
}

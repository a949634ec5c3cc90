// Authenticated reads under load: 50 clients asking for the account and a records page in turn, each
// client's requests on one kept-alive connection or on a new connection each, against one or two
// quillet-service processes on one store (SQLite file, then PostgreSQL when a server is named). Prints
// requests per second, p50 and p99 latency, errors and the services' peak memory (VmHWM), side by side.
// Clients are spread over the instances as a proxy would (client n to instance n % instances).
// Run by hand:  build/bench/service_read_load_bench [clients = 50] [requests per client = 200]
//               [postgresql://... (default: QUILLET_TEST_POSTGRES)]
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/server_store.h"
#include "service_bench_store.h"

// Runs the same read load against real child processes for each store, first with one instance and
// then with two. For each store, main writes a config file, starts the services, and on the first
// round logs in through the code found in a service's log and seeds the records. The token is then
// reused for every later round on that store. Load drives the client threads and returns the
// timings, to which main adds the peak memory while the children are still alive. The children
// inherit this environment when spawned.
extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;
using namespace quillet;

// One service process on a free loopback port, its log in a file.
class ServiceProcess {
 public:
  // Blocks until the child has printed its first line or closed its output. On failure nothing is
  // thrown: `port_` stays at -1 or becomes 0, and main checks for a value above zero.
  ServiceProcess(const std::string& config, const std::string& logFile) : log_(logFile) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; only the copy made as its standard
    // output survives the exec.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = QUILLET_SERVICE_PROGRAM, configArg = config;
    std::vector<std::string> args{program, "--config", config, "--port", "0"};
    std::vector<char*> argv;
    // These pointers refer into the strings of `args`, which must therefore stay unchanged until
    // the spawn has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to be closed before reading. Otherwise a child that dies without
    // printing a line would never cause an end of file, and the loop below would wait forever.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) port_ = std::atoi(line.c_str() + prefix.size());
  }
  ~ServiceProcess() {
    // This guard matters: kill with -1 would signal every process the user may signal, and with 0
    // the whole process group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child and makes sure it has ended before the next round starts new
    // services on the same store.
    waitpid(pid_, &status, 0);
  }
  int port() const { return port_; }
  // Peak resident memory in kB.
  long PeakKb() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
  }
  std::string LoggedCode(const std::string& number) const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str(), prefix = "SMS code for " + number + ": ";
    // The last match is taken, so the newest code for the number wins. If the line has no newline
    // yet, the length runs past the end and substr stops at the end of the text.
    const size_t at = text.rfind(prefix);
    if (at == std::string::npos) return "";
    const size_t start = at + prefix.size();
    return text.substr(start, text.find('\n', start) - start);
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
  int port_ = -1;
};

// Figures of one run. Load leaves `peakKb` at zero, and main adds up the instances' peaks in it.
struct Result {
  double perSecond = 0, p50 = 0, p99 = 0;
  long errors = 0, requests = 0;
  long peakKb = 0;
};

Result Load(const std::vector<int>& ports, const std::string& token, int clients, int requests, bool keepAlive) {
  std::mutex mutex;
  std::vector<double> all;
  long errors = 0;
  const auto start = Steady::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const int port = ports[size_t(c) % ports.size()];
      std::vector<double> mine;
      long failed = 0;
      httplib::Headers headers{{"X-Access-Token", token}};
      // `kept` lives as long as the thread and so carries all its requests, while `fresh` below is
      // destroyed at the end of each pass, closing its connection.
      std::unique_ptr<httplib::Client> kept;
      for (int i = 0; i < requests; ++i) {
        std::unique_ptr<httplib::Client> fresh;
        httplib::Client* client = nullptr;
        if (keepAlive) {
          if (!kept) {
            kept = std::make_unique<httplib::Client>("127.0.0.1", port);
            kept->set_keep_alive(true);
          }
          client = kept.get();
        } else {
          fresh = std::make_unique<httplib::Client>("127.0.0.1", port);
          client = fresh.get();
        }
        client->set_connection_timeout(5);
        client->set_read_timeout(10);
        // The client connects inside Get, so with a new connection per request the latency
        // includes setting it up.
        const auto t = Steady::now();
        auto r = client->Get(i % 2 ? "/fp/list?pageNo=1&pageSize=20" : "/sys/userinfo", headers);
        // Failed requests are timed as well, so they count in the percentiles and in requests per
        // second.
        mine.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t).count());
        if (!r || r->status != 200) ++failed;
      }
      // Each thread merges its samples once at the end, so the lock never delays a request being
      // timed.
      std::lock_guard<std::mutex> lock(mutex);
      all.insert(all.end(), mine.begin(), mine.end());
      errors += failed;
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
  std::sort(all.begin(), all.end());
  Result r;
  r.requests = long(all.size());
  r.perSecond = double(all.size()) / seconds;
  r.p50 = all[all.size() / 2];
  // With 50 clients and 200 requests there are 10,000 sorted samples and this picks index 9,900.
  // Both counts are at least 1, so `all` is never empty.
  r.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  r.errors = errors;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const int requests = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  const char* env = std::getenv("QUILLET_TEST_POSTGRES");
  const std::string postgres = argc > 3 ? argv[3] : env ? env : "";
  char folderName[] = "/tmp/quillet-load-bench-XXXXXX";
  if (!mkdtemp(folderName)) return 1;
  const std::string folder = folderName;
  // An ignored signal stays ignored across a spawn, so the children start with SIGPIPE ignored
  // too. Their standard output has no reader once the constructor has closed the pipe.
  signal(SIGPIPE, SIG_IGN);

  struct Row {
    std::string store;
    int instances;
    bool keepAlive;
    Result result;
  };
  std::vector<Row> rows;
  for (const std::string& server : {std::string(), postgres}) {
    // Without a server name both list entries are empty, and this keeps the first store from being
    // measured twice.
    if (!rows.empty() && server.empty()) break;
    bench::BenchStore store(folder, server, "load");
    if (store.target().empty()) return 1;
    const std::string config = folder + "/quillet-service.ini";
    {
      // The inner block closes the stream, so the file is complete before a service reads it.
      std::ofstream ini(config);
      ini << "database = " << store.target() << "\nfiles_folder = " << folder << "/files\n"
          << "extract_workers = 1\nmax_connections_per_address = 1000\n";
    }
    std::filesystem::permissions(config, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string token;
    for (int instances = 1; instances <= 2; ++instances) {
      std::vector<std::unique_ptr<ServiceProcess>> services;
      std::vector<int> ports;
      for (int i = 0; i < instances; ++i) {
        services.push_back(std::make_unique<ServiceProcess>(config, folder + "/log" + std::to_string(i)));
        if (services.back()->port() <= 0) {
          std::fprintf(stderr, "the service did not start (log in %s)\n", folder.c_str());
          // The folder is left in place on this path so that the log named in the message can be
          // read.
          return 1;
        }
        ports.push_back(services.back()->port());
      }
      if (token.empty()) {
        // One account with 1,000 records; every client reads it with the same token.
        httplib::Client client("127.0.0.1", ports[0]);
        client.Post("/sys/phcode", "ph=13800009999", "application/x-www-form-urlencoded");
        auto login = client.Post("/sys/phlogin", "ph=13800009999&smscode=" + services[0]->LoggedCode("13800009999"),
                                 "application/x-www-form-urlencoded");
        if (login) {
          auto at = login->body.find("\"token\":\"");
          if (at != std::string::npos) token = login->body.substr(at + 9, login->body.find('"', at + 9) - at - 9);
        }
        server::ServerStore accounts;
        std::string error;
        accounts.Open(store.target(), &error);
        auto account = accounts.AccountForPhone("13800009999", 0, 0, 0);
        if (token.empty() || !account || !bench::SeedRecords(store.target(), account->id, 1000)) {
          std::fprintf(stderr, "setting up failed\n");
          return 1;
        }
      }
      for (bool keepAlive : {true, false}) {
        Result r = Load(ports, token, clients, requests, keepAlive);
        // VmHWM is a high-water mark since the process started, so the second run's figure
        // includes the first run on the same processes and cannot be lower.
        for (const auto& s : services) r.peakKb += s->PeakKb();
        rows.push_back({store.kind(), instances, keepAlive, r});
        std::fprintf(stderr, "%s, %d instance(s), %s: done\n", store.kind(), instances,
                     keepAlive ? "kept alive" : "new connections");
      }
    }
  }
  std::printf(
      "%d clients x %d requests (GET /sys/userinfo and /fp/list?pageSize=20 of 1,000 records, in turn), "
      "on %u cores\n",
      clients, requests, std::thread::hardware_concurrency());
  std::printf("%-11s %-9s %-16s %10s %9s %9s %7s %14s\n", "store", "instances", "connections", "requests/s", "p50 ms",
              "p99 ms", "errors", "VmHWM (all) MB");
  for (const Row& row : rows) {
    std::printf("%-11s %-9d %-16s %10.0f %9.2f %9.2f %7ld %14.1f\n", row.store.c_str(), row.instances,
                row.keepAlive ? "kept alive" : "one per request", row.result.perSecond, row.result.p50, row.result.p99,
                row.result.errors, double(row.result.peakKb) / 1024.0);
  }
  std::filesystem::remove_all(folder);
  return 0;
}

// quillet-service: runs the companion web service until interrupted.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "common/log.h"
#include "server/database.h"
#include "server/extraction_pool.h"
#include "server/register_command.h"
#include "server/service_server.h"
#include "server/store_migration.h"

namespace {

constexpr const char* kUsage = R"(Usage: quillet-service [--config FILE] [--host ADDRESS] [--port N] [--database FILE]
                       [--local-payments]
       quillet-service register [--config FILE] [--database FILE] [--void] [--red] FILE...
       quillet-service mark [--config FILE] [--database FILE] --void|--red|--clear [CODE] NUMBER
       quillet-service backup [--config FILE] [--database FILE] NEW-FILE
       quillet-service migrate [--config FILE] [--from FILE] --to postgresql://USER:PASSWORD@HOST:PORT/NAME

The companion web service of Quillet: SMS-code login, token refresh and account data over HTTP,
kept in its own SQLite file. Quillet reaches it at http://127.0.0.1:8723 unless quillet.ini in its
config folder names another "service_url" (or QUILLET_SERVICE_URL is set).

Options (each overrides the settings file):
  --config FILE     settings file (default: $QUILLET_CONFIG_DIR/quillet-service.ini,
                    else ~/.config/quillet/quillet-service.ini); "key = value" lines:
                      host, port, database, files_folder, database_connections (8),
                      max_body_bytes, start_verifications, start_extractions,
                      package1, package2, package3 ("price,verifications,extractions"; the
                        client's three buttons ask for 198, 298 and 598 yuan),
                      local_payments (on/off, default off; see below),
                      payment_secret (signs payment pages and notifications; at least 16
                        characters; without it a random key serves until the service stops),
                      public_url (the address payers' browsers reach the service at);
                      connections: workers (16), request_seconds (10), idle_seconds (5),
                      max_head_bytes (16384), max_header_count (64), max_connections (512),
                      max_connections_per_address (64), trusted_proxy (an address whose
                      X-Real-IP header names the client, e.g. 127.0.0.1 behind nginx);
                      per rate_window_seconds (600): code_requests_per_number (5),
                      wrong_codes_per_number (10), code_requests_per_address (5),
                      code_requests_overall (300), login_attempts_per_address (20),
                      login_attempts_overall (1200); 0 turns a limit off; past an overall
                      limit each address keeps only its first code and three logins;
                      uploaded invoices are read in worker processes of this program:
                      extract_workers (0: one per core, at least 2), extract_queue (8),
                      extract_seconds (10, per file), extract_memory_mb (1024, per worker)
  --host ADDRESS    address to listen on (default 127.0.0.1, this machine only)
  --port N          port to listen on (default 8723; 0 picks a free port)
  --database FILE   SQLite file (default: $QUILLET_DATA_DIR/quillet-service.db,
                    else ~/.local/share/quillet/quillet-service.db), or a postgresql://USER:PASSWORD@HOST:PORT/NAME
                    URL that several instances share (they must share files_folder too)
  --local-payments  turns the local payment gateway on (as local_payments = on)
  --help            this text

"register" reads invoice files (OFD or PDF) and records each file's invoice in the registry of
issued invoices that checks are answered from, one line per file; registering an invoice again
updates it (keeping its marks). It writes the database the service uses and may run while the
service runs. With --void or --red each registered invoice is also marked as below.

"backup" copies the SQLite database, while the service runs, into NEW-FILE (which must not exist).

"migrate" copies the SQLite database (--from FILE, else the one the settings name) into an empty
PostgreSQL database: every table with its ids, then compares the two table by table and keeps the
copy only when they agree. Stop the service first; afterwards point "database" at the URL.

"mark" sets the marks of a registered invoice (CODE and NUMBER, or the NUMBER alone of a fully
digital invoice): --void marks it voided (作废), --red reversed by a red invoice (红冲), --clear
removes both. The marks go to the registry, so later checks that agree carry them, and to every
record of a check that agreed with the invoice (a check that did not agree is not shown them).

No SMS gateway is attached: each login code is written to the log (standard error) as
"SMS code for <number>: <code>". No payment provider is attached either, so recharge is refused
("在线支付未开通") unless the local payment gateway is turned on: then an order's payment page (the
address in its QR code) is served by the service, and its "确认支付" button pays the order without
any money changing hands. It is meant for a demonstration on one machine: the service refuses to
start with it on an address other than loopback or behind trusted_proxy.
One log line is written per request. The bound address is printed
on standard output as "listening on http://HOST:PORT". Stop the service with Ctrl+C or SIGTERM.
)";

int Fail(const std::string& message) {
  quillet::LogLine("server", message);
  return 2;
}

std::string ThisProgram() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// "extract-worker --memory BYTES --read-ms MS": started by the service itself, never by hand. It speaks
// on its standard input and output; anything a library prints goes to standard error instead.
int RunWorker(int argc, char** argv) {
  if (argc != 6 || std::string(argv[2]) != "--memory" || std::string(argv[4]) != "--read-ms")
    return Fail("extract-worker is started by the service only");
  const size_t memory = std::strtoull(argv[3], nullptr, 10);
  const int readMs = std::atoi(argv[5]);
  const int channel = dup(STDIN_FILENO);
  if (channel < 0) return 1;
  dup2(STDERR_FILENO, STDOUT_FILENO);
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devNull >= 0) dup2(devNull, STDIN_FILENO);
  return quillet::server::RunExtractionWorker(channel, channel, memory, readMs);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillet::server;
  if (argc > 1 && std::string(argv[1]) == "extract-worker") return RunWorker(argc, argv);
  std::string configPath;
  std::vector<std::pair<std::string, std::string>> overrides;
  const bool registering = argc > 1 && std::string(argv[1]) == "register";
  const bool marking = argc > 1 && std::string(argv[1]) == "mark";
  const bool backingUp = argc > 1 && std::string(argv[1]) == "backup";
  const bool migrating = argc > 1 && std::string(argv[1]) == "migrate";
  std::string migrateFrom, migrateTo;
  std::vector<std::string> files;  // of register; of mark, the code and number
  InvoiceMarkChange marks;
  for (int i = registering || marking || backingUp || migrating ? 2 : 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((registering || marking || backingUp) && arg.rfind("--", 0) != 0) {
      files.push_back(arg);
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if ((registering || marking) && (arg == "--void" || arg == "--red")) {
      (arg == "--void" ? marks.voided : marks.reversed) = true;
      continue;
    }
    if (marking && arg == "--clear") {
      marks.clear = true;
      continue;
    }
    if (migrating && (arg == "--from" || arg == "--to")) {
      if (i + 1 >= argc) return Fail(arg + " needs a value (see --help)");
      (arg == "--from" ? migrateFrom : migrateTo) = argv[++i];
      continue;
    }
    if (arg == "--local-payments") {
      overrides.emplace_back("local_payments", "on");
      continue;
    }
    if (arg != "--config" && arg != "--host" && arg != "--port" && arg != "--database") {
      return Fail("unknown argument \"" + arg + "\" (see --help)");
    }
    if (i + 1 >= argc) return Fail(arg + " needs a value (see --help)");
    std::string value = argv[++i];
    if (arg == "--config")
      configPath = value;
    else
      overrides.emplace_back(arg.substr(2), value);
  }

  ServerSettings settings;
  std::string error;
  bool explicitConfig = !configPath.empty();
  if (!explicitConfig) configPath = DefaultSettingsPath();
  if (!configPath.empty() && quillet::FileExists(configPath)) {
    auto text = quillet::ReadFileBytes(configPath, 1 << 20);
    if (!text) return Fail("cannot read " + configPath);
    if (!ApplyIni(*text, &settings, &error)) return Fail(configPath + ": " + error);
  } else if (explicitConfig) {
    return Fail("settings file " + configPath + " does not exist");
  }
  for (const auto& [key, value] : overrides) {
    if (!ApplySetting(key, value, &settings, &error)) return Fail(error);
  }
  settings.extractProgram = ThisProgram();
  if (settings.extractProgram.empty()) return Fail("cannot find this program's own file in /proc/self/exe");

  if (registering) {
    if (files.empty()) return Fail("register needs at least one invoice file (see --help)");
    return RegisterInvoiceFiles(settings, files, stdout, marks);
  }
  if (backingUp) {
    if (files.size() != 1) return Fail("backup needs the new file's name (see --help)");
    const std::string database = settings.database.empty() ? DefaultDatabasePath() : settings.database;
    if (!quillet::server::sql::BackupSqlite(database, files[0], &error)) return Fail(error);
    std::printf("%s: backed up to %s\n", database.c_str(), files[0].c_str());
    return 0;
  }
  if (migrating) {
    if (migrateTo.empty()) return Fail("migrate needs --to postgresql://... (see --help)");
    if (migrateFrom.empty())
      migrateFrom = settings.database.empty() || sql::IsPostgresUrl(settings.database) ? DefaultDatabasePath()
                                                                                       : settings.database;
    if (!MigrateStore(migrateFrom, migrateTo, stdout, &error)) return Fail("migrate: " + error);
    return 0;
  }
  if (marking) {
    if (!marks.any()) return Fail("mark needs --void, --red or --clear (see --help)");
    if (marks.clear && (marks.voided || marks.reversed)) return Fail("mark --clear takes no other mark");
    if (files.empty() || files.size() > 2) return Fail("mark needs CODE NUMBER, or NUMBER alone (see --help)");
    const bool numberOnly = files.size() == 1;
    return MarkInvoice(settings, numberOnly ? "" : files[0], files.back(), marks, stdout);
  }

  // Signals are taken by one waiting thread, so stopping never runs inside a signal handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Before the service is made, so that the refusal is its only line.
  if (std::string refusal = LocalPaymentsRefusal(settings); !refusal.empty()) return Fail(refusal);
  ServiceServer server(settings);
  if (!server.Bind(&error)) return Fail(error);
  std::printf("listening on %s\n", server.baseUrl().c_str());
  std::fflush(stdout);

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.Stop();
  });
  bool ok = server.Run();
  if (waiter.joinable()) {
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  }
  return ok ? 0 : 1;
}

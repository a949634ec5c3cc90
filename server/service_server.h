#pragma once
// quillet-service: the companion web service, an HTTP server with its own SQLite store. Connections and
// request reading belong to RequestGate; the routes are cpp-httplib handlers.
#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "server/check_records.h"
#include "server/payment_gateway.h"
#include "server/request_gate.h"
#include "server/server_context.h"
#include "server/server_settings.h"
#include "server/server_store.h"
#include "server/sms_sender.h"
#include "server/sqlite_registry.h"

namespace quillet::server {

// Where the service keeps uploaded invoice files under these settings.
std::string StoredFilesFolderOf(const ServerSettings& settings);

class ServiceServer {
 public:
  // sms: null for the log sender. log: null for standard error. clock: null for the system clock.
  // payments: null for the local gateway when the settings turn it on (signing with their payment secret),
  // else none: recharge is then refused.
  explicit ServiceServer(ServerSettings settings, std::unique_ptr<SmsSender> sms = nullptr, LogSink log = nullptr,
                         Clock clock = nullptr, std::unique_ptr<PaymentGateway> payments = nullptr);
  ~ServiceServer();
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;

  // Opens the store and binds the address; afterwards port() is the bound port and connections queue.
  // Refuses settings that would serve the local payment gateway beyond this machine.
  bool Bind(std::string* error);
  // Serves until Stop(); call after Bind.
  bool Run();
  // Bind, then serve on a thread of its own.
  bool Start(std::string* error = nullptr);
  // Stops serving (safe from any thread) and joins the serving thread.
  void Stop();

  int port() const { return port_; }
  std::string baseUrl() const;

 private:
  void Install();
  void LogRequest(const httplib::Request& req, const httplib::Response& res);
  void LogRefusal(const std::string& address, int status, const std::string& reason);

  ServerSettings settings_;
  LogSink log_;
  std::unique_ptr<SmsSender> sms_;
  std::unique_ptr<PaymentGateway> payments_;
  ServerStore store_;
  StoredFiles files_;
  AttemptLimits attempts_;
  SqliteInvoiceRegistry registry_;
  CheckRecords checks_;
  RecordStore records_;
  ExtractionPool extraction_;
  ServerContext ctx_;
  RoutedServer http_;
  std::unique_ptr<RequestGate> gate_;
  std::thread thread_;
  std::atomic<bool> ended_{false};
  int port_ = -1;
};

}  // namespace quillet::server

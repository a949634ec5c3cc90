#include "server/service_server.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "common/log.h"
#include "server/json_reply.h"
#include "server/routes.h"
#include "server/secrets.h"
#include "server/storage_errors.h"

namespace quillet::server {
namespace {

// Each line is written whole (common/log.h), so lines of several request threads never mix.
LogSink StderrLog() {
  return [](const std::string& line) { LogLine("server", line); };
}

int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string TimeText(int64_t now) {
  std::time_t t = std::time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Paths come from the network: keep the log line one printable line.
std::string Printable(const std::string& s, size_t max = 200) {
  std::string out;
  for (unsigned char c : s.substr(0, max)) out.push_back(c < 0x20 || c == 0x7F ? '?' : char(c));
  if (s.size() > max) out += "...";
  return out;
}

// Only when the settings ask for it (Bind refuses it where other machines could pay with it). Without a
// configured secret, pages and notifications are signed with a key of this run only.
std::unique_ptr<PaymentGateway> LocalGateway(const ServerSettings& settings, const LogSink& log) {
  if (!settings.localPayments) return nullptr;
  std::string secret = settings.paymentSecret;
  if (secret.empty()) {
    secret = NewToken().value_or("");
    log("payment_secret not set: payment pages are signed with a random key until the service stops");
  }
  return std::make_unique<LocalPaymentGateway>(secret);
}

// What a client is told when its request is refused before any route sees it.
std::string RefusalMessage(int status) {
  switch (status) {
    case 408:
      return "请求超时";
    case 413:
      return "请求内容过大";
    case 414:
      return "请求地址过长";
    case 431:
      return "请求头过大";
    case 503:
      return "服务繁忙，请稍后再试";
    default:
      return "请求格式不正确";
  }
}

}  // namespace

std::string StoredFilesFolderOf(const ServerSettings& settings) {
  if (!settings.filesFolder.empty()) return settings.filesFolder;
  const bool file = !settings.database.empty() && !sql::IsPostgresUrl(settings.database);
  return StoredFilesFolderFor(file ? settings.database : DefaultDatabasePath());
}

ServiceServer::ServiceServer(ServerSettings settings, std::unique_ptr<SmsSender> sms, LogSink log, Clock clock,
                             std::unique_ptr<PaymentGateway> payments)
    : settings_(std::move(settings)),
      log_(log ? std::move(log) : StderrLog()),
      sms_(sms ? std::move(sms) : std::make_unique<LogSmsSender>(log_)),
      payments_(payments ? std::move(payments) : LocalGateway(settings_, log_)),
      files_(StoredFilesFolderOf(settings_)),
      attempts_(settings_),
      extraction_(ExtractionLimitsOf(settings_), log_),
      ctx_{settings_,  store_,          *sms_,   clock ? std::move(clock) : Clock(SystemNow),
           log_,       payments_.get(), "",      files_,
           &attempts_, registry_,       checks_, records_,
           extraction_} {
  if (settings_.database.empty()) settings_.database = DefaultDatabasePath();
  Install();
  GateSettings gate;
  gate.host = settings_.host;
  gate.port = settings_.port;
  gate.workers = settings_.workers;
  gate.requestMs = settings_.requestSeconds * 1000;
  gate.idleMs = settings_.idleSeconds * 1000;
  // httplib names these in its Keep-Alive header; the gate enforces them.
  http_.set_keep_alive_timeout(settings_.idleSeconds);
  http_.set_keep_alive_max_count(gate.requestsPerConnection);
  gate.maxConnections = settings_.maxConnections;
  gate.maxConnectionsPerAddress = settings_.maxConnectionsPerAddress;
  gate.trustedProxy = settings_.trustedProxy;
  gate.limits.maxHeadBytes = settings_.maxHeadBytes;
  gate.limits.maxHeaderCount = settings_.maxHeaderCount;
  gate.limits.maxBodyBytes = settings_.maxBodyBytes;
  gate_ = std::make_unique<RequestGate>(
      gate, http_, [](httplib::Response& res) { ReplyServerError(res, res.status, RefusalMessage(res.status)); },
      [this](const std::string& address, int status, const std::string& reason) {
        LogRefusal(address, status, reason);
      });
}

ServiceServer::~ServiceServer() { Stop(); }

void ServiceServer::Install() {
  http_.set_payload_max_length(settings_.maxBodyBytes);
  http_.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    ClearStorageErrors();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http_.set_logger([this](const httplib::Request& req, const httplib::Response& res) { LogRequest(req, res); });
  // Requests no route answered, and requests refused before routing (too large, unreadable).
  http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    switch (res.status) {
      case 404:
        ReplyServerError(res, 404, "接口不存在");
        break;
      case 413:
        ReplyServerError(res, 413, "请求内容过大");
        break;
      case 500:
        ReplyServerError(res, 500, "服务器内部错误");
        break;
      default:
        ReplyServerError(res, res.status, "请求格式不正确");
        break;
    }
  });
  http_.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    log_("error in " + Printable(req.path) + ": " + Printable(what));
    ReplyServerError(res, 500, "服务器内部错误");
  });
  RegisterSessionRoutes(http_, ctx_);
  RegisterRechargeRoutes(http_, ctx_);
  RegisterPaymentRoutes(http_, ctx_);
  RegisterStoredFileRoutes(http_, ctx_);
  RegisterVerificationRoutes(http_, ctx_);
  RegisterUploadRoutes(http_, ctx_);
  RegisterRecordRoutes(http_, ctx_);
}

void ServiceServer::LogRefusal(const std::string& address, int status, const std::string& reason) {
  log_(TimeText(ctx_.now()) + " " + address + " - refused " + std::to_string(status) + " (" + reason + ")");
}

void ServiceServer::LogRequest(const httplib::Request& req, const httplib::Response& res) {
  const std::string storage = StorageErrorsSeen();
  log_(TimeText(ctx_.now()) + " " + req.remote_addr + " " + req.method + " " + Printable(req.path) + " " +
       std::to_string(res.status) + " " + std::to_string(res.body.size()) +
       (storage.empty() ? "" : " storage failed: " + Printable(storage, 1000)));
}

bool ServiceServer::Bind(std::string* error) {
  if (std::string refusal = LocalPaymentsRefusal(settings_); !refusal.empty()) {
    if (error) *error = refusal;
    return false;
  }
  // One pool for every store; a wrong URL, a refused login or an unreachable server stops here.
  std::shared_ptr<sql::Database> db = sql::Database::Open(settings_.database, error, settings_.databaseConnections);
  if (!db) return false;
  store_.Open(db);
  registry_.Open(db);
  checks_.Open(db);
  records_.Open(db);
  // Instances sharing PostgreSQL count login codes and attempts together; one instance on its own SQLite
  // file counts in memory.
  if (db->dialect() == sql::Dialect::Postgres) attempts_.ShareThrough(store_);
  // Instances sharing PostgreSQL share the folder: only files too old to be another's upload in progress.
  const int64_t leftoverAge = db->dialect() == sql::Dialect::Postgres ? 3600 : 0;
  if (int removed = files_.RemoveLeftovers(leftoverAge))
    log_("removed " + std::to_string(removed) + " scratch files left by an earlier run in " + files_.folder());
  if (!gate_->Bind(error)) return false;
  port_ = gate_->port();
  ctx_.publicUrl = settings_.publicUrl.empty() ? baseUrl() : settings_.publicUrl;
  return true;
}

bool ServiceServer::Run() { return port_ >= 0 && gate_->Run(); }

bool ServiceServer::Start(std::string* error) {
  if (!Bind(error)) return false;
  ended_ = false;
  thread_ = std::thread([this] {
    Run();
    ended_ = true;
  });
  while (!gate_->running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void ServiceServer::Stop() {
  gate_->Stop();
  if (thread_.joinable()) thread_.join();
}

std::string ServiceServer::baseUrl() const {
  std::string host = settings_.host.find(':') != std::string::npos ? "[" + settings_.host + "]" : settings_.host;
  return "http://" + host + ":" + std::to_string(port_);
}

}  // namespace quillet::server

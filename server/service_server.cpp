#include "server/service_server.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "server/json_reply.h"
#include "server/routes.h"
#include "server/secrets.h"

namespace quillet::server {
namespace {

LogSink StderrLog() {
  auto mutex = std::make_shared<std::mutex>();
  return [mutex](const std::string& line) {
    std::lock_guard<std::mutex> lock(*mutex);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  };
}

int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string TimeText(int64_t now) {
  std::time_t t = std::time_t(now);
  std::tm tm {};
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

// Without a configured secret, pages and notifications are signed with a key of this run only.
std::unique_ptr<PaymentGateway> LocalGateway(const ServerSettings& settings, const LogSink& log) {
  std::string secret = settings.paymentSecret;
  if (secret.empty()) {
    secret = NewToken().value_or("");
    log("payment_secret not set: payment pages are signed with a random key until the service stops");
  }
  return std::make_unique<LocalPaymentGateway>(secret);
}

}  // namespace

ServiceServer::ServiceServer(ServerSettings settings, std::unique_ptr<SmsSender> sms, LogSink log, Clock clock,
                             std::unique_ptr<PaymentGateway> payments)
    : settings_(std::move(settings)),
      log_(log ? std::move(log) : StderrLog()),
      sms_(sms ? std::move(sms) : std::make_unique<LogSmsSender>(log_)),
      payments_(payments ? std::move(payments) : LocalGateway(settings_, log_)),
      files_(StoredFilesFolderFor(settings_.database.empty() ? DefaultDatabasePath() : settings_.database)),
      ctx_{settings_, store_, *sms_, clock ? std::move(clock) : Clock(SystemNow), log_, *payments_, "", files_} {
  if (settings_.database.empty()) settings_.database = DefaultDatabasePath();
  Install();
}

ServiceServer::~ServiceServer() { Stop(); }

void ServiceServer::Install() {
  http_.set_payload_max_length(settings_.maxBodyBytes);
  http_.set_logger([this](const httplib::Request& req, const httplib::Response& res) { LogRequest(req, res); });
  // Requests no route answered, and requests refused before routing (too large, unreadable).
  http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    switch (res.status) {
      case 404: ReplyServerError(res, 404, "接口不存在"); break;
      case 413: ReplyServerError(res, 413, "请求内容过大"); break;
      case 500: ReplyServerError(res, 500, "服务器内部错误"); break;
      default: ReplyServerError(res, res.status, "请求格式不正确"); break;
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
}

void ServiceServer::LogRequest(const httplib::Request& req, const httplib::Response& res) {
  log_(TimeText(ctx_.now()) + " " + req.remote_addr + " " + req.method + " " + Printable(req.path) + " " +
       std::to_string(res.status) + " " + std::to_string(res.body.size()));
}

bool ServiceServer::Bind(std::string* error) {
  if (!store_.Open(settings_.database, error)) return false;
  if (settings_.port == 0) {
    port_ = http_.bind_to_any_port(settings_.host);
  } else {
    port_ = http_.bind_to_port(settings_.host, settings_.port) ? settings_.port : -1;
  }
  if (port_ < 0 && error) *error = "cannot listen on " + settings_.host + ":" + std::to_string(settings_.port);
  ctx_.publicUrl = settings_.publicUrl.empty() ? baseUrl() : settings_.publicUrl;
  return port_ >= 0;
}

bool ServiceServer::Run() { return port_ >= 0 && http_.listen_after_bind(); }

bool ServiceServer::Start(std::string* error) {
  if (!Bind(error)) return false;
  ended_ = false;
  thread_ = std::thread([this] {
    Run();
    ended_ = true;
  });
  // httplib's stop() only acts on a server whose loop has begun; wait for it so Stop() never misses.
  while (!http_.is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void ServiceServer::Stop() {
  http_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string ServiceServer::baseUrl() const {
  std::string host = settings_.host.find(':') != std::string::npos ? "[" + settings_.host + "]" : settings_.host;
  return "http://" + host + ":" + std::to_string(port_);
}

}  // namespace quillet::server

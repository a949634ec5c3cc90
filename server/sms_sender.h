#pragma once
// Delivery of SMS login codes. The service ships without an SMS gateway: the default sender writes the
// code to the service's log, which is how a user running the service on one machine reads it.
#include <functional>
#include <string>

namespace quillet::server {

using LogSink = std::function<void(const std::string& line)>;

class SmsSender {
 public:
  virtual ~SmsSender() = default;
  // True when the code is on its way.
  virtual bool Send(const std::string& number, const std::string& code) = 0;
};

class LogSmsSender : public SmsSender {
 public:
  explicit LogSmsSender(LogSink log) : log_(std::move(log)) {}
  bool Send(const std::string& number, const std::string& code) override;

 private:
  LogSink log_;
};

}  // namespace quillet::server

#pragma once
// The companion service running in-process on an ephemeral loopback port, with the SMS codes it sends
// kept for the test to read.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/service_server.h"
#include "service/answer.h"
#include "service/service_addresses.h"
#include "service/service_client.h"

namespace quillet::test {

class CapturedSms : public server::SmsSender {
 public:
  bool Send(const std::string& number, const std::string& code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    codes_[number] = code;
    return true;
  }
  std::string CodeFor(const std::string& number) {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_[number];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> codes_;
};

class LiveService {
 public:
  explicit LiveService(const std::string& folder);
  ~LiveService() { server_.Stop(); }
  const ServiceAddresses& addresses() const { return addresses_; }
  // Asks for a code, logs in with it and returns the parsed login answer.
  Answer Login(const std::string& number);

 private:
  CapturedSms* sms_;
  server::ServiceServer server_;
  ServiceAddresses addresses_;
};

}  // namespace quillet::test

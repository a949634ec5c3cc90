#include "live_service.h"

#include <stdexcept>

#include "common/codecs.h"
#include "service/session.h"

namespace quillet::test {
namespace {
server::ServerSettings Settings(const std::string& folder) {
  server::ServerSettings s;
  s.port = 0;
  s.database = folder + "/service.db";
  // Clients under test log in often; the attempt limits have tests of their own.
  s.codeRequestsPerAddress = s.codeRequestsOverall = 0;
  s.loginAttemptsPerAddress = s.loginAttemptsOverall = 0;
  return s;
}
}  // namespace

LiveService::LiveService(const std::string& folder)
    : sms_(new CapturedSms),
      server_(Settings(folder), std::unique_ptr<server::SmsSender>(sms_), [](const std::string&) {}) {
  std::string error;
  if (!server_.Start(&error)) throw std::runtime_error(error);
  addresses_ = ServiceAddresses::FromBase(server_.baseUrl());
}

Answer LiveService::Login(const std::string& number) {
  ServiceClient client;
  std::string body;
  client.PostForm(addresses_.phcode, "ph=" + UrlEncode(number), &body, kSessionPostTimeoutMs);
  body.clear();
  client.PostForm(addresses_.phlogin, "ph=" + UrlEncode(number) + "&smscode=" + UrlEncode(sms_->CodeFor(number)),
                  &body, kSessionPostTimeoutMs);
  return Answer::FromUtf8(body);
}

}  // namespace quillet::test

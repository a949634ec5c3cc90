#include "loopback_service.h"

#include "support/test_env.h"

namespace quillet::test {

bool Reply::success() const {
  return json.IsObject() && json.HasMember("success") && json["success"].IsBool() && json["success"].GetBool();
}

int Reply::code() const {
  return json.IsObject() && json.HasMember("code") && json["code"].IsInt() ? json["code"].GetInt() : 0;
}

std::string Reply::message() const {
  return json.IsObject() && json.HasMember("message") && json["message"].IsString() ? json["message"].GetString() : "";
}

std::string Reply::result(const char* name) const {
  if (!json.IsObject() || !json.HasMember("result") || !json["result"].IsObject()) return "";
  const auto& r = json["result"];
  return r.HasMember(name) && r[name].IsString() ? r[name].GetString() : "";
}

void LoopbackServiceTest::TearDown() {
  if (server_) server_->Stop();
}

void LoopbackServiceTest::StartService(server::ServerSettings settings, std::unique_ptr<server::SmsSender> sms,
                                       bool ownClock) {
  if (server_) server_->Stop();
  client_.reset();
  settings.port = 0;
  if (settings.extractProgram.empty()) settings.extractProgram = ServiceProgram();
  server::Clock clock = nullptr;
  if (ownClock) clock = [this] { return now_.load(); };
  server_ = std::make_unique<server::ServiceServer>(
      settings, std::move(sms),
      [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.push_back(line);
      },
      clock);
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;
  client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
}

Reply LoopbackServiceTest::Finish(const httplib::Result& r) const {
  Reply reply;
  if (!r) return reply;
  reply.status = r->status;
  reply.body = r->body;
  reply.json.Parse(reply.body.c_str());
  return reply;
}

Reply LoopbackServiceTest::PostForm(const std::string& path, const std::string& body, const char* type) {
  return Finish(client_->Post(path.c_str(), body, type));
}

Reply LoopbackServiceTest::Get(const std::string& path, const std::string& token) {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("X-Access-Token", token);
  return Finish(client_->Get(path.c_str(), headers));
}

std::string LoopbackServiceTest::LoggedCode(const std::string& number) {
  std::lock_guard<std::mutex> lock(logMutex_);
  const std::string prefix = "SMS code for " + number + ": ";
  for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
    if (it->rfind(prefix, 0) == 0) return it->substr(prefix.size());
  }
  return "";
}

std::string LoopbackServiceTest::Login(const std::string& number) {
  PostForm("/sys/phcode", "ph=" + number);
  Reply r = PostForm("/sys/phlogin", "ph=" + number + "&smscode=" + LoggedCode(number));
  EXPECT_TRUE(r.success()) << r.body;
  return r.success() ? r.result()["token"].GetString() : "";
}

std::vector<std::string> LoopbackServiceTest::Log() {
  std::lock_guard<std::mutex> lock(logMutex_);
  return log_;
}

}  // namespace quillet::test

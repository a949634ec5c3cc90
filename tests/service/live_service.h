#pragma once
// The companion service running in-process on an ephemeral loopback port. Its log is kept for the test:
// SMS codes are read from it as the service's development sender writes them.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/service_server.h"
#include "service/answer.h"
#include "service/service_addresses.h"
#include "service/service_client.h"

namespace quillet::test {

class LiveService {
 public:
  // adjust: changes to the service's settings (packages, public address) before it starts.
  explicit LiveService(const std::string& folder, const std::function<void(server::ServerSettings&)>& adjust = nullptr);
  ~LiveService() { server_.Stop(); }
  const ServiceAddresses& addresses() const { return addresses_; }
  std::string baseUrl() const { return server_.baseUrl(); }
  // Asks for a code, logs in with it and returns the parsed login answer.
  Answer Login(const std::string& number);
  // The last code the service's log shows for the number ("SMS code for <number>: <code>"), or "".
  std::string CodeFromLog(const std::string& number) const;
  // How many codes the service's log shows sent to the number.
  int CodesSentTo(const std::string& number) const;
  // How many requests the service's log shows for the method and path ("POST", "/sys/refreshtoken"). The
  // service logs a request after its answer has gone, so a client may hold the answer before the line is
  // written: this waits (10 s at most) until at least `atLeast` lines are there, then counts.
  int RequestsTo(const std::string& method, const std::string& path, int atLeast = 0) const;
  // Lets every token of that kind (1 access, 2 refresh) expire, as the service's clock would.
  void ExpireTokens(int kind) const;
  // Opens an order's payment page as a browser would and presses its "确认支付" button. The HTTP
  // status of the confirmation, or nullopt when the page had no such form.
  std::optional<int> PayThroughPage(const std::string& pageUrl) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::vector<std::string> log_;
  server::ServiceServer server_;
  ServiceAddresses addresses_;
  std::string database_;
};

}  // namespace quillet::test

// Alone in its program: whether libcurl is in the process says what this test did, not what others did.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "service/service_client.h"
#include "test_servers.h"

namespace quillet {
namespace {

bool CurlInProcess() { return dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// A viewer opened on a file never waits for libcurl and its TLS, Kerberos and LDAP libraries: they come
// with the first request.
TEST(ServiceLoad, LibcurlComesWithTheFirstRequest) {
  EXPECT_FALSE(CurlInProcess()) << "loaded at program start";
  ServiceClient client;
  EXPECT_FALSE(CurlInProcess()) << "loaded by making a client";
  test::RouteServer server;
  server.http().Get("/ping",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  server.Start();
  std::string body;
  EXPECT_EQ(client.GetWithToken(server.Url("/ping"), "", &body), Transfer::kOk);
  EXPECT_EQ(body, "{}");
  EXPECT_TRUE(CurlInProcess());
}

}  // namespace
}  // namespace quillet

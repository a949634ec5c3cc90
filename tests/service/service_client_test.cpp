// ServiceClient against peers on loopback: the test's own routes, a byte-recording socket server, a
// silent server, an unreachable port.
#include "service/service_client.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/codecs.h"
#include "common/files.h"
#include "service/service_addresses.h"
#include "support/test_env.h"
#include "test_servers.h"

namespace quillet {
namespace {

using test::RawServer;
using test::RouteServer;

// Flattens the parts of a request that the tests check into one line. The path comes without its
// query, and an absent token header reads as empty, so a form post gives "POST /echo token=
// body=ph=1". Tests compare this text whole, so changing the format here means changing their
// expected strings.
std::string Echo(const httplib::Request& req) {
  return req.method + " " + req.path + " token=" + req.get_header_value("X-Access-Token") + " body=" + req.body;
}

class ClientRoutes : public ::testing::Test {
 protected:
  // Registers the shared routes first and starts the server last. gtest builds a new fixture for
  // each test, so a route, server or client never carries state over from an earlier test.
  void SetUp() override {
    auto& h = server_.http();
    h.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content(R"({"success":false,"message":"boom","code":500})", "application/json");
    });
    h.Post("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content(R"({"success":false,"message":"boom"})", "application/json");
    });
    h.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    h.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
      // Sends "0,1,2,...,199," in 200 small pieces, 690 bytes in all, with no total length
      // announced. done() ends the body; without it the server would ask the provider for more.
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        for (int i = 0; i < 200; ++i) {
          std::string piece = std::to_string(i) + ",";
          sink.write(piece.data(), piece.size());
        }
        sink.done();
        return true;
      });
    });
    h.Get("/zeros", [](const httplib::Request&, httplib::Response& res) {
      // The explicit length 6 keeps the zero bytes. Built from the literal alone, the string would
      // end at the first zero and hold just "a".
      res.set_content(std::string("a\0b\0\0c", 6), "application/octet-stream");
    });
    h.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      // Here the 5000 bytes are announced by a Content-Length, while /bigchunked sends as many
      // with no length. A size cap therefore has to work both when the total is known up front and
      // when it shows only as data arrives.
      res.set_content(std::string(5000, 'x'), "application/octet-stream");
    });
    h.Get("/bigchunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        std::string piece(500, 'y');
        for (int i = 0; i < 10; ++i) sink.write(piece.data(), piece.size());
        sink.done();
        return true;
      });
    });
    // The transfer itself succeeds and has a body, so only the 404 status tells a download that
    // this is not the file.
    h.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>not here</html>", "text/html");
    });
    h.Post("/echo",
           [](const httplib::Request& req, httplib::Response& res) { res.set_content(Echo(req), "text/plain"); });
    h.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      std::string params;
      // The parameters are already decoded here, and they come sorted by name rather than in the
      // order sent. The brackets show where each value ends, so a value that broke out of its
      // place would appear as an extra pair.
      for (const auto& [k, v] : req.params) params += "[" + k + "=" + v + "]";
      res.set_content(Echo(req) + " params=" + params, "text/plain");
    });
    // Every kind of redirect points at /echo of the same server.
    for (const char* path : {"/moved-post", "/moved-get", "/moved-form"}) {
      auto to = [](const httplib::Request&, httplib::Response& res) {
        // A 307 asks the client to repeat the same method and body at the new place. The answer
        // also has a body of its own, so a test can tell a client that followed (echo text) from
        // one that did not ("redirected").
        res.set_redirect("/echo", 307);
        res.set_content("redirected", "text/plain");
      };
      h.Post(path, to);
      h.Get(path, to);
    }
    h.Post("/moved-302", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 302); });
    // Each redirect leads back to this route, so the chain ends only when the client gives up.
    h.Post("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 307); });
    server_.Start();
  }

  std::string Url(const std::string& path) const { return server_.Url(path); }

  RouteServer server_;
  ServiceClient client_;
};

// Transfer describes the transport, not the HTTP status: a complete 500 answer is kOk, and its
// JSON body reaches the caller, who reads the service's message from it. GET and POST must agree
// on this.
TEST_F(ClientRoutes, ErrorStatusStillReturnsTheWholeBody) {
  std::string body;
  EXPECT_EQ(client_.GetWithToken(Url("/fail"), "t", &body), Transfer::kOk);
  EXPECT_EQ(body, R"({"success":false,"message":"boom","code":500})");
  body.clear();
  EXPECT_EQ(client_.PostJson(Url("/fail"), "t", "{}", &body, 30000), Transfer::kOk);
  EXPECT_EQ(body, R"({"success":false,"message":"boom"})");
}

TEST_F(ClientRoutes, BodiesArriveCompleteInOrderAndAreOnlyAppended) {
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += std::to_string(i) + ",";
  // The text already in the buffer must survive, since the client appends to the caller's string
  // and does not clear it. That is why tests that reuse a buffer clear it between requests.
  std::string body = "kept:";
  EXPECT_EQ(client_.GetWithToken(Url("/chunked"), "t", &body), Transfer::kOk);
  EXPECT_EQ(body, "kept:" + expected);

  body.clear();
  EXPECT_EQ(client_.GetWithToken(Url("/empty"), "t", &body), Transfer::kOk);
  EXPECT_EQ(body, "");

  // No clear is needed before this request, because the empty answer above left the buffer empty.
  EXPECT_EQ(client_.GetWithToken(Url("/zeros"), "t", &body), Transfer::kOk);
  EXPECT_EQ(body, std::string("a\0b\0\0c", 6));
}

TEST_F(ClientRoutes, JsonPostFollowsSameOriginRedirectsWithItsBody) {
  std::string body;
  // The echo shows the token header and the JSON at the final address, so both must be sent again
  // with the repeated request, and the body of the redirect itself must not end up in the buffer.
  EXPECT_EQ(client_.PostJson(Url("/moved-post"), "tok", R"({"a":1})", &body, 30000), Transfer::kOk);
  EXPECT_EQ(body, R"(POST /echo token=tok body={"a":1})");
  body.clear();
  // A 302 keeps the post and its body too, rather than turning into a body-less request.
  EXPECT_EQ(client_.PostJson(Url("/moved-302"), "tok", R"({"b":2})", &body, 30000), Transfer::kOk);
  EXPECT_EQ(body, R"(POST /echo token=tok body={"b":2})");
}

TEST_F(ClientRoutes, RedirectLoopEndsWithTheLastRedirectAnswer) {
  std::string body;
  // Giving up on the loop is not a transport error: the last 307 is handed over as an ordinary
  // answer. No echoed request may appear in the body.
  EXPECT_EQ(client_.PostJson(Url("/loop"), "tok", "{}", &body, 30000), Transfer::kOk);
  EXPECT_EQ(body.find("POST"), std::string::npos);
}

TEST_F(ClientRoutes, JsonPostIsNotFollowedToAnotherOrigin) {
  // A second server listens on its own port, which is enough to make it another origin even on the
  // same host.
  RouteServer other;
  // Handlers run on the server's threads while the test reads the count, hence the atomic.
  std::atomic<int> hits{0};
  other.http().Post("/steal", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("stolen", "text/plain");
  });
  other.Start();
  server_.http().Post("/away", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(other.Url("/steal"), 307);
    res.set_content("redirect answer", "text/plain");
  });
  std::string body;
  EXPECT_EQ(client_.PostJson(Url("/away"), "secret", "{}", &body, 30000), Transfer::kOk);
  EXPECT_EQ(body, "redirect answer");
  // The count matters as much as the body: it shows that the token never reached the other server,
  // not merely that its answer was dropped.
  EXPECT_EQ(hits.load(), 0);
}

// Unlike the JSON post, these two kinds of request do not follow a redirect, even within the same
// origin. The caller gets the 307 answer's own body with kOk.
TEST_F(ClientRoutes, GetAndFormPostReturnTheRedirectAnswerItself) {
  std::string body;
  EXPECT_EQ(client_.GetWithToken(Url("/moved-get"), "t", &body), Transfer::kOk);
  EXPECT_EQ(body, "redirected");
  body.clear();
  EXPECT_EQ(client_.PostForm(Url("/moved-form"), "ph=1", &body, 20000), Transfer::kOk);
  EXPECT_EQ(body, "redirected");
}

TEST_F(ClientRoutes, OutsideValuesStayValuesInQueriesAndForms) {
  std::string body;
  // Left unescaped, the "&" would add an admin parameter and the "#" would cut the URL off. The
  // server must see exactly two parameters, with Je listed first because upper case sorts before
  // lower case.
  std::string url = WithQuery(Url("/echo"), {{"uuid", "7&admin=1"}, {"Je", "298 #x"}});
  EXPECT_EQ(client_.GetWithToken(url, "t", &body), Transfer::kOk);
  EXPECT_NE(body.find("params=[Je=298 #x][uuid=7&admin=1]"), std::string::npos) << body;

  body.clear();
  // A form body is sent as the caller built it, so each value is escaped before joining. The echo
  // shows the raw body: "&" as %26, "=" as %3D and the space as "+", leaving one ph and one
  // smscode.
  std::string form = "ph=" + UrlEncode("138&smscode=1") + "&smscode=" + UrlEncode("12 34");
  EXPECT_EQ(client_.PostForm(Url("/echo"), form, &body, 20000), Transfer::kOk);
  EXPECT_EQ(body, "POST /echo token= body=ph=138%26smscode%3D1&smscode=12+34");
}

TEST_F(ClientRoutes, BodyCapRefusesOversizedAnswers) {
  TransportLimits limits;
  // Both large routes send 5000 bytes, five times this cap.
  limits.maxBody = 1000;
  ServiceClient small(limits);
  std::string body;
  EXPECT_EQ(small.GetWithToken(Url("/big"), "t", &body), Transfer::kTooLarge);
  EXPECT_TRUE(body.empty());
  body.clear();
  // Without an announced length, some data may arrive before the cap is hit: two pieces of 500
  // bytes fit exactly and the third does not. The test therefore allows a partial body up to the
  // cap, but not kOk.
  EXPECT_NE(small.GetWithToken(Url("/bigchunked"), "t", &body), Transfer::kOk);
  EXPECT_LE(body.size(), 1000u);

  std::string dir = test::MakeTempDir("cap");
  // The cap holds for downloads too, and a download that is cut off leaves no file under the
  // requested name.
  EXPECT_FALSE(small.DownloadToFile(Url("/bigchunked"), dir + "/f.pdf"));
  EXPECT_FALSE(FileExists(dir + "/f.pdf"));
}

TEST_F(ClientRoutes, DownloadKeepsOnlyCompleteSuccessfulTransfers) {
  std::string dir = test::MakeTempDir("dl");
  std::string path = dir + "/invoice.pdf";
  EXPECT_TRUE(client_.DownloadToFile(Url("/chunked"), path));
  // value_or turns an unreadable file into an empty string, so a missing file shows up as a failed
  // comparison.
  EXPECT_EQ(ReadFileBytes(path).value_or("").substr(0, 8), "0,1,2,3,");

  // An error page never replaces (or becomes) the invoice file, and no temporary file stays behind.
  EXPECT_FALSE(client_.DownloadToFile(Url("/missing"), path));
  EXPECT_EQ(ReadFileBytes(path).value_or("").substr(0, 8), "0,1,2,3,");
  EXPECT_FALSE(client_.DownloadToFile(Url("/missing"), dir + "/other.pdf"));
  EXPECT_FALSE(FileExists(dir + "/other.pdf"));
  EXPECT_FALSE(client_.DownloadToFile("http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/x", dir + "/x.pdf"));

  // A missing folder: nothing is requested, nothing is created.
  RawServer recorder(RawServer::Mode::Record);
  // The recording server proves the order of steps: the target folder is found unusable before any
  // request goes out, and the client does not create the folder itself.
  EXPECT_FALSE(client_.DownloadToFile(recorder.Url("/file"), dir + "/no/such/folder/f.pdf"));
  EXPECT_TRUE(recorder.Requests().empty());
  EXPECT_FALSE(FileExists(dir + "/no"));

  // Runs after all the downloads above, failed ones included, so a temporary file left by any of
  // them in this folder would be found.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }
}

// Two workers with their own clients and the main thread with the fixture's client send 40
// requests each to one server. Every answer repeats the token and number of its request, so a
// header or buffer mixed up between threads counts as a mismatch.
TEST_F(ClientRoutes, WorkersPostWhileTheMainThreadGets) {
  constexpr int kRounds = 40;
  std::atomic<int> mismatches{0};
  auto worker = [&](const std::string& token) {
    ServiceClient client;
    for (int i = 0; i < kRounds; ++i) {
      std::string json = R"({"n":)" + std::to_string(i) + "}";
      std::string body;
      if (client.PostJson(Url("/echo"), token, json, &body, 30000) != Transfer::kOk ||
          body != "POST /echo token=" + token + " body=" + json) {
        ++mismatches;
      }
    }
  };
  std::thread a(worker, "worker-a"), b(worker, "worker-b");
  for (int i = 0; i < kRounds; ++i) {
    std::string body;
    if (client_.GetWithToken(WithQuery(Url("/echo"), {{"i", std::to_string(i)}}), "ui", &body) != Transfer::kOk ||
        body != "GET /echo token=ui body= params=[i=" + std::to_string(i) + "]") {
      ++mismatches;
    }
  }
  // Both threads use locals of this test by reference, so they must end before those go away, and
  // before the count is final.
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// Header lines and bodies exactly as they crossed the wire.
struct WireCase {
  const char* name;
  std::function<Transfer(const ServiceClient&, const std::string& url, std::string* body)> send;
  // The whole request line, such as "POST /q?a=1 HTTP/1.1", not just the method.
  std::string method;
  std::vector<std::string> lines;  // in order; other lines (Host, Accept, ...) may sit between them
  // Beginnings that no line of the head may have, compared case by case with upper and lower case
  // distinct.
  std::vector<std::string> absent;
  std::string body;
};

// Header lines are compared as exact text, with no space after the colon. An empty token still
// sends "X-Access-Token:" with nothing behind it, whereas a form post has no such line at all. The
// JSON post carries charset as a header line of its own.
TEST(ClientWire, HeaderLinesAndBodiesAreSentExactly) {
  std::vector<WireCase> cases = {
      {"get",
       [](const ServiceClient& c, const std::string& u, std::string* b) { return c.GetWithToken(u, "tok-1", b); },
       "GET /q?a=1 HTTP/1.1",
       {"Content-Type:application/x-www-form-urlencoded", "X-Access-Token:tok-1"},
       {"charset"},
       ""},
      {"get without token",
       [](const ServiceClient& c, const std::string& u, std::string* b) { return c.GetWithToken(u, "", b); },
       "GET /q?a=1 HTTP/1.1",
       {"Content-Type:application/x-www-form-urlencoded", "X-Access-Token:"},
       {},
       ""},
      {"json",
       [](const ServiceClient& c, const std::string& u, std::string* b) {
         return c.PostJson(u, "tok-2", R"({"fpdm":"0123","je":"1.00"})", b, 30000);
       },
       "POST /q?a=1 HTTP/1.1",
       {"Content-Type:application/json", "X-Access-Token:tok-2", "charset:utf-8"},
       {},
       R"({"fpdm":"0123","je":"1.00"})"},
      {"form",
       [](const ServiceClient& c, const std::string& u, std::string* b) {
         return c.PostForm(u, "ph=13800138000&smscode=1234", b, 20000);
       },
       "POST /q?a=1 HTTP/1.1",
       {"Content-Type:application/x-www-form-urlencoded"},
       {"X-Access-Token", "charset"},
       "ph=13800138000&smscode=1234"},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case keeps the record to that case's single request.
    RawServer server(RawServer::Mode::Record);
    ServiceClient client;
    std::string body;
    ASSERT_EQ(c.send(client, server.Url("/q?a=1"), &body), Transfer::kOk);
    EXPECT_EQ(body, "{}");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    auto lines = test::HeadLines(requests[0]);
    EXPECT_EQ(lines[0], c.method);
    // The search for each line starts where the previous one was found, which enforces the order
    // while letting other lines sit between. After a miss the position stays put, so the remaining
    // lines are still checked.
    size_t at = 0;
    for (const std::string& want : c.lines) {
      auto it = std::find(lines.begin() + at, lines.end(), want);
      EXPECT_NE(it, lines.end()) << "missing or out of order: " << want << "\n" << requests[0];
      if (it != lines.end()) at = size_t(it - lines.begin());
    }
    for (const std::string& name : c.absent) {
      // rfind with position 0 matches only at the start of the line, so the name may still occur
      // inside another header's value.
      for (const std::string& line : lines) EXPECT_NE(line.rfind(name, 0), 0u) << line;
    }
    EXPECT_EQ(test::BodyOf(requests[0]), c.body);
  }
}

TEST(ClientFailures, SilentServerTimesOut) {
  RawServer silent(RawServer::Mode::Silent);
  TransportLimits limits;
  // A GET takes its time-out from the client's limits, while both posts below receive theirs as an
  // argument.
  limits.getMs = 300;
  ServiceClient client(limits);
  std::string body;
  EXPECT_EQ(client.GetWithToken(silent.Url("/sys/userinfo"), "t", &body), Transfer::kTimedOut);
  // Callers' time-outs are milliseconds.
  EXPECT_EQ(client.PostForm(silent.Url("/sys/phcode"), "ph=1", &body, 300), Transfer::kTimedOut);
  EXPECT_EQ(client.PostJson(silent.Url("/fp/check"), "t", "{}", &body, 300), Transfer::kTimedOut);
  EXPECT_FALSE(client.DownloadToFile(silent.Url("/file"), test::MakeTempDir("silent") + "/f.pdf"));
  EXPECT_TRUE(body.empty());
}

TEST(ClientFailures, UnreachablePortFailsWithAnUntouchedBody) {
  ServiceClient client;
  // Nothing listens on this port, so the connection fails at once. That must be reported as
  // kNoConnection, distinct from the kTimedOut of a server that accepts but stays silent.
  std::string url = "http://127.0.0.1:" + std::to_string(test::UnusedPort());
  std::string body;
  EXPECT_EQ(client.PostForm(url + "/sys/phcode", "ph=13800138000", &body, 20000), Transfer::kNoConnection);
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(client.GetWithToken(url + "/sys/userinfo", "t", &body), Transfer::kNoConnection);
  EXPECT_EQ(client.PostJson(url + "/fp/check", "t", "{}", &body, 30000), Transfer::kNoConnection);
  EXPECT_TRUE(body.empty());
}

TEST(ClientFailures, OnlyHttpAddressesAreFetched) {
  std::string dir = test::MakeTempDir("proto");
  test::WriteFile(dir + "/secret.txt", "secret");
  ServiceClient client;
  std::string body;
  // libcurl itself can read file addresses, so the client has to restrict the schemes. The file
  // does exist, which means the failure comes from the scheme and not from a missing file.
  EXPECT_NE(client.GetWithToken("file://" + dir + "/secret.txt", "t", &body), Transfer::kOk);
  EXPECT_TRUE(body.empty());
  EXPECT_FALSE(client.DownloadToFile("file://" + dir + "/secret.txt", dir + "/copy.txt"));
}

// A self-signed certificate for 127.0.0.1, written as PEM files into `dir`.
void WriteSelfSigned(const std::string& dir) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  // Valid for one hour from now, ample for a test that creates it anew on each run.
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, which makes the certificate self-signed. The name is
  // copied here, so its entry has to be added first.
  X509_set_issuer_name(cert, name);
  // The signature covers the fields set above, so signing comes last.
  X509_sign(cert, key, EVP_sha256());
  FILE* f = std::fopen((dir + "/cert.pem").c_str(), "w");
  PEM_write_X509(f, cert);
  std::fclose(f);
  f = std::fopen((dir + "/key.pem").c_str(), "w");
  // No cipher and no passphrase: the key is written unencrypted so that the test server can load
  // it unattended.
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  // The certificate holds its own reference to the key, so both are released here.
  X509_free(cert);
  EVP_PKEY_free(key);
}

TEST(ClientFailures, HttpsPeersMustPresentATrustedCertificate) {
  std::string dir = test::MakeTempDir("tls");
  WriteSelfSigned(dir);
  httplib::SSLServer tls((dir + "/cert.pem").c_str(), (dir + "/key.pem").c_str());
  ASSERT_TRUE(tls.is_valid());
  std::atomic<int> hits{0};
  tls.Post("/sys/phcode", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("{}", "application/json");
  });
  // Binding before the thread starts makes the port known here; listen_after_bind then blocks its
  // thread until stop().
  int port = tls.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { tls.listen_after_bind(); });
  while (!tls.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  ServiceClient client;
  std::string body;
  EXPECT_EQ(client.PostForm("https://127.0.0.1:" + std::to_string(port) + "/sys/phcode", "ph=1", &body, 20000),
            Transfer::kUntrustedPeer);
  EXPECT_TRUE(body.empty());
  // The certificate is refused during the handshake, so the form with its phone number never gets
  // as far as the handler.
  EXPECT_EQ(hits.load(), 0);
  tls.stop();
  // stop() makes the serving thread return. It must be joined before the server and the thread
  // object are destroyed.
  serving.join();
}

TEST(ClientFailures, AStopFlagEndsAWaitingRequest) {
  RawServer silent(RawServer::Mode::Silent);
  // The client is given the flag's address, so the flag is declared first and outlives it.
  std::atomic<bool> stop{false};
  ServiceClient client(&stop);
  std::thread stopper([&] {
    // The pause gives the request time to be under way, so that the flag interrupts a wait and
    // does not merely prevent a start.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
  });
  std::string body;
  // Without the flag this request would wait for its 20 s time-out.
  EXPECT_EQ(client.PostForm(silent.Url("/sys/refreshtoken"), "refreshtoken=x", &body, 20000), Transfer::kStopped);
  stopper.join();
  EXPECT_TRUE(body.empty());
}

}  // namespace
}  // namespace quillet

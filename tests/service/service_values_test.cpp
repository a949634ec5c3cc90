// The base URL setting, the service addresses and the answer envelope rules.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "common/app_paths.h"
#include "service/answer.h"
#include "service/reply.h"
#include "service/service_addresses.h"
#include "service/service_settings.h"
#include "support/test_env.h"

namespace quillet {
namespace {

TEST(ServiceSettings, BaseUrlComesFromEnvironmentThenIniThenDefault) {
  // Clears both sources first, so that a setting from the caller's environment or a leftover file
  // cannot hide the default.
  unsetenv("QUILLET_SERVICE_URL");
  std::string ini = ConfigDir() + "/quillet.ini";
  std::remove(ini.c_str());
  EXPECT_EQ(ServiceBaseUrl(), "http://127.0.0.1:8723");

  test::WriteFile(ini, "# Quillet\n[service]\nservice_url = https://check.example.com/api/ \n");
  // The value is tidied on reading: the trailing blank and the final slash are gone, so that paths
  // beginning with a slash can be appended directly.
  EXPECT_EQ(ServiceBaseUrl(), "https://check.example.com/api");

  setenv("QUILLET_SERVICE_URL", "http://10.0.0.5:9000", 1);
  // The ini file is still in place, so this shows the environment taking precedence.
  EXPECT_EQ(ServiceBaseUrl(), "http://10.0.0.5:9000");

  setenv("QUILLET_SERVICE_URL", "file:///etc/passwd", 1);
  // An unusable environment value leads straight to the default. The valid ini entry, still
  // present, is not consulted.
  EXPECT_EQ(ServiceBaseUrl(), "http://127.0.0.1:8723");
  // The environment is shared by all tests in the process, so it is restored for those that
  // follow.
  unsetenv("QUILLET_SERVICE_URL");
  std::remove(ini.c_str());
}

// Surrounding blanks and all trailing slashes are dropped, and letter case is kept. An empty
// result means refusal: another scheme, no host, a query, or no scheme at all.
TEST(ServiceSettings, OnlyPlainHttpBasesAreNormalized) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://127.0.0.1:8723", "http://127.0.0.1:8723"},
      {"  HTTPS://Host/base//  ", "HTTPS://Host/base"},
      {"ftp://host", ""},
      {"http://", ""},
      {"http://host/?x=1", ""},
      {"127.0.0.1:8723", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeBaseUrl(c.in), c.out) << c.in;
}

TEST(ServiceAddresses, EveryPathHangsOffTheBase) {
  ServiceAddresses a = ServiceAddresses::FromBase("http://h:1");
  EXPECT_EQ(a.phcode, "http://h:1/sys/phcode");
  EXPECT_EQ(a.refreshtoken, "http://h:1/sys/refreshtoken");
  EXPECT_EQ(a.czOrders, "http://h:1/cz/orders");
  EXPECT_EQ(a.fpExtractcheck, "http://h:1/fp/extractcheck");
  EXPECT_EQ(a.fpInfo, "http://h:1/fp/info");
  EXPECT_EQ(a.czSfbz, "http://h:1/cz/sfbz");
  EXPECT_EQ(WithQuery(a.czOrders, {{"Je", "298"}}), "http://h:1/cz/orders?Je=298");
  // Parameters keep the order given. The encoder also escapes the hyphen, which a URL would allow
  // as it is, so a date appears as 2021%2D07%2D01.
  EXPECT_EQ(WithQuery(a.czList, {{"create_byStart", "2021-07-01"}, {"pageNo", "1"}}),
            "http://h:1/cz/list?create_byStart=2021%2D07%2D01&pageNo=1");
  EXPECT_EQ(WithQuery(a.fpInfo, {{"uuid", "1&x=2#y"}}), "http://h:1/fp/info?uuid=1%26x%3D2%23y");
}

// An empty string means the path was refused. Appended to the base, a leading "@" would turn the
// real host into a user name and the rest into the host, ".." would climb out of the folder, and a
// line break could start a new header line. An accepted path is appended unchanged.
TEST(ServiceAddresses, StoredFilePathsCannotLeaveTheService) {
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {
      {"/file/2021/a.pdf", true}, {"@evil.example/x.pdf", false}, {"/../etc/passwd", false},
      {"/a\\b.pdf", false},       {"/a.pdf#frag", false},         {"", false},
      {"/a\r\nHost: x", false},
  };
  for (const Case& c : cases) {
    std::string url = StoredFileUrl("http://h:1", c.path);
    EXPECT_EQ(!url.empty(), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(url, std::string("http://h:1") + c.path);
    }
  }
}

// Only the JSON value true counts as success, not "true" or 1. A result is available whatever
// success says, and a message only if it is a string. Text after the closing brace spoils the
// whole answer, even one that begins with a success.
TEST(Answer, EnvelopeRules) {
  struct Case {
    const char* body;
    bool succeeded;
    bool hasResult;
    const char* message;  // null: absent
  } cases[] = {
      {R"({"success":true,"result":{"a":1}})", true, true, nullptr},
      {R"({"success":false,"message":"额度不足","code":8001})", false, false, "额度不足"},
      {R"({"success":"true","result":{}})", false, true, nullptr},
      {R"({"success":1})", false, false, nullptr},
      {R"({"message":5})", false, false, nullptr},
      {"login error", false, false, nullptr},
      {"", false, false, nullptr},
      {"[1,2]", false, false, nullptr},
      {R"({"success":true} trailing)", false, false, nullptr},
      {"<html>502</html>", false, false, nullptr},
  };
  for (const Case& c : cases) {
    Answer a = Answer::Parse(c.body);
    EXPECT_EQ(a.Succeeded(), c.succeeded) << c.body;
    EXPECT_EQ(a.Result() != nullptr, c.hasResult) << c.body;
    EXPECT_EQ(a.Message().has_value(), c.message != nullptr) << c.body;
    if (c.message) {
      EXPECT_EQ(*a.Message(), c.message);
    }
  }
  EXPECT_TRUE(IsLoginError("login error"));
  // The login error is recognized by exact text, so even an added line break makes it something
  // else.
  EXPECT_FALSE(IsLoginError("login error\n"));
}

TEST(Answer, TypedMembersAndOddInput) {
  Answer a = Answer::Parse(R"({"success":true,"result":9007199254740993,"code":8001,"status":404})");
  ASSERT_NE(a.Result(), nullptr);
  // This number is 2^53 + 1, which a double cannot hold; read as one, it would come back as
  // 9007199254740992.
  EXPECT_EQ(a.Result()->GetInt64(), 9007199254740993LL);
  // A result that exists but is not an object gives null here, though Result() returns it.
  EXPECT_EQ(a.ResultObject(), nullptr);
  EXPECT_EQ(a.Code(), 8001);
  EXPECT_EQ(a.Status(), 404);

  Answer q = Answer::Parse(R"({"result":{"fpsl":12,"fpcysl":"3","big":4294967296}})");
  EXPECT_EQ(Int32Member(*q.ResultObject(), "fpsl"), 12);
  // A number written as a string is not converted; it can be read only as the string it is.
  EXPECT_EQ(Int32Member(*q.ResultObject(), "fpcysl"), std::nullopt);
  // 2^32 is beyond 32 bits and counts as absent, rather than wrapping round to 0.
  EXPECT_EQ(Int32Member(*q.ResultObject(), "big"), std::nullopt);
  EXPECT_EQ(StringMember(*q.ResultObject(), "fpcysl"), "3");

  // Nesting deep enough to exhaust a recursive parser's stack is just "not an object".
  std::string deep(200000, '[');
  EXPECT_FALSE(Answer::Parse(deep).Succeeded());
  // So is a well-formed answer nested past the bound every JSON text from outside keeps to.
  EXPECT_FALSE(
      Answer::Parse(R"({"success":true,"result":)" + std::string(100, '[') + std::string(100, ']') + "}").Succeeded());
  EXPECT_TRUE(
      Answer::Parse(R"({"success":true,"result":)" + std::string(10, '[') + std::string(10, ']') + "}").Succeeded());
  // The length 17 includes the zero byte before the closing brace. The parser must neither skip
  // that byte nor take it for the end of the text.
  EXPECT_FALSE(Answer::Parse(std::string("{\"success\":true\0}", 17)).Succeeded());
}

// The cases fix the order of judgement. A failed transfer outweighs any body, even one that claims
// success; next comes the login error text; then an answer without a true or false success is bad,
// and only an explicit false is a refusal. The service's message is kept for a bad answer too, and
// is empty when there is none.
TEST(ServiceReply, EveryOutcomeIsOneStatusWithTheServiceMessage) {
  struct Case {
    Transfer transfer;
    std::string body;
    ReplyStatus status;
    std::string message;
  };
  const Case cases[] = {
      {Transfer::kTimedOut, "", ReplyStatus::kNoAnswer, ""},
      {Transfer::kNoConnection, R"({"success":true})", ReplyStatus::kNoAnswer, ""},
      {Transfer::kOk, "login error", ReplyStatus::kLoginExpired, ""},
      {Transfer::kOk, "", ReplyStatus::kBadAnswer, ""},
      {Transfer::kOk, "<html>502</html>", ReplyStatus::kBadAnswer, ""},
      {Transfer::kOk, R"({"success":"true"})", ReplyStatus::kBadAnswer, ""},
      {Transfer::kOk, R"({"status":404,"message":"Not Found"})", ReplyStatus::kBadAnswer, "Not Found"},
      {Transfer::kOk, R"({"success":false,"message":"验证码错误"})", ReplyStatus::kRefused, "验证码错误"},
      {Transfer::kOk, R"({"success":false})", ReplyStatus::kRefused, ""},
      {Transfer::kOk, R"({"success":true,"result":7})", ReplyStatus::kOk, ""},
  };
  for (const Case& c : cases) {
    Reply reply = JudgeReply(c.transfer, c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.message, c.message) << c.body;
    EXPECT_EQ(reply.ok(), c.status == ReplyStatus::kOk) << c.body;
  }
  // The parsed answer travels with the reply, so callers need not parse the body again.
  EXPECT_EQ(*JudgeReply(Transfer::kOk, R"({"success":true,"result":7})").answer.Result(), 7);
}

// Changes the setting between two calls in one process: addresses remembered from the first call
// would fail the second check.
TEST(ServiceAddresses, FollowTheSettingOnEveryCall) {
  setenv("QUILLET_SERVICE_URL", "http://127.0.0.1:1001", 1);
  EXPECT_EQ(Addresses().refreshtoken, "http://127.0.0.1:1001/sys/refreshtoken");
  setenv("QUILLET_SERVICE_URL", "http://127.0.0.1:1002", 1);
  EXPECT_EQ(Addresses().refreshtoken, "http://127.0.0.1:1002/sys/refreshtoken");
  unsetenv("QUILLET_SERVICE_URL");
}

}  // namespace
}  // namespace quillet

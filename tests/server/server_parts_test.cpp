// The pieces of the service that need no network: form decoding, settings, secrets, the default sender.
#include <gtest/gtest.h>

#include "server/form_body.h"
#include "server/rate_limiter.h"
#include "server/secrets.h"
#include "server/server_settings.h"
#include "server/sms_sender.h"

namespace quillet::server {
namespace {

// Splitting on & and = comes before percent decoding, so the %26 in the first value becomes a
// literal & and does not end the field. A plus sign decodes to a space, the empty piece between &&
// is skipped, and "empty=" is a field that is present with an empty value.
TEST(FormBody, DecodesWellFormedFormsAndRefusesTheRest) {
  auto f = ParseForm("ph=138%2600&smscode=12+34&&empty=");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->at("ph"), "138&00");
  EXPECT_EQ(f->at("smscode"), "12 34");
  EXPECT_EQ(f->at("empty"), "");
  // An empty body is a valid form without fields, which differs from a refusal: the optional holds
  // an empty map.
  EXPECT_TRUE(ParseForm("")->empty());
  // In order: a name without =, an empty name, an escape cut off after zero and after one digit, a
  // non-hex digit, and a name given twice.
  for (const char* bad : {"ph", "=1", "a=%", "a=%4", "a=%G1", "a=1&a=2"}) EXPECT_FALSE(ParseForm(bad)) << bad;
}

TEST(ServerSettings, IniAndOverrides) {
  ServerSettings s;
  std::string error;
  // Comment lines and section headers are passed over, and spaces around = are optional.
  EXPECT_TRUE(ApplyIni("# service\n[server]\nport = 0\nhost=127.0.0.1\ndatabase = /tmp/x.db\n", &s, &error)) << error;
  EXPECT_EQ(s.port, 0);
  EXPECT_EQ(s.database, "/tmp/x.db");
  // Ports end at 65535, so 70000 is out of range. The message has to name the line, so an operator
  // can find it in a longer file.
  EXPECT_FALSE(ApplyIni("port = 70000\n", &s, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
  EXPECT_FALSE(ApplyIni("colour = red\n", &s, &error));
  EXPECT_FALSE(ApplyIni("just words\n", &s, &error));
  // The whole value must be a number; "80x" is not read as 80.
  EXPECT_FALSE(ApplySetting("port", "80x", &s, &error));
  EXPECT_TRUE(ApplySetting("start_verifications", "5", &s, &error));
  EXPECT_EQ(s.startVerifications, 5);
  EXPECT_TRUE(
      ApplyIni("workers = 4\nrequest_seconds=3\ntrusted_proxy = 127.0.0.1\ncode_requests_overall = 0\n", &s, &error))
      << error;
  EXPECT_EQ(s.workers, 4u);
  EXPECT_EQ(s.requestSeconds, 3);
  EXPECT_EQ(s.trustedProxy, "127.0.0.1");
  EXPECT_EQ(s.codeRequestsOverall, 0);
  // Ranges differ by key: code_requests_overall took 0 above, while workers needs at least 1.
  // These texts also lack a final newline, so the last line must be parsed without one.
  for (const char* bad :
       {"workers = 0", "max_head_bytes = 10", "login_attempts_per_address = -1", "idle_seconds = x"}) {
    EXPECT_FALSE(ApplyIni(bad, &s, &error)) << bad;
    EXPECT_NE(error.find("from"), std::string::npos) << error;
  }
}

TEST(ServerSettings, PackagesPaymentSecretAndPublicAddress) {
  ServerSettings s;
  std::string error;
  EXPECT_EQ(s.packages[0].price, 198);
  EXPECT_EQ(s.packages[2].price, 598);
  // The keys count from 1 and the array from 0, so package2 fills packages[1], as price,
  // verifications, extractions. The trailing slash of the public address is dropped.
  ASSERT_TRUE(ApplyIni("package2 = 300, 7, 8\npublic_url = https://pay.example.org/\n", &s, &error)) << error;
  EXPECT_EQ(s.packages[1].price, 300);
  EXPECT_EQ(s.packages[1].verifications, 7);
  EXPECT_EQ(s.packages[1].extractions, 8);
  EXPECT_EQ(s.publicUrl, "https://pay.example.org");
  // A package needs exactly three numbers, with a price above zero and no negative count.
  for (const char* bad : {"0,1,1", "198,1", "198,1,1,1", "198,-1,1", "a,b,c", ""}) {
    EXPECT_FALSE(ApplySetting("package1", bad, &s, &error)) << bad;
  }
  EXPECT_FALSE(ApplySetting("package4", "1,1,1", &s, &error));
  EXPECT_FALSE(ApplySetting("public_url", "ftp://x", &s, &error));
  // A refused secret is not repeated in the message.
  EXPECT_FALSE(ApplySetting("payment_secret", "short-secret", &s, &error));
  EXPECT_EQ(error.find("short-secret"), std::string::npos);
  EXPECT_TRUE(ApplySetting("payment_secret", "a-long-enough-secret", &s, &error));
  EXPECT_EQ(s.paymentSecret, "a-long-enough-secret");
}

TEST(Secrets, TokensAndCodes) {
  auto a = NewToken(), b = NewToken();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_NE(*a, *b);
  auto code = NewNumericCode(6);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->size(), 6u);
  EXPECT_EQ(code->find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(SameSecret("123456", "123456"));
  EXPECT_FALSE(SameSecret("123456", "123457"));
  // A matching prefix is not enough; the lengths must agree too.
  EXPECT_FALSE(SameSecret("123456", "12345"));
  // RFC 4231, test case 2.
  EXPECT_EQ(HmacSha256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(SmsSender, DefaultWritesTheCodeToTheLog) {
  std::string line;
  LogSmsSender sender([&](const std::string& l) { line = l; });
  EXPECT_TRUE(sender.Send("13800138000", "042137"));
  EXPECT_EQ(line, "SMS code for 13800138000: 042137");
}

TEST(RateLimiter, WindowsAllowanceAndKeys) {
  // Two asks per key in a window of 10, and two keys at most. The steps share one limiter, so
  // their order matters: a's second window opens at 110 and lasts to 119, which is why c finds no
  // room at 111 but does at 120.
  RateLimiter limiter(2, 10, 2);
  struct Step {
    const char* key;
    int64_t now;
    bool allowed;
  } steps[] = {
      {"a", 100, true},       {"a", 100, true},       {"a", 109, false},  // the allowance of a window
      {"a", 110, true},                                                   // the next window
      {"b", 110, true},       {"c", 111, false},                          // two live keys at most
      {"c", 120, true},                                                   // a's and b's windows have passed
      {"c", 50, true},        {"c", 50, true},        {"c", 50, false},   // a clock set back starts afresh
      {"d", INT64_MAX, true}, {"d", INT64_MIN, true},                     // the ends of time are times too
  };
  for (const Step& s : steps) EXPECT_EQ(limiter.Allow(s.key, s.now), s.allowed) << s.key << " at " << s.now;
  // A limit of 0 switches the limiter off.
  RateLimiter off(0, 10);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(off.Allow("a", 1));
}

TEST(RateLimiter, CountsAndRefunds) {
  // Three asks per window of 10, two keys. For a: two asks make 2, the refund makes 1, and two
  // more asks give 2 and 3, so the next is refused.
  RateLimiter limiter(3, 10, 2);
  struct Step {
    const char* key;
    int64_t now;
    bool refund;   // give one back instead of asking
    int64_t used;  // the key's count after an allowed ask; -1: refused
  } steps[] = {
      {"a", 100, false, 1}, {"a", 100, false, 2}, {"a", 101, true, 0},
      {"a", 101, false, 2}, {"a", 102, false, 3}, {"a", 102, false, -1},  // the refund made room for one
      {"a", 110, true, 0},  {"a", 110, false, 1},                         // a passed window takes none back
      {"b", 110, false, 1}, {"b", 110, true, 0},  {"c", 110, false, 1},   // b at zero is forgotten: room for c
      {"z", 110, true, 0},  {"c", 111, false, 2},                         // an unknown key changes nothing
  };
  for (const Step& s : steps) {
    if (s.refund) {
      // A refund reports nothing here; its effect shows in the count of a later ask.
      limiter.Refund(s.key, s.now);
      continue;
    }
    // No step expects -7, so an allowed ask that failed to write the count would be noticed.
    int64_t used = -7;
    bool allowed = limiter.Allow(s.key, s.now, &used);
    EXPECT_EQ(allowed, s.used >= 0) << s.key << " at " << s.now;
    if (allowed) {
      EXPECT_EQ(used, s.used) << s.key << " at " << s.now;
    }
  }
}

}  // namespace
}  // namespace quillet::server

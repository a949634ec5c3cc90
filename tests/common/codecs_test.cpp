#include "common/codecs.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : cases) {
    EXPECT_EQ(Base64Encode(std::string_view(plain)), encoded) << plain;
    EXPECT_EQ(Base64Decode(encoded).value_or("<none>"), plain) << encoded;
  }
}

TEST(Base64, LongInputHasNoLineBreaksAndBinaryRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(char(i * 7));
  std::string text = Base64Encode(bytes);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(Base64Decode(text).value_or(""), bytes);
}

TEST(Base64, DecodeRejectsMalformed) {
  for (const char* bad : {"Zg=", "Zg==Zg==", "Z===", "Zm9v\n", "Zm*v", "=Zm9"}) EXPECT_FALSE(Base64Decode(bad)) << bad;
}

TEST(Md5, Rfc1321Suite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (auto [msg, digest] : cases) EXPECT_EQ(Md5Hex(msg), digest) << msg;
}

TEST(Gbk, DecodesChineseAndTwoByteForms) {
  EXPECT_EQ(GbkToUtf8("\xD6\xD0\xCE\xC4"), "中文");
  EXPECT_EQ(GbkToUtf8("a\xA1\xA4z"), "a\xC2\xB7z");  // middle dot U+00B7: two UTF-8 bytes
  EXPECT_EQ(GbkToUtf8("plain"), "plain");
  EXPECT_EQ(GbkToUtf8(""), "");
}

TEST(Gbk, InvalidInputIsReplacedNotFailed) {
  std::string lone = GbkToUtf8("ab\xD6");  // truncated two-byte character
  EXPECT_EQ(lone.substr(0, 2), "ab");
  EXPECT_GT(lone.size(), 2u);
  EXPECT_EQ(GbkToUtf8(std::string("x\0y", 3)), "x");  // results stop at the first zero
}

TEST(Gbk, Utf8ToCodePage936UsesQuestionMarkForMissing) {
  EXPECT_EQ(Utf8ToAnsi("中", kGbk), "\xD6\xD0");
  EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80"
                       "b",
                       kGbk),
            "a?b");  // emoji: not in code page 936
  EXPECT_EQ(AnsiToUtf8("\xD6\xD0", kGbk), "中");
  EXPECT_EQ(Utf8ToAnsi("bad\xFFtail", kGbk), "bad?tail");
}

TEST(Codecs, ActiveCodePageIsUtf8HereAndRoundTripsWide) {
  EXPECT_EQ(Utf8ToAnsi("发票"), "发票");
  std::u16string wide = AnsiToWide("发票\xF0\x9F\x98\x80");
  EXPECT_EQ(wide.size(), 4u);  // two CJK units + a surrogate pair
  EXPECT_EQ(WideToAnsi(wide), "发票\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToAnsi(u""), "");
}

TEST(UrlEncode, Rules) {
  EXPECT_EQ(UrlEncode("a b"), "a+b");
  EXPECT_EQ(UrlEncode("x-y.z"), "x%2Dy%2Ez");
  EXPECT_EQ(UrlEncode("a_b~c\td\ne"), "a%5Fb%7Ec+d+e");
  EXPECT_EQ(UrlEncode("&=?#%+"), "%26%3D%3F%23%25%2B");
  EXPECT_EQ(UrlEncode("中"), "%E4%B8%AD");
  EXPECT_EQ(UrlEncode("\xD6\xD0", kGbk), "%E4%B8%AD");  // GBK bytes of one character: three groups
}

TEST(FormatAmount2, TwoDecimals) {
  EXPECT_EQ(FormatAmount2(181.14f), "181.14");
  EXPECT_EQ(FormatAmount2(0.f), "0.00");
  EXPECT_EQ(FormatAmount2(1234567.5f), "1234567.50");
}

TEST(GbkLength, CjkCountsTwo) {
  EXPECT_EQ(GbkLength("abc"), 3u);
  EXPECT_EQ(GbkLength("发票a"), 5u);
}

}  // namespace
}  // namespace quillet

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

// UTF-8 to UTF-8 keeps valid text as it is and turns every byte that starts no valid character into
// U+FFFD, as iconv's decoder does (shortest forms only, no surrogates, nothing above U+10FFFF).
TEST(Codecs, Utf8ToUtf8KeepsValidTextAndReplacesEachBadByte) {
  const std::string bad = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain ascii <a b='c'/>", "plain ascii <a b='c'/>"},
      {std::string("cut\0here", 8), "cut"},
      {"\xC2\x80", "\xC2\x80"},                                  // U+0080, shortest two-byte form
      {"\xDF\xBF", "\xDF\xBF"},                                  // U+07FF
      {"\xE0\xA0\x80", "\xE0\xA0\x80"},                          // U+0800, shortest three-byte form
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},                          // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", "\xEE\x80\x80"},                          // U+E000, just above them
      {"\xEF\xBB\xBF<x/>", "\xEF\xBB\xBF<x/>"},                  // a byte order mark stays
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBE\xEF\xBF\xBF"},  // noncharacters are valid
      {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},                  // U+10000
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                  // U+10FFFF
      {"发票\xF0\x9F\x98\x80", "发票\xF0\x9F\x98\x80"},
      {"\x80", bad},
      {"\x80\xBF", bad + bad},
      {"\xC0\x80", bad + bad},            // overlong NUL
      {"\xC1\xBF", bad + bad},            // overlong U+007F
      {"\xE0\x80\xAF", bad + bad + bad},  // overlong "/"
      {"\xE0\x9F\xBF", bad + bad + bad},
      {"\xED\xA0\x80", bad + bad + bad},  // surrogates
      {"\xED\xBF\xBF", bad + bad + bad},
      {"\xF0\x8F\xBF\xBF", bad + bad + bad + bad},  // overlong U+FFFF
      {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // U+110000
      {"\xF5\x80\x80\x80", bad + bad + bad + bad},
      {"\xF8\x88\x80\x80\x80", bad + bad + bad + bad + bad},
      {"\xFE\xFF", bad + bad},
      {"\xE4\xB8", bad + bad},  // cut short at the end
      {"\xF0\x9F\x98", bad + bad + bad},
      {"\xE4\xB8x", bad + bad + "x"},  // cut short before another character
      {"a\xE4\xB8\xAD"
       "b\xFF",
       "a\xE4\xB8\xAD"
       "b" +
           bad},
      {"ok\xC3(ok", "ok" + bad + "(ok"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(ConvertText(in, kUtf8, kUtf8), out) << in;
    EXPECT_EQ(Utf8ToAnsi(in), out) << in;
    EXPECT_EQ(AnsiToUtf8(in, "utf8"), out) << in;
  }
}

TEST(Codecs, EncodingToUtf8ByHandMatchesTheDecoder) {
  EXPECT_EQ(GbkToUtf8("\xD6\xD0\xCE\xC4"
                      "a\xA1\xA4"),
            "中文a\xC2\xB7");
  EXPECT_EQ(WideToAnsi(u"a\u00E9\u4E2D", kUtf8), "a\xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(WideToAnsi(std::u16string{0xD83D, 0xDE00}, kUtf8), "\xF0\x9F\x98\x80");
  // A lone surrogate unit is U+FFFD.
  EXPECT_EQ(WideToAnsi(std::u16string{u'x', 0xD800, u'y', 0xDC00}, kUtf8), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
  EXPECT_EQ(WideToAnsi(std::u16string{u'x', 0, u'y'}, kUtf8), "x");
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

// Reading requests within limits, byte by byte or all at once: what is handed on, and what is refused.
#include "server/request_reader.h"

#include <gtest/gtest.h>

namespace quillet::server {
namespace {

// Each limit is low enough for a short literal to cross it: a fifth header, a Content-Length of 17
// or a 300-byte line is already too much.
RequestLimits SmallLimits() {
  RequestLimits limits;
  limits.maxHeadBytes = 256;
  limits.maxHeaderCount = 4;
  limits.maxBodyBytes = 16;
  return limits;
}

// Feeds the text whole, then byte by byte; both must agree. Returns the reader fed whole.
RequestReader Read(const std::string& text, size_t* used = nullptr) {
  // Two readers with the same limits but separate state, so that a difference between them can
  // only come from how the bytes were split.
  RequestReader whole(SmallLimits()), single(SmallLimits());
  size_t n = whole.Feed(text);
  // Advances by what Feed reports as used and stops once the state leaves Reading, so bytes after
  // a finished request are never offered. The loop ends only if Feed uses up the byte or changes
  // state.
  size_t m = 0;
  while (m < text.size() && single.state() == RequestReader::State::Reading) m += single.Feed(text.substr(m, 1));
  // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
  // returns a value.
  EXPECT_EQ(whole.state(), single.state()) << text;
  EXPECT_EQ(whole.refusalStatus(), single.refusalStatus()) << text;
  EXPECT_EQ(whole.request(), single.request()) << text;
  // A refused request may stop at a different byte; the verdict is what counts.
  if (whole.state() == RequestReader::State::Complete) {
    EXPECT_EQ(n, m) << text;
  }
  if (used) *used = n;
  return whole;
}

TEST(RequestReader, HandsOnOneCleanRequest) {
  // `out` is the rewritten request, not an echo: line ends become CRLF, a leading blank line goes,
  // and spaces around a header value are trimmed. The chunked case joins 3 and hex a (10) bytes
  // into a body with Content-Length 13, and drops the chunk extension, the trailer and Expect.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"GET /a HTTP/1.1\r\nHost: x\r\n\r\n", "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"\r\nGET /a HTTP/1.0\nHost:  x \n\n", "GET /a HTTP/1.0\r\nHost: x\r\n\r\n"},
      {"POST /p HTTP/1.1\r\ncontent-length: 4\r\n\r\nph=1", "POST /p HTTP/1.1\r\nContent-Length: 4\r\n\r\nph=1"},
      {"POST /p HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "POST /p HTTP/1.1\r\nContent-Length: 0\r\n\r\n"},
      {"POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n"
       "3;ext=1\r\nph=\r\na\r\n1380013800\r\n0\r\nTrailer: t\r\n\r\n",
       "POST /p HTTP/1.1\r\nContent-Length: 13\r\n\r\nph=1380013800"},
      // Another header whose name starts alike ("!" is a token character): passed on, the body not chunked.
      {"GET /a HTTP/1.1\r\nTransfer-Encoding!: chunked\r\n\r\n",
       "GET /a HTTP/1.1\r\nTransfer-Encoding!: chunked\r\n\r\n"},
  };
  for (const Case& c : cases) {
    RequestReader r = Read(c.in);
    // Fatal, so the first case that is not completed ends the test and the cases after it do not
    // run.
    ASSERT_EQ(r.state(), RequestReader::State::Complete) << c.in << " -> " << r.refusalReason();
    EXPECT_EQ(r.request(), c.out);
  }
}

TEST(RequestReader, LeavesTheNextRequestAndKeepsHeaders) {
  std::string first = "POST /p HTTP/1.1\r\nX-Real-IP: 10.0.0.7\r\nContent-Length: 2\r\n\r\nab";
  size_t used = 0;
  RequestReader r = Read(first + "GET / HTTP/1.1\r\n\r\n", &used);
  // The second request stays with the caller: the count stops right after the body "ab", although
  // more bytes were in the same call.
  EXPECT_EQ(used, first.size());
  // Lookup ignores case, and a header that was not sent reads as an empty string.
  EXPECT_EQ(r.header("x-real-ip"), "10.0.0.7");
  EXPECT_EQ(r.header("Host"), "");
  r.Reset();
  EXPECT_FALSE(r.started());
  // 14 bytes of request line plus two CRLF pairs make 18, so nothing of the earlier request is
  // left in the reader after Reset.
  EXPECT_EQ(r.Feed("GET / HTTP/1.1\r\n\r\n"), 18u);
  EXPECT_EQ(r.state(), RequestReader::State::Complete);
}

TEST(RequestReader, RefusesWhatIsAmbiguousOrTooLarge) {
  const std::string post = "POST /p HTTP/1.1\r\n";
  // The status depends on what is wrong, not only on size. A Content-Length of 17 is 413, while an
  // overlong run of digits is 400. Chunk size 10 is hex for 16 and just fills the body limit, so
  // the next size line, 1, brings 413 before any of its data. The last case gives its length of 9
  // because the text starts with a NUL byte.
  struct Case {
    std::string in;
    int status;
  } cases[] = {
      {post + "Content-Length: 3\r\nContent-Length: 40\r\n\r\n", 400},
      {post + "Content-Length: 3\r\nContent-Length: 3\r\n\r\n", 400},
      {post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {post + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {post + "Content-Length: -1\r\n\r\n", 400},
      {post + "Content-Length: 99999999999999999999\r\n\r\n", 400},
      {post + "Content-Length: 17\r\n\r\n", 413},
      {post + "Transfer-Encoding: chunked\r\n\r\n10\r\n0123456789abcdef\r\n1\r\n", 413},
      {post + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffffffff\r\n", 413},
      {post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {post + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", 400},
      {post + "Transfer-Encoding: chunked\r\n\r\n" + std::string(2000, '0'), 400},
      {post + "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n", 431},
      {post + "A: " + std::string(300, 'a') + "\r\n\r\n", 431},
      {"GET /" + std::string(300, 'a') + " HTTP/1.1\r\n\r\n", 414},
      {post + " folded: x\r\n\r\n", 400},
      {post + "No colon\r\n\r\n", 400},
      {post + "Bad\x01: x\r\n\r\n", 400},
      {post + "A: x\x01y\r\n\r\n", 400},
      {post + "Expect: something\r\n\r\n", 417},
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {"GET /\r\n\r\n", 400},
      {"GET  / HTTP/1.1\r\n\r\n", 400},
      {std::string("\x00\x01\x02 x\r\n\r\n", 9), 400},
  };
  for (const Case& c : cases) {
    RequestReader r = Read(c.in);
    ASSERT_EQ(r.state(), RequestReader::State::Refused) << c.in;
    EXPECT_EQ(r.refusalStatus(), c.status) << c.in;
    EXPECT_FALSE(r.refusalReason().empty());
  }
}

TEST(RequestReader, AskedForContinueOnlyOnceTheHeadIsIn) {
  // Fed directly in steps, since Read shows only the end state and wantsContinue matters in
  // between.
  RequestReader r(SmallLimits());
  r.Feed("POST /p HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n");
  EXPECT_FALSE(r.wantsContinue());
  // This blank line ends the head; the Expect header alone was not enough.
  r.Feed("\r\n");
  EXPECT_TRUE(r.wantsContinue());
  // The two bytes complete the body, so there is nothing left to ask the client for.
  r.Feed("ok");
  EXPECT_FALSE(r.wantsContinue());
  EXPECT_EQ(r.state(), RequestReader::State::Complete);
}

}  // namespace
}  // namespace quillet::server

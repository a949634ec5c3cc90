#pragma once
// Reads one HTTP/1.x request from the bytes of a connection, within limits that hold while reading:
// the head's size and line count, the body's size whether it comes with a Content-Length or chunked.
// A complete request is handed on as plain text with a single Content-Length and no Transfer-Encoding
// or Expect, so the code that answers it never meets an ambiguous or unbounded request.
#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::server {

struct RequestLimits {
  size_t maxHeadBytes = 16 * 1024;  // request line and header lines together
  size_t maxHeaderCount = 64;
  size_t maxBodyBytes = size_t(8) << 20;
};

class RequestReader {
 public:
  enum class State { Reading, Complete, Refused };

  explicit RequestReader(RequestLimits limits) : limits_(limits) {}

  // Takes bytes from the front of `data` and returns how many it used; bytes after a complete request
  // belong to the next one. Once Complete or Refused, takes nothing more until Reset().
  size_t Feed(std::string_view data);
  void Reset();

  State state() const { return state_; }
  bool started() const { return started_; }
  // The head is in and the client waits for "100 Continue" before sending the body.
  bool wantsContinue() const { return expectContinue_ && state_ == State::Reading && phase_ != Phase::Head; }
  // After Refused: the HTTP status to answer (400, 413, 414, 431, 501, 505) and why, in plain words.
  int refusalStatus() const { return refusalStatus_; }
  const std::string& refusalReason() const { return refusalReason_; }

  // After Complete: the request as text, and the value of one header of the head ("" when absent).
  const std::string& request() const { return out_; }
  std::string header(std::string_view name) const;

 private:
  enum class Phase { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailer };

  bool Refuse(int status, const char* reason);
  bool TakeHeadLine(std::string_view line);
  bool FinishHead();
  size_t FeedHead(std::string_view data);
  size_t FeedBody(std::string_view data);
  bool TakeChunkLine(std::string_view line);

  RequestLimits limits_;
  State state_ = State::Reading;
  Phase phase_ = Phase::Head;
  bool started_ = false;
  int refusalStatus_ = 0;
  std::string refusalReason_;

  std::string line_;      // the line being read (head, chunk size or trailer)
  size_t headBytes_ = 0;  // head bytes so far, line ends included
  size_t headLines_ = 0;  // header lines so far (trailers count too)
  std::string requestLine_;
  std::string headers_;     // kept header lines, each ending in CRLF
  std::string lengthText_;  // the one Content-Length value
  bool chunked_ = false;
  bool expectContinue_ = false;
  size_t bodyLeft_ = 0;  // bytes of the current body part still to come
  std::string body_;
  std::string out_;
};

}  // namespace quillet::server

/*
 * Turns a connection's bytes, arriving in pieces of any size, into one rewritten HTTP/1.x request
 * or a refusal. Feed passes them to FeedHead until the blank line, where FinishHead picks the body
 * framing, and then to FeedBody, which walks through a counted body or through chunk size, data,
 * line end and trailers. A line cut off between calls waits in line_ until its rest arrives. Once
 * the state leaves Reading, nothing more is taken until Reset.
 */
#include "server/request_reader.h"

#include <cstring>

namespace quillet::server {
namespace {

constexpr size_t kMaxChunkLine = 1024;

bool IsTokenChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    // strchr also finds the terminating zero of its list, so a NUL byte would pass for a token
    // character without the test here.
    if (c == 0 || !IsTokenChar(c)) return false;
  }
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends bytes up to and including the next LF to `line`; true once the line is whole (its CR LF or LF
// removed). `budget` counts every byte taken; past `cap` the caller refuses.
bool ReadLine(std::string_view data, size_t* used, std::string* line, size_t* budget) {
  std::string_view rest = data.substr(*used);
  size_t lf = rest.find('\n');
  size_t take = lf == std::string_view::npos ? rest.size() : lf + 1;
  line->append(rest.data(), take);
  *used += take;
  *budget += take;
  // The part taken stays in the caller's line, so a CR at the end of one read and its LF at the
  // start of the next still come off together below.
  if (lf == std::string_view::npos) return false;
  line->pop_back();
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace

// Starts over with the same limits. Bytes that Feed left unused are not kept here, so the caller
// has to feed them again.
void RequestReader::Reset() { *this = RequestReader(limits_); }

bool RequestReader::Refuse(int status, const char* reason) {
  state_ = State::Refused;
  refusalStatus_ = status;
  refusalReason_ = reason;
  return false;
}

std::string RequestReader::header(std::string_view name) const {
  std::string wanted = Lower(name);
  size_t pos = 0;
  while (pos < headers_.size()) {
    size_t end = headers_.find("\r\n", pos);
    std::string_view line(headers_.data() + pos, end - pos);
    size_t colon = line.find(':');
    // The first match wins when a name repeats. Content-Length, Transfer-Encoding and Expect are
    // not found, because TakeHeadLine keeps them out of headers_; it also made sure that each kept
    // line has a colon.
    if (Lower(line.substr(0, colon)) == wanted) return std::string(Trim(line.substr(colon + 1)));
    pos = end + 2;
  }
  return {};
}

size_t RequestReader::Feed(std::string_view data) {
  size_t used = 0;
  while (state_ == State::Reading && used < data.size()) {
    size_t step = phase_ == Phase::Head ? FeedHead(data.substr(used)) : FeedBody(data.substr(used));
    used += step;
    if (step == 0) break;
  }
  return used;
}

size_t RequestReader::FeedHead(std::string_view data) {
  size_t used = 0;
  while (state_ == State::Reading && phase_ == Phase::Head && used < data.size()) {
    started_ = true;
    bool whole = ReadLine(data, &used, &line_, &headBytes_);
    // Tested before the line is known to be whole, so a line that never ends is refused too.
    if (headBytes_ > limits_.maxHeadBytes) {
      if (requestLine_.empty())
        Refuse(414, "request line too long");
      else
        Refuse(431, "request head too large");
      break;
    }
    if (!whole) break;
    std::string line = std::move(line_);
    line_.clear();
    if (requestLine_.empty()) {
      if (line.empty() && headBytes_ <= 2) continue;  // one stray line end before a request is allowed
      if (!TakeHeadLine(line)) break;
      continue;
    }
    if (line.empty()) {
      FinishHead();
      break;
    }
    if (!TakeHeadLine(line)) break;
  }
  return used;
}

bool RequestReader::TakeHeadLine(std::string_view line) {
  if (requestLine_.empty()) {
    size_t a = line.find(' ');
    size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    // Exactly two spaces are accepted. For "GET /a HTTP/1.1" a is 3 and b is 6, so the target is
    // the two characters from position 4.
    if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos)
      return Refuse(400, "malformed request line");
    std::string_view method = line.substr(0, a), target = line.substr(a + 1, b - a - 1), version = line.substr(b + 1);
    if (!IsToken(method) || target.empty()) return Refuse(400, "malformed request line");
    for (unsigned char c : target) {
      if (c <= 0x20 || c == 0x7F) return Refuse(400, "malformed request target");
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
      return version.substr(0, 5) == "HTTP/" ? Refuse(505, "unsupported HTTP version")
                                             : Refuse(400, "malformed request line");
    }
    requestLine_ = std::string(line);
    return true;
  }
  // The line is not empty here: FeedHead and FeedBody both deal with the blank line themselves.
  if (line.front() == ' ' || line.front() == '\t') return Refuse(400, "folded header line");
  if (++headLines_ > limits_.maxHeaderCount) return Refuse(431, "too many header lines");
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return Refuse(400, "malformed header line");
  std::string_view value = Trim(line.substr(colon + 1));
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return Refuse(400, "control character in a header");
  }
  if (phase_ == Phase::Trailer) return true;  // trailers are read within the head's limits, then dropped

  std::string name = Lower(line.substr(0, colon));
  if (name == "content-length") {
    // Two lengths are how a request is smuggled past a proxy that reads the other one.
    if (!lengthText_.empty()) return Refuse(400, "more than one Content-Length");
    // Eighteen digits stay below 10^18, so the stoull in FinishHead cannot overflow and throw.
    if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string_view::npos)
      return Refuse(400, "malformed Content-Length");
    lengthText_ = std::string(value);
    return true;
  }
  if (name == "transfer-encoding") {
    if (chunked_) return Refuse(400, "more than one Transfer-Encoding");
    if (Lower(value) != "chunked") return Refuse(501, "unsupported Transfer-Encoding");
    chunked_ = true;
    return true;
  }
  if (name == "expect") {
    if (Lower(value) != "100-continue") return Refuse(417, "unsupported expectation");
    expectContinue_ = true;
    return true;
  }
  headers_.append(line.data(), colon);
  headers_ += ": ";
  headers_.append(value.data(), value.size());
  headers_ += "\r\n";
  return true;
}

bool RequestReader::FinishHead() {
  // This has to wait for the end of the head, as the two headers may come in either order.
  if (chunked_ && !lengthText_.empty()) return Refuse(400, "both Content-Length and Transfer-Encoding");
  if (chunked_) {
    phase_ = Phase::ChunkSize;
    return true;
  }
  unsigned long long length = lengthText_.empty() ? 0 : std::stoull(lengthText_);
  if (length > limits_.maxBodyBytes) return Refuse(413, "body too large");
  bodyLeft_ = size_t(length);
  phase_ = Phase::Body;
  if (bodyLeft_ == 0) {
    phase_ = Phase::Head;
    state_ = State::Complete;
    // Without a body the length line is written only if the client sent one, so a plain GET gains
    // no header.
    out_ = requestLine_ + "\r\n" + headers_ + (lengthText_.empty() ? "" : "Content-Length: 0\r\n") + "\r\n";
  }
  return true;
}

bool RequestReader::TakeChunkLine(std::string_view line) {
  size_t size = 0, digits = 0;
  for (char c : line) {
    int d = HexDigit(c);
    if (d < 0) break;
    // Fifteen hex digits are 60 bits, which fit a 64-bit size_t; leading zeros count as well.
    // "1A;x=1" stops at the semicolon with 1 * 16 + 10 = 26.
    if (++digits > 15) return Refuse(413, "body too large");
    size = size * 16 + size_t(d);
  }
  if (digits == 0) return Refuse(400, "malformed chunk size");
  std::string_view rest = Trim(line.substr(digits));
  if (!rest.empty() && rest.front() != ';') return Refuse(400, "malformed chunk size");
  // The subtraction cannot wrap, since every earlier chunk passed this same test. With a limit of
  // 100 and 90 bytes held, a chunk of 10 passes and one of 11 is refused.
  if (size > limits_.maxBodyBytes - body_.size()) return Refuse(413, "body too large");
  if (size == 0) {
    phase_ = Phase::Trailer;
  } else {
    bodyLeft_ = size;
    phase_ = Phase::ChunkData;
  }
  return true;
}

size_t RequestReader::FeedBody(std::string_view data) {
  size_t used = 0;
  switch (phase_) {
    case Phase::Body:
    case Phase::ChunkData: {
      // bodyLeft_ is above zero here, as a zero length ends in FinishHead and a zero chunk leads
      // to the trailers.
      used = std::min(bodyLeft_, data.size());
      body_.append(data.data(), used);
      bodyLeft_ -= used;
      if (bodyLeft_ == 0) phase_ = phase_ == Phase::Body ? Phase::Head : Phase::ChunkDataEnd;
      break;
    }
    case Phase::ChunkSize:
    case Phase::ChunkDataEnd:
    case Phase::Trailer: {
      size_t budget = 0;
      // Trailers go on counting in headBytes_, so they share one limit with the head. For the
      // other lines the count is dropped and the length of line_, which grows across calls, is
      // tested instead.
      bool whole = ReadLine(data, &used, &line_, phase_ == Phase::Trailer ? &headBytes_ : &budget);
      if (phase_ == Phase::Trailer ? headBytes_ > limits_.maxHeadBytes : line_.size() > kMaxChunkLine) {
        Refuse(phase_ == Phase::Trailer ? 431 : 400,
               phase_ == Phase::Trailer ? "trailer too large" : "chunk line too long");
        return used;
      }
      if (!whole) return used;
      std::string line = std::move(line_);
      line_.clear();
      if (phase_ == Phase::ChunkSize) {
        TakeChunkLine(line);
      } else if (phase_ == Phase::ChunkDataEnd) {
        if (!line.empty())
          Refuse(400, "chunk longer than its size");
        else
          phase_ = Phase::ChunkSize;
      } else if (line.empty()) {
        phase_ = Phase::Head;
      } else {
        TakeHeadLine(line);
      }
      break;
    }
    case Phase::Head:
      break;
  }
  // Phase Head marks the end of the body here, reached after the last counted byte or the blank
  // line that ends the trailers. Chunks come out joined under their total length: 5 and 3 bytes
  // give "Content-Length: 8".
  if (state_ == State::Reading && phase_ == Phase::Head) {
    state_ = State::Complete;
    out_ = requestLine_ + "\r\n" + headers_ + "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n" + body_;
    body_.clear();
  }
  return used;
}

}  // namespace quillet::server

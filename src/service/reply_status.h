#pragma once
// What became of one request to the service, in the words a window reports it: the service client judges
// the answers (service/reply.h), the client's jobs pass it on and its windows show the failures
// (app/reply_failure.h).
namespace quillet {

enum class ReplyStatus {
  kOk,            // `success` was present and true
  kNoAnswer,      // the transport failed: nothing arrived
  kLoginExpired,  // the bare text "login error": the service no longer takes the access token
  kRefused,       // `success` was false; the service's `message` says why when it gave one
  kBadAnswer,     // an answer arrived but is not the envelope (empty, not JSON, no boolean `success`)
};

}  // namespace quillet

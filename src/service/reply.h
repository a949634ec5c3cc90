#pragma once
// A service request's outcome as a value: the status a window acts on, the service's own message and the
// parsed answer. Every caller of the service gets one of these instead of transport codes, so that the
// answer rules live in one place.
//
//   Reply reply = GetReply(client, addresses.fpInfo + "?uuid=" + id, token);
//   if (!reply.ok()) return ShowReplyFailure(window, reply, "查询失败");   // app/reply_failure.h
//   const rapidjson::Value* result = reply.answer.ResultObject();
//
// Safe on any thread; a Reply owns all it holds.
#include <string>
#include <string_view>

#include "service/answer.h"
#include "service/reply_status.h"
#include "service/service_client.h"

namespace quillet {

struct Reply {
  ReplyStatus status = ReplyStatus::kNoAnswer;
  Transfer transfer = Transfer::kFailed;
  std::string message;  // the answer's `message` when present (active code page), else empty
  std::string body;     // the body converted to the active code page; empty when nothing arrived
  Answer answer;        // the parsed body (an object without members unless a JSON object arrived)

  bool ok() const { return status == ReplyStatus::kOk; }
};

// Judges what the transport brought: a failed transfer is kNoAnswer; the bare "login error" text is
// kLoginExpired; a JSON object with `success` true is kOk, false is kRefused; anything else kBadAnswer.
Reply JudgeReply(Transfer transfer, std::string_view utf8Body);

// The transport operations of ServiceClient, judged. A request whose token the service turns away is sent
// once more after the session's tokens were renewed (session_tokens.h), when the token was the session's.
Reply GetReply(const ServiceClient& client, const std::string& url, const std::string& token);
Reply PostJsonReply(const ServiceClient& client, const std::string& url, const std::string& token,
                    const std::string& json, long timeoutMs);
Reply PostFormReply(const ServiceClient& client, const std::string& url, const std::string& form, long timeoutMs);

// A short English text for logs ("ok", "no answer", ...).
const char* ReplyStatusText(ReplyStatus status);

}  // namespace quillet

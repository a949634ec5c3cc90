/*
 * Turns the raw outcome of a transfer into a Reply and repeats a request once when its token was
 * rejected. The token-carrying functions wrap their send step in a lambda, which WithRenewal calls
 * with the given token and, if needed, again with a renewed one. Each send ends in JudgeReply,
 * where the status is decided from the transfer and the body. PostFormReply carries no token and
 * so skips the renewal.
 */
#include "service/reply.h"

#include "common/codecs.h"
#include "service/session_tokens.h"

namespace quillet {

Reply JudgeReply(Transfer transfer, std::string_view utf8Body) {
  Reply reply;
  reply.transfer = transfer;
  if (transfer != Transfer::kOk) return reply;  // kNoAnswer: nothing is read
  // Tested on the raw bytes before parsing, because this bare text would otherwise parse as an
  // empty answer and end up as kBadAnswer.
  if (IsLoginError(utf8Body)) {
    reply.status = ReplyStatus::kLoginExpired;
    reply.body = std::string(utf8Body);
    return reply;
  }
  // The conversion must come before Parse, which expects text in the active code page; message and
  // the answer's strings are then in that code page too.
  reply.body = Utf8ToAnsi(utf8Body);
  reply.answer = Answer::Parse(reply.body);
  reply.message = reply.answer.Message().value_or("");
  if (!reply.answer.HasSuccess()) {
    reply.status = ReplyStatus::kBadAnswer;
  } else {
    reply.status = reply.answer.Succeeded() ? ReplyStatus::kOk : ReplyStatus::kRefused;
  }
  return reply;
}

namespace {

// Sends with the token; when the service turns the token away, the session's tokens are renewed (one
// renewal for every request that meets it) and the request is sent once more with the new token.
template <typename Send>
Reply WithRenewal(const ServiceClient& client, const std::string& token, Send send) {
  Reply reply = send(token);
  // An empty token means the request was sent without a session, so there is nothing to renew.
  if (token.empty() || !TokenRejected(reply)) return reply;
  std::optional<std::string> renewed = CurrentTokens().RenewAfterRejection(token, client.stopFlag());
  if (!renewed) return reply;
  // The second reply is returned as it is, even if the new token is rejected too, so a request is
  // sent at most twice. If the renewal gave nothing, the caller gets the first reply.
  return send(*renewed);
}

}  // namespace

Reply GetReply(const ServiceClient& client, const std::string& url, const std::string& token) {
  return WithRenewal(client, token, [&](const std::string& t) {
    std::string body;
    Transfer transfer = client.GetWithToken(url, t, &body);
    return JudgeReply(transfer, body);
  });
}

Reply PostJsonReply(const ServiceClient& client, const std::string& url, const std::string& token,
                    const std::string& json, long timeoutMs) {
  return WithRenewal(client, token, [&](const std::string& t) {
    std::string body;
    Transfer transfer = client.PostJson(url, t, json, &body, timeoutMs);
    return JudgeReply(transfer, body);
  });
}

Reply PostFormReply(const ServiceClient& client, const std::string& url, const std::string& form, long timeoutMs) {
  std::string body;
  Transfer t = client.PostForm(url, form, &body, timeoutMs);
  return JudgeReply(t, body);
}

const char* ReplyStatusText(ReplyStatus status) {
  switch (status) {
    case ReplyStatus::kOk:
      return "ok";
    case ReplyStatus::kNoAnswer:
      return "no answer";
    case ReplyStatus::kLoginExpired:
      return "login expired";
    case ReplyStatus::kRefused:
      return "refused";
    case ReplyStatus::kBadAnswer:
      return "bad answer";
  }
  return "bad answer";
}

}  // namespace quillet

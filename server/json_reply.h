#pragma once
// Answers in the service's envelope: {"success", "message", "code", "result"}; errors of the web server
// itself (unknown path, oversized or unreadable request) also carry "status".
#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>
#include <string>

namespace quillet::server {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

inline constexpr int kCodeOk = 200;
inline constexpr int kCodeBadRequest = 400;
inline constexpr int kCodeUnauthorized = 401;
inline constexpr int kCodeForbidden = 403;
inline constexpr int kCodeNotFound = 404;
inline constexpr int kCodeConflict = 409;
inline constexpr int kCodeTooMany = 429;
inline constexpr int kCodeInternal = 500;
inline constexpr int kCodeUnavailable = 503;
// Insufficient Storage: what a server error becomes when the disk is full.
inline constexpr int kStatusNoSpace = 507;
inline constexpr const char* kNoSpaceMessage = "服务器存储空间不足";

// success true; `result` writes exactly one JSON value (omitted when empty); `members` writes further
// keys and values of the envelope after it, for answers whose result older clients read as it is.
void ReplySuccess(httplib::Response& res, const std::string& message,
                  const std::function<void(JsonWriter&)>& result = {},
                  const std::function<void(JsonWriter&)>& members = {});
// success false with the reason; the HTTP status says the same for peers that read it.
void ReplyFailure(httplib::Response& res, int httpStatus, int code, const std::string& message);
// A 500 of either kind is answered 507 kNoSpaceMessage when the request's thread met a full disk.
void ReplyServerError(httplib::Response& res, int httpStatus, const std::string& message);
// The bare text a GET with an unknown or expired access token gets.
void ReplyLoginError(httplib::Response& res);

void WriteString(JsonWriter& w, const std::string& s);

}  // namespace quillet::server

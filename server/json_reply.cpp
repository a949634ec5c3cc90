#include "server/json_reply.h"

#include "server/storage_errors.h"

namespace quillet::server {
namespace {
constexpr const char* kJsonType = "application/json;charset=UTF-8";

void Envelope(httplib::Response& res, bool success, int code, const std::string& message, int status,
              const std::function<void(JsonWriter&)>& result, const std::function<void(JsonWriter&)>& members = {}) {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("success");
  w.Bool(success);
  w.Key("message");
  WriteString(w, message);
  w.Key("code");
  w.Int(code);
  if (status) {
    w.Key("status");
    w.Int(status);
  }
  if (result) {
    w.Key("result");
    result(w);
  }
  if (members) members(w);
  w.EndObject();
  res.set_content(buffer.GetString(), buffer.GetSize(), kJsonType);
}

// A server error met on a full disk is told as such.
bool StorageFull(int httpStatus) { return httpStatus == 500 && StorageFullSeen(); }
}  // namespace

void WriteString(JsonWriter& w, const std::string& s) { w.String(s.data(), rapidjson::SizeType(s.size())); }

void ReplySuccess(httplib::Response& res, const std::string& message, const std::function<void(JsonWriter&)>& result,
                  const std::function<void(JsonWriter&)>& members) {
  res.status = 200;
  Envelope(res, true, kCodeOk, message, 0, result, members);
}

void ReplyFailure(httplib::Response& res, int httpStatus, int code, const std::string& message) {
  if (StorageFull(httpStatus)) return ReplyServerError(res, kStatusNoSpace, kNoSpaceMessage);
  res.status = httpStatus;
  Envelope(res, false, code, message, 0, {});
}

void ReplyServerError(httplib::Response& res, int httpStatus, const std::string& message) {
  if (StorageFull(httpStatus)) return ReplyServerError(res, kStatusNoSpace, kNoSpaceMessage);
  res.status = httpStatus;
  Envelope(res, false, httpStatus, message, httpStatus, {});
}

void ReplyLoginError(httplib::Response& res) {
  res.status = 401;
  res.set_content("login error", "text/plain;charset=UTF-8");
}

}  // namespace quillet::server

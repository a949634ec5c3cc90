/*
 * Parses a service reply into a JSON document and reads typed members from it. Parse guarantees an
 * object at the root, so the accessors need no check of their own. They rest on the free functions
 * below, which share Member for the lookup and report a missing member and a wrong type alike.
 * Returned Value pointers belong to the document and must not outlive it.
 */
#include "service/answer.h"

#include "common/codecs.h"
#include "common/json_text.h"

namespace quillet {

Answer Answer::Parse(std::string_view body) {
  Answer a;
  // Broken JSON, or a root such as an array, becomes an empty object: every accessor then finds
  // nothing and Succeeded is false.
  if (!ParseJsonText(a.doc_, body) || !a.doc_.IsObject()) a.doc_.SetObject();
  return a;
}

Answer Answer::FromUtf8(std::string_view utf8Body) { return Parse(Utf8ToAnsi(utf8Body)); }

bool Answer::HasSuccess() const { return BoolMember(doc_, "success").has_value(); }
// Only a JSON true counts; "success": 1 reads as false.
bool Answer::Succeeded() const { return BoolMember(doc_, "success").value_or(false); }
std::optional<std::string> Answer::Message() const { return StringMember(doc_, "message"); }
std::optional<int64_t> Answer::Code() const { return Int64Member(doc_, "code"); }
std::optional<int64_t> Answer::Status() const { return Int64Member(doc_, "status"); }
// Any type is returned, so "result": null gives a non-null pointer to a null value.
const rapidjson::Value* Answer::Result() const { return Member(doc_, "result"); }
const rapidjson::Value* Answer::ResultObject() const { return ObjectMember(doc_, "result"); }

// The whole body must match exactly; even a trailing newline makes this false.
bool IsLoginError(std::string_view rawBody) { return rawBody == kLoginError; }

const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
  // RapidJSON's FindMember requires an object, so other values are turned away first.
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

const rapidjson::Value* ObjectMember(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = Member(object, name);
  return v && v->IsObject() ? v : nullptr;
}

std::optional<std::string> StringMember(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = Member(object, name);
  if (!v || !v->IsString()) return std::nullopt;
  return std::string(v->GetString(), v->GetStringLength());
}

std::optional<int64_t> Int64Member(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = Member(object, name);
  if (!v || !v->IsInt64()) return std::nullopt;
  return v->GetInt64();
}

std::optional<int32_t> Int32Member(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = Member(object, name);
  // Integers outside 32 bits are refused, not truncated: 3000000000 gives nullopt.
  if (!v || !v->IsInt()) return std::nullopt;
  return v->GetInt();
}

std::optional<bool> BoolMember(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = Member(object, name);
  if (!v || !v->IsBool()) return std::nullopt;
  return v->GetBool();
}

std::optional<double> DoubleMember(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = Member(object, name);
  if (!v || !v->IsNumber()) return std::nullopt;
  return v->GetDouble();
}

std::string StringOrIntegerMember(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = Member(object, name);
  if (!v) return {};
  if (v->IsString()) return std::string(v->GetString(), v->GetStringLength());
  if (v->IsInt64()) return std::to_string(v->GetInt64());
  // Reached only by integers above the signed 64-bit maximum. Fractions, booleans and null fall
  // through to the empty string.
  if (v->IsUint64()) return std::to_string(v->GetUint64());
  return {};
}

}  // namespace quillet

#pragma once
// The service's answer envelope and the rules every caller judges an answer by.
//
// A body that is not a JSON object counts as an object without members, so a caller only ever asks
// "is this member present with this type". The bare text "login error" (an access token the service does
// not accept) therefore reads as an empty answer too; IsLoginError tells it apart where a caller must.
#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

inline constexpr std::string_view kLoginError = "login error";

class Answer {
 public:
  // An object without members.
  Answer() { doc_.SetObject(); }
  // Parses a body already converted to the active code page (Utf8ToAnsi).
  static Answer Parse(std::string_view body);
  // Converts a body as received from the service (UTF-8) and parses it.
  static Answer FromUtf8(std::string_view utf8Body);

  // True only when `success` is present, a boolean and true.
  bool Succeeded() const;
  bool HasSuccess() const;
  std::optional<std::string> Message() const;
  std::optional<int64_t> Code() const;
  std::optional<int64_t> Status() const;
  // `result` when present (any type), else null.
  const rapidjson::Value* Result() const;
  // `result` when it is an object, else null.
  const rapidjson::Value* ResultObject() const;
  const rapidjson::Value& Root() const { return doc_; }

 private:
  rapidjson::Document doc_;
};

bool IsLoginError(std::string_view rawBody);

// Typed member access: nullopt / null when absent or of another type.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* name);
const rapidjson::Value* ObjectMember(const rapidjson::Value& object, const char* name);
std::optional<std::string> StringMember(const rapidjson::Value& object, const char* name);
std::optional<int64_t> Int64Member(const rapidjson::Value& object, const char* name);
std::optional<int32_t> Int32Member(const rapidjson::Value& object, const char* name);
std::optional<bool> BoolMember(const rapidjson::Value& object, const char* name);
std::optional<double> DoubleMember(const rapidjson::Value& object, const char* name);
// A text, or an integer written as its digits; "" otherwise. A number with more digits than an int64 holds
// would come as a double and lose digits: the service sends such numbers (a fully digital invoice's 20
// digits) as text.
std::string StringOrIntegerMember(const rapidjson::Value& object, const char* name);

}  // namespace quillet

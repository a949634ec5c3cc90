#pragma once
// JSON text from outside (request bodies, service answers, stored records) parsed without recursion and
// with a bound on nesting: a body of a million '[' is refused like any malformed one, in linear time and
// without exhausting the stack. Stateless; safe on any thread.
#include <rapidjson/document.h>

#include <cstddef>
#include <string_view>

namespace quillet {

// Far deeper than anything the service and the program exchange (an answer nests four or five levels).
inline constexpr size_t kMaxJsonDepth = 64;

// Parses `text` into `doc`. False, with `doc` null, when the text is no JSON, has anything after its value,
// or nests arrays and objects deeper than `maxDepth`.
bool ParseJsonText(rapidjson::Document& doc, std::string_view text, size_t maxDepth = kMaxJsonDepth);

}  // namespace quillet

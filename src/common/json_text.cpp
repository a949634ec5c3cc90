/*
 * Parses JSON into a rapidjson document while counting how deep it nests. ParseJsonText lets the
 * document populate itself from a generator, which runs the reader; the reader's events pass
 * through DepthBound to that same document. A false from a handler method ends the parse with an
 * error, and that becomes the result.
 */
#include "common/json_text.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>

namespace quillet {
namespace {

// Hands the reader's events to the document and stops the parse at the first array or object too deep.
class DepthBound {
 public:
  DepthBound(rapidjson::Document& doc, size_t maxDepth) : doc_(doc), maxDepth_(maxDepth) {}

  bool Null() { return doc_.Null(); }
  bool Bool(bool b) { return doc_.Bool(b); }
  bool Int(int i) { return doc_.Int(i); }
  bool Uint(unsigned u) { return doc_.Uint(u); }
  bool Int64(int64_t i) { return doc_.Int64(i); }
  bool Uint64(uint64_t u) { return doc_.Uint64(u); }
  bool Double(double d) { return doc_.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc_.RawNumber(s, n, copy); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
  bool StartObject() { return Enter() && doc_.StartObject(); }
  bool EndObject(rapidjson::SizeType members) { return Leave() && doc_.EndObject(members); }
  bool StartArray() { return Enter() && doc_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) { return Leave() && doc_.EndArray(elements); }

 private:
  // Counts before the document hears of the new level: with a bound of 2, "[[[" stops at the third
  // bracket.
  bool Enter() { return ++depth_ <= maxDepth_; }
  bool Leave() { return depth_-- > 0; }

  rapidjson::Document& doc_;
  const size_t maxDepth_;
  size_t depth_ = 0;
};

}  // namespace

bool ParseJsonText(rapidjson::Document& doc, std::string_view text, size_t maxDepth) {
  // Drops an earlier value first, so a failed parse leaves null and not old data.
  doc.SetNull();
  bool parsed = false;
  // Populate takes the built value only when the generator succeeds and clears the half-built rest.
  auto generate = [&](rapidjson::Document& target) {
    rapidjson::MemoryStream bytes(text.data(), text.size());
    // Skips a leading UTF-8 byte order mark; the stream is bounded by the size, so the text needs
    // no closing zero.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
    DepthBound handler(target, maxDepth);
    rapidjson::Reader reader;
    // The iterative parser keeps its state on the reader's own heap stack instead of recursing.
    parsed = !reader.Parse<rapidjson::kParseIterativeFlag>(in, handler).IsError();
    return parsed;
  };
  doc.Populate(generate);
  return parsed;
}

}  // namespace quillet

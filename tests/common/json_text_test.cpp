/*
 * Checks that JSON text is either parsed whole or refused, with a limit on nesting depth. Nested
 * builds texts on both sides of that limit, and one document is used again after a refusal to show
 * that nothing of the failed parse stays behind.
 */
#include "common/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

// Repeats open and close depth times around inner: Nested(2, "[", "1", "]") is "[[1]]". An inner
// "[]" adds a level of its own, which is why one row passes kMaxJsonDepth - 1.
std::string Nested(size_t depth, const std::string& open, const std::string& inner, const std::string& close) {
  std::string out;
  for (size_t i = 0; i < depth; ++i) out += open;
  out += inner;
  for (size_t i = 0; i < depth; ++i) out += close;
  return out;
}

TEST(JsonText, ParsesOrRefusesWhole) {
  struct Case {
    std::string text;
    bool parsed;
  } cases[] = {
      {R"({"a":[1,2.5,"x",true,null,{"b":-3}]})", true},
      {"[]", true},
      {"\"text\"", true},
      {Nested(kMaxJsonDepth, "[", "1", "]"), true},
      {Nested(kMaxJsonDepth - 1, "{\"k\":", "[]", "}"), true},
      {Nested(kMaxJsonDepth + 1, "[", "1", "]"), false},
      {Nested(kMaxJsonDepth + 1, "{\"k\":", "0", "}"), false},
      {std::string(1000000, '['), false},
      {std::string(1000000, '{'), false},
      {"{\"a\":" + std::string(1000000, '['), false},
      {"", false},
      {"{\"a\":1} x", false},
      {"{\"a\":}", false},
      {"[1,", false},
  };
  for (const Case& c : cases) {
    rapidjson::Document doc;
    EXPECT_EQ(ParseJsonText(doc, c.text), c.parsed) << c.text.substr(0, 40);
    // A refused text must leave a null document, not the part read so far.
    if (!c.parsed) {
      EXPECT_TRUE(doc.IsNull()) << c.text.substr(0, 40);
    }
  }
}

TEST(JsonText, ValuesAndReuse) {
  rapidjson::Document doc;
  ASSERT_FALSE(ParseJsonText(doc, std::string(100000, '[')));
  ASSERT_TRUE(ParseJsonText(doc, R"({"name":"值","n":12,"list":[1,2]})"));
  EXPECT_STREQ(doc["name"].GetString(), "值");
  EXPECT_EQ(doc["n"].GetInt(), 12);
  EXPECT_EQ(doc["list"].Size(), 2u);
  // A text that is not zero-terminated where it ends.
  const std::string longer = "[7]garbage";
  ASSERT_TRUE(ParseJsonText(doc, std::string_view(longer).substr(0, 3)));
  EXPECT_EQ(doc[0].GetInt(), 7);
  // The third argument replaces the default depth limit and is inclusive: three levels pass, four
  // do not.
  EXPECT_TRUE(ParseJsonText(doc, Nested(3, "[", "", "]"), 3));
  EXPECT_FALSE(ParseJsonText(doc, Nested(4, "[", "", "]"), 3));
}

}  // namespace
}  // namespace quillet

// The settings reader the program and the service share.
#include "common/ini_text.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Feeds ReadIniLines one text mixing skipped and kept lines, compares each result with a table,
// then checks TrimSpace alone.
TEST(IniText, KeysAndValuesWithoutBlanksCommentsOrSections) {
  const std::vector<IniLine> lines = ReadIniLines(
      "# comment\n; comment\n[section]\n\n  service_url =  http://h:1/ \r\nport=0\nno equals sign\nempty =\n");
  // A wrong count must stop the test here, because the loop indexes the four-entry table by
  // lines.size().
  ASSERT_EQ(lines.size(), 4u);
  const struct {
    // Counted from 1 with skipped lines included: four precede service_url, so it is 5.
    int number;
    bool keyed;
    const char* key;
    const char* value;
  } expected[] = {
      {5, true, "service_url", "http://h:1/"}, {6, true, "port", "0"}, {7, false, "", ""}, {8, true, "empty", ""}};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].number, expected[i].number) << i;
    EXPECT_EQ(lines[i].keyed, expected[i].keyed) << i;
    EXPECT_EQ(lines[i].key, expected[i].key) << i;
    EXPECT_EQ(lines[i].value, expected[i].value) << i;
  }
  EXPECT_EQ(TrimSpace(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimSpace(" \n"), "");
}

}  // namespace
}  // namespace quillet

#pragma once
// The settings files of the program and of the service: "key = value" a line. Blank lines, comments (a
// line starting with '#' or ';') and section heads ("[...]") are passed over; keys and values are taken
// without the blanks around them. No Qt; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct IniLine {
  int number = 0;      // 1-based, in the text
  bool keyed = false;  // false: the line has no '=' (key and value are empty)
  std::string key;
  std::string value;
};

// The lines that are neither blank, comments nor section heads, in order.
std::vector<IniLine> ReadIniLines(const std::string& text);

// The text without the blanks, tabs and line breaks at either end.
std::string TrimSpace(std::string_view text);

}  // namespace quillet

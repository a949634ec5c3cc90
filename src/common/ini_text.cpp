/*
 * Splits settings text into trimmed entries; a line without '=' is kept as unkeyed, so the caller
 * can decide what to do with it.
 */
#include "common/ini_text.h"

#include <sstream>

namespace quillet {

std::string TrimSpace(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::vector<IniLine> ReadIniLines(const std::string& text) {
  std::vector<IniLine> lines;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before lines are skipped, so the number matches the line in the text.
    ++number;
    line = TrimSpace(line);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    IniLine entry;
    entry.number = number;
    // The first '=' splits: "a = b=c" gives key "a" and value "b=c".
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      entry.keyed = true;
      entry.key = TrimSpace(std::string_view(line).substr(0, eq));
      entry.value = TrimSpace(std::string_view(line).substr(eq + 1));
    }
    lines.push_back(std::move(entry));
  }
  return lines;
}

}  // namespace quillet

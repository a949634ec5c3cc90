#include "common/log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillet {

void LogLine(std::string_view module, std::string_view text) {
  std::string line = "quillet ";
  line.append(module);
  line += ": ";
  line.append(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);  // one write: stderr is unbuffered
}

bool LogVerbose() {
  // read at each call: it is asked only when a library has something to say
  const char* value = std::getenv("QUILLET_DEBUG");
  return value && *value && std::string_view(value) != "0";
}

}  // namespace quillet

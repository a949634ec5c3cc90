#include "qr_reader.h"

#include <cstdio>

#include "pdf/pdf_engine.h"
#include "support/test_env.h"

namespace quillet::test {

bool ZbarAvailable() { return std::system("command -v zbarimg >/dev/null 2>&1") == 0; }

std::optional<std::string> ReadQr(const PageImage& image) {
  const std::string png = MakeTempDir("qr") + "/page.png";
  PdfEngine writer;
  if (!writer.SavePng(image, png)) return std::nullopt;
  // The path is ours (a fresh temporary folder), quoted for the shell all the same.
  const std::string command = "zbarimg -q --raw '" + png + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char chunk[512];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  if (pclose(pipe) != 0) return std::nullopt;
  size_t end = out.find('\n');
  return out.substr(0, end);
}

}  // namespace quillet::test

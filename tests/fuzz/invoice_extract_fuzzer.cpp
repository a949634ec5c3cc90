// libFuzzer target for invoice extraction from a file's bytes, as the companion service reads every
// upload: InvoiceReader::Read over the OFD and the PDF roads (zip package, XML parts, attachments and
// tags, the QR image and pictures; MuPDF's PDF reading, page text, pictures, region and page draws,
// zxing). The first byte picks the file's extension, which MuPDF takes as a hint for its document
// handler: odd ".pdf", even ".ofd" (the reader itself goes by the content). Limits far below the
// defaults keep each input short; a timeout means a bound does not hold.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "extract/invoice_reader.h"

namespace {

quillet::ReadLimits FuzzLimits() {
  quillet::ReadLimits limits;
  limits.timeMs = 2000;
  limits.maxImagePixels = 4'000'000;
  limits.maxTotalPixels = 16'000'000;
  return limits;
}

// One folder per process: libFuzzer's workers run side by side.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("invoice_extract_fuzzer." + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static quillet::InvoiceReader reader(FuzzLimits());
  const std::string path = (Folder() / (data[0] & 1 ? "input.pdf" : "input.ofd")).string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data) + 1, std::streamsize(size - 1));
  }
  reader.Read(path);
  std::filesystem::remove(path);
  return 0;
}

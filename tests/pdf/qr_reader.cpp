/*
 * Reads a QR symbol from an image by saving it as a PNG through a throwaway engine; a failed save
 * gives nullopt.
 */
#include "qr_reader.h"

#include "pdf/pdf_engine.h"
#include "support/test_env.h"

namespace quillet::test {

std::optional<std::string> ReadQr(const PageImage& image) {
  const std::string png = MakeTempDir("qr") + "/page.png";
  PdfEngine writer;
  if (!writer.SavePng(image, png)) return std::nullopt;
  return ReadQrFromPng(png);
}

}  // namespace quillet::test

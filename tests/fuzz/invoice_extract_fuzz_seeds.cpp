// Writes the seed corpus of invoice_extract_fuzzer into the folder given: code-built OFD invoices behind
// an even first byte, PDF pages behind an odd one (a QR symbol drawn as paths, as a grey picture and as
// a stencil mask, a text line, two symbols on one page).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "hostile_fixtures.h"
#include "ofd_fixtures.h"
#include "pdf_fixtures.h"

namespace {

void Write(const std::string& folder, const std::string& name, char road, const std::string& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.put(road);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string PdfBytes(const std::string& folder, const quillet::test::FixturePage& page) {
  const std::string path = folder + "/.page.pdf";
  if (!quillet::test::WritePdf(path, {page})) return "";
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: invoice_extract_fuzz_seeds FOLDER\n");
    return 2;
  }
  namespace fx = quillet::fixtures;
  namespace t = quillet::test;
  const std::string folder = argv[1];
  Write(folder, "ofd_invoice", 0, fx::MakeInvoice());
  Write(folder, "ofd_draw_params", 0, fx::MakeInvoice(fx::DrawParamInvoiceParts()));
  Write(folder, "ofd_repeated_picture", 0, fx::MakeRepeatedPictureInvoice(300, 20));
  const float h = 842;
  const std::string qr = "01,10,032001900311,25577301,181.14,20201112,58569302723370975117,989C,";
  const std::string other = "01,04,032001900311,25577302,18.00,20201112,58569302723370975117,989D,";
  const struct {
    const char* name;
    t::FixturePage page;
  } pages[] = {
      {"pdf_qr_paths", {595, h, t::QrContents(qr, 30, 30, 2.2f, h) + "BT /F1 10 Tf 300 700 Td (No 25577301) Tj ET\n"}},
      {"pdf_qr_picture", {595, h, t::ImageContents("Qr", 470, 720, 80, h), {t::QrImage("Qr", qr, 2, false)}}},
      {"pdf_qr_mask", {595, h, t::ImageContents("Qr", 30, 30, 80, h), {t::QrImage("Qr", qr, 1, true)}}},
      {"pdf_two_symbols", {595, h, t::QrContents(qr, 30, 30, 2.0f, h) + t::QrContents(other, 150, 30, 2.0f, h)}},
  };
  for (const auto& p : pages) Write(folder, p.name, 1, PdfBytes(folder, p.page));
  return 0;
}

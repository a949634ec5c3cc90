#include "pdf_fixtures.h"

#include <qrencode.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace quillet::test {

bool WritePdf(const std::string& path, const std::vector<FixturePage>& pages, const FixtureOptions& options) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) return false;
  pdf_write_options write = pdf_default_write_options;
  if (options.userPassword) {
    write.do_encrypt = PDF_ENCRYPT_AES_256;
    write.permissions = -1;
    std::snprintf(write.upwd_utf8, sizeof write.upwd_utf8, "%s", options.userPassword->c_str());
    std::snprintf(write.opwd_utf8, sizeof write.opwd_utf8, "%s", options.ownerPassword.c_str());
  }
  write.do_compress = options.compress ? 1 : 0;
  pdf_document* volatile doc = nullptr;
  volatile bool ok = true;
  fz_try(ctx) {
    doc = pdf_create_document(ctx);
    for (const FixturePage& spec : pages) {
      pdf_obj* resources = pdf_new_dict(ctx, doc, 1);
      fz_buffer* contents = fz_new_buffer_from_copied_data(
          ctx, reinterpret_cast<const unsigned char*>(spec.contents.data()), spec.contents.size());
      pdf_obj* page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, spec.width, spec.height), 0, resources, contents);
      pdf_insert_page(ctx, doc, -1, page);
      pdf_drop_obj(ctx, page);
      fz_drop_buffer(ctx, contents);
      pdf_drop_obj(ctx, resources);
    }
    pdf_save_document(ctx, doc, path.c_str(), &write);
  }
  fz_always(ctx) { pdf_drop_document(ctx, doc); }
  fz_catch(ctx) { ok = false; }
  fz_drop_context(ctx);
  return ok;
}

FixturePage EndlessPage(int fills) {
  static const std::string kFill = "0 0 600 800 re f\n";
  FixturePage page;
  page.width = 600;
  page.height = 800;
  page.contents.reserve(kFill.size() * size_t(fills));
  for (int i = 0; i < fills; ++i) page.contents += kFill;
  return page;
}

std::vector<std::vector<bool>> QrModules(const std::string& text) {
  constexpr int kQuiet = 4;
  QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code) return {};
  const int size = code->width + 2 * kQuiet;
  std::vector<std::vector<bool>> rows(size, std::vector<bool>(size, false));
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x) rows[y + kQuiet][x + kQuiet] = code->data[y * code->width + x] & 1;
  QRcode_free(code);
  return rows;
}

std::string QrContents(const std::string& text, float x, float y, float module, float pageHeight) {
  std::string out = "q 0 0 0 rg\n";
  const auto rows = QrModules(text);
  char cell[96];
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t col = 0; col < rows[row].size(); ++col) {
      if (!rows[row][col]) continue;
      std::snprintf(cell, sizeof cell, "%.2f %.2f %.2f %.2f re\n", x + col * module,
                    pageHeight - y - (row + 1) * module, module, module);
      out += cell;
    }
  }
  return out + "f Q\n";
}

}  // namespace quillet::test

/*
 * Builds small PDFs and the drawing operators that go into them. WritePdf turns page specs into a
 * saved file through MuPDF and hands pages with image XObjects to AddImages. QrModules makes the
 * module grid, which QrContents turns into filled rectangles and QrImage into samples;
 * ImageContents writes the operators that draw such an image by name. Both operator writers take y
 * from the top of the page and flip it to PDF's bottom-left origin.
 */
#include "pdf_fixtures.h"

#include <qrencode.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace quillet::test {
namespace {

// MuPDF reports errors by jumping to the nearest fz_try, so this must run inside the caller's
// block.
void AddImages(fz_context* ctx, pdf_document* doc, pdf_obj* resources, const std::vector<FixtureImage>& images) {
  pdf_obj* xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), int(images.size()));
  for (const FixtureImage& image : images) {
    pdf_obj* dict = pdf_new_dict(ctx, doc, 6);
    pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
    pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Image));
    pdf_dict_put_int(ctx, dict, PDF_NAME(Width), image.width);
    pdf_dict_put_int(ctx, dict, PDF_NAME(Height), image.height);
    if (image.mask) {
      pdf_dict_put_bool(ctx, dict, PDF_NAME(ImageMask), 1);
      pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerComponent), 1);
    } else {
      pdf_dict_put(ctx, dict, PDF_NAME(ColorSpace), PDF_NAME(DeviceGray));
      pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerComponent), 8);
    }
    fz_buffer* samples = fz_new_buffer_from_copied_data(
        ctx, reinterpret_cast<const unsigned char*>(image.samples.data()), image.samples.size());
    // The final 0 marks the samples as uncompressed; any compression is left to the save options.
    pdf_obj* ref = pdf_add_stream(ctx, doc, samples, dict, 0);
    fz_drop_buffer(ctx, samples);
    pdf_drop_obj(ctx, dict);
    // Takes over the reference in `ref`, so there is no separate drop as there is for `dict`.
    pdf_dict_puts_drop(ctx, xobjects, image.name.c_str(), ref);
  }
}

}  // namespace

bool WritePdf(const std::string& path, const std::vector<FixturePage>& pages, const FixtureOptions& options) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) return false;
  pdf_write_options write = pdf_default_write_options;
  if (options.userPassword) {
    write.do_encrypt = PDF_ENCRYPT_AES_256;
    // -1 sets every permission bit, so encryption guards opening the file without restricting its
    // use.
    write.permissions = -1;
    std::snprintf(write.upwd_utf8, sizeof write.upwd_utf8, "%s", options.userPassword->c_str());
    std::snprintf(write.opwd_utf8, sizeof write.opwd_utf8, "%s", options.ownerPassword.c_str());
  }
  write.do_compress = options.compress ? 1 : 0;
  // fz_try is built on setjmp: a local changed inside the block and read after a jump must be
  // volatile to keep its value.
  pdf_document* volatile doc = nullptr;
  volatile bool ok = true;
  fz_try(ctx) {
    doc = pdf_create_document(ctx);
    for (const FixturePage& spec : pages) {
      pdf_obj* resources = pdf_new_dict(ctx, doc, 1);
      if (!spec.images.empty()) AddImages(ctx, doc, resources, spec.images);
      fz_buffer* contents = fz_new_buffer_from_copied_data(
          ctx, reinterpret_cast<const unsigned char*>(spec.contents.data()), spec.contents.size());
      pdf_obj* page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, spec.width, spec.height), 0, resources, contents);
      // -1 appends, so pages keep the order of `pages`.
      pdf_insert_page(ctx, doc, -1, page);
      pdf_drop_obj(ctx, page);
      fz_drop_buffer(ctx, contents);
      pdf_drop_obj(ctx, resources);
    }
    pdf_save_document(ctx, doc, path.c_str(), &write);
  }
  // Runs on success and on error alike; `doc` is still null if creating it failed. The context
  // must outlive this drop.
  fz_always(ctx) { pdf_drop_document(ctx, doc); }
  fz_catch(ctx) { ok = false; }
  fz_drop_context(ctx);
  return ok;
}

// Each fill is 17 bytes, so the default 2,000,000 make 34,000,000 bytes of operators before
// compression.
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
  // Version 0 lets libqrencode pick the smallest symbol that fits. A 21-module symbol becomes 29
  // rows once the quiet zone is on both sides.
  QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code) return {};
  const int size = code->width + 2 * kQuiet;
  std::vector<std::vector<bool>> rows(size, std::vector<bool>(size, false));
  // Only the lowest bit of a libqrencode module says dark; the other bits describe its role in the
  // symbol.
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
      // `re` takes the lower-left corner, hence row + 1. With y 0, module 2 and page height 100,
      // row 4 starts at 90 and covers 8 to 10 points from the top.
      std::snprintf(cell, sizeof cell, "%.2f %.2f %.2f %.2f re\n", x + col * module,
                    pageHeight - y - (row + 1) * module, module, module);
      out += cell;
    }
  }
  // All rectangles form one path, painted by this single fill.
  return out + "f Q\n";
}

FixtureImage QrImage(const std::string& name, const std::string& text, int pixels, bool mask) {
  const auto rows = QrModules(text);
  FixtureImage image;
  image.name = name;
  image.mask = mask;
  image.width = image.height = int(rows.size()) * pixels;
  // Mask rows round up to whole bytes: 87 pixels take (87 + 7) / 8 = 11.
  const int rowBytes = mask ? (image.width + 7) / 8 : image.width;
  // A mask starts all ones, which paints nothing, so the padding bits stay unpainted too.
  image.samples.assign(size_t(rowBytes) * size_t(image.height), mask ? '\xff' : '\0');
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool dark = rows[size_t(y / pixels)][size_t(x / pixels)];
      if (mask) {
        // The leftmost pixel is the highest bit: x = 10 clears 0x20 in the row's second byte.
        if (dark) image.samples[size_t(y * rowBytes + x / 8)] &= char(~(0x80 >> (x % 8)));
      } else {
        image.samples[size_t(y * rowBytes + x)] = dark ? '\0' : '\xff';
      }
    }
  }
  return image;
}

std::string ImageContents(const std::string& name, float x, float y, float side, float pageHeight) {
  char buf[160];
  // An image fills the unit square, so the matrix scales it to `side` and moves its lower-left
  // corner: y 10 and side 50 on a 200-point page give 140.
  std::snprintf(buf, sizeof buf, "q %.2f 0 0 %.2f %.2f %.2f cm /%s Do Q\n", side, side, x, pageHeight - y - side,
                name.c_str());
  return buf;
}

}  // namespace quillet::test

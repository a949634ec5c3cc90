#include "pdf/qr_image.h"

#include "pdf/draw_on_white.h"
#include "pdf/engine_context.h"
#include "pdf/mupdf_call.h"
#include "pdf/read_budget.h"

namespace quillet {

std::shared_ptr<const PageImage> DecodeQrImage(PdfEngine& engine, const std::string& jbig2) {
  engine.Reset();
  fz_context* ctx = PdfEngineContext::Of(engine);
  if (!ctx || jbig2.empty()) return nullptr;
  const auto* bytes = reinterpret_cast<const unsigned char*>(jbig2.data());
  ReadBudget* budget = engine.Budget();
  if (budget && budget->Expired()) return nullptr;
  fz_buffer* volatile buffer = nullptr;
  fz_image* volatile header = nullptr;
  fz_pixmap* volatile bits = nullptr;
  fz_image* volatile picture = nullptr;
  const int code = mupdf::Call(ctx, [&] {
    // Under a read's budget the page size its header states must fit before any of it is decoded: a
    // JBIG2 page of a few bytes may claim billions of pixels.
    if (budget) {
      buffer = fz_new_buffer_from_shared_data(ctx, bytes, jbig2.size());
      header = fz_new_image_from_buffer(ctx, buffer);
      if (!budget->Spend(int64_t(header->w) * int64_t(header->h) + int64_t(kQrImageSize) * kQrImageSize))
        fz_throw(ctx, FZ_ERROR_GENERIC, "QR image beyond the pixel budget");
    }
    bits = fz_load_jbig2_subimage(ctx, bytes, jbig2.size(), 0);
    picture = fz_new_image_from_pixmap(ctx, bits, nullptr);
  });
  // White underneath, so nothing undefined shows should the symbol not cover the whole square.
  std::shared_ptr<PageImage> image;
  if (code == FZ_ERROR_NONE) {
    image = mupdf::DrawOnWhite(
        ctx, engine.State().colorspace, fz_irect{0, 0, kQrImageSize, kQrImageSize}, [&](fz_device* device) {
          fz_fill_image(ctx, device, picture, fz_make_matrix(kQrImageSize, 0, 0, kQrImageSize, 0, 0), 1.0f,
                        fz_default_color_params);
        });
  }
  fz_drop_image(ctx, picture);
  fz_drop_pixmap(ctx, bits);
  fz_drop_image(ctx, header);
  fz_drop_buffer(ctx, buffer);
  if (!image) return nullptr;
  engine.SetImage(image);
  return image;
}

}  // namespace quillet

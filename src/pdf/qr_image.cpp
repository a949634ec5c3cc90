#include "pdf/qr_image.h"

#include <cstring>

#include "pdf/mupdf_call.h"

namespace quillet {

std::shared_ptr<const PageImage> DecodeQrImage(PdfEngine& engine, const std::string& jbig2) {
  engine.Reset();
  fz_context* ctx = engine.Context();
  std::shared_ptr<PageImage> image = PageImage::Allocate(kQrImageSize, kQrImageSize);
  if (!ctx || !image || jbig2.empty()) return nullptr;
  // White underneath, so nothing undefined shows should the symbol not cover the whole square.
  std::memset(image->MutableData(), 255, image->SizeInBytes());

  const auto* bytes = reinterpret_cast<const unsigned char*>(jbig2.data());
  const size_t size = jbig2.size();
  fz_pixmap* volatile bits = nullptr;
  fz_image* volatile picture = nullptr;
  fz_pixmap* volatile target = nullptr;
  fz_device* volatile device = nullptr;
  volatile bool failed = false;
  fz_try(ctx) {
    bits = fz_load_jbig2_subimage(ctx, bytes, size, 0);
    picture = fz_new_image_from_pixmap(ctx, bits, nullptr);
    target = fz_new_pixmap_with_data(ctx, engine.State().colorspace, kQrImageSize, kQrImageSize, nullptr, 1,
                                     image->Stride(), image->MutableData());
    device = fz_new_draw_device(ctx, fz_identity, target);
    fz_fill_image(ctx, device, picture, fz_make_matrix(kQrImageSize, 0, 0, kQrImageSize, 0, 0), 1.0f,
                  fz_default_color_params);
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, target);
    fz_drop_image(ctx, picture);
    fz_drop_pixmap(ctx, bits);
  }
  fz_catch(ctx) { failed = true; }
  if (failed) return nullptr;
  engine.SetImage(image);
  return image;
}

}  // namespace quillet

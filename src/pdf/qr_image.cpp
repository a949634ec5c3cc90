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

std::shared_ptr<const PageImage> DecodePicture(PdfEngine& engine, const std::string& bytes) {
  engine.Reset();
  fz_context* ctx = engine.Context();
  if (!ctx || bytes.empty()) return nullptr;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // A JBIG2 file as OFD packages keep it; anything else by its own signature.
  const bool jbig2 = bytes.compare(0, 8, "\x97JB2\r\n\x1a\n") == 0;
  fz_buffer* volatile buffer = nullptr;
  fz_pixmap* volatile bits = nullptr;
  fz_image* volatile picture = nullptr;
  fz_pixmap* volatile target = nullptr;
  fz_device* volatile device = nullptr;
  std::shared_ptr<PageImage> image;
  volatile bool failed = false;
  fz_try(ctx) {
    if (jbig2) {
      bits = fz_load_jbig2_subimage(ctx, data, bytes.size(), 0);
      picture = fz_new_image_from_pixmap(ctx, bits, nullptr);
    } else {
      buffer = fz_new_buffer_from_copied_data(ctx, data, bytes.size());
      picture = fz_new_image_from_buffer(ctx, buffer);
    }
    const int w = picture->w, h = picture->h;
    if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) fz_throw(ctx, FZ_ERROR_GENERIC, "picture size");
    image = PageImage::Allocate(w, h);
    if (!image) fz_throw(ctx, FZ_ERROR_GENERIC, "no memory");
    std::memset(image->MutableData(), 255, image->SizeInBytes());
    target = fz_new_pixmap_with_data(ctx, engine.State().colorspace, w, h, nullptr, 1, image->Stride(),
                                     image->MutableData());
    device = fz_new_draw_device(ctx, fz_identity, target);
    fz_fill_image(ctx, device, picture, fz_make_matrix(w, 0, 0, h, 0, 0), 1.0f, fz_default_color_params);
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, target);
    fz_drop_image(ctx, picture);
    fz_drop_pixmap(ctx, bits);
    fz_drop_buffer(ctx, buffer);
  }
  fz_catch(ctx) { failed = true; }
  if (failed || !image) return nullptr;
  engine.SetImage(image);
  return image;
}

}  // namespace quillet

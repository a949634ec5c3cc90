#include "pdf/image_decode.h"

#include <algorithm>
#include <cstring>

#include "pdf/mupdf_call.h"

namespace quillet {

std::shared_ptr<const PageImage> DecodePicture(PdfEngine& engine, const std::string& bytes, int minSide) {
  engine.Reset();
  fz_context* ctx = engine.Context();
  if (!ctx || bytes.empty()) return nullptr;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  fz_buffer* volatile buffer = nullptr;
  fz_image* volatile picture = nullptr;
  volatile int width = 0;
  volatile int height = 0;
  int code = mupdf::Call(ctx, [&] {
    buffer = fz_new_buffer_from_copied_data(ctx, data, bytes.size());
    picture = fz_new_image_from_buffer(ctx, buffer);
    width = picture->w;
    height = picture->h;
  });
  if (code != FZ_ERROR_NONE || width <= 0 || height <= 0 || width > kMaxDecodedSide || height > kMaxDecodedSide) {
    fz_drop_image(ctx, picture);
    fz_drop_buffer(ctx, buffer);
    return nullptr;
  }
  int scale = 1;
  while (minSide > 0 && std::min(width, height) * scale < minSide && scale < 16) ++scale;
  const int w = width * scale;
  const int h = height * scale;
  std::shared_ptr<PageImage> image = PageImage::Allocate(w, h);
  if (!image) {
    fz_drop_image(ctx, picture);
    fz_drop_buffer(ctx, buffer);
    return nullptr;
  }
  std::memset(image->MutableData(), 255, image->SizeInBytes());
  fz_pixmap* volatile target = nullptr;
  fz_device* volatile device = nullptr;
  volatile bool failed = false;
  fz_try(ctx) {
    target = fz_new_pixmap_with_data(ctx, engine.State().colorspace, w, h, nullptr, 1, image->Stride(),
                                     image->MutableData());
    device = fz_new_draw_device(ctx, fz_identity, target);
    fz_fill_image(ctx, device, picture, fz_make_matrix(float(w), 0, 0, float(h), 0, 0), 1.0f, fz_default_color_params);
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, target);
    fz_drop_image(ctx, picture);
    fz_drop_buffer(ctx, buffer);
  }
  fz_catch(ctx) { failed = true; }
  if (failed) return nullptr;
  engine.SetImage(image);
  return image;
}

}  // namespace quillet

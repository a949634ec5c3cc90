#pragma once
// Private to src/pdf: a new white BGRA image that MuPDF's draw device paints on.
#include <cstring>
#include <memory>

#include "pdf/mupdf_call.h"
#include "pdf/page_image.h"

namespace quillet::mupdf {

// An image covering `box` (device pixels; its origin is the box's top-left corner), white, on which
// `draw(device)` paints. `draw` runs inside fz_try under mupdf::Call's rules. Null when the image cannot
// be had or drawing failed.
template <class Draw>
std::shared_ptr<PageImage> DrawOnWhite(fz_context* ctx, fz_colorspace* bgr, const fz_irect& box, Draw&& draw) {
  std::shared_ptr<PageImage> image = PageImage::Allocate(box.x1 - box.x0, box.y1 - box.y0);
  if (!image) return nullptr;
  std::memset(image->MutableData(), 255, image->SizeInBytes());
  fz_pixmap* volatile target = nullptr;
  fz_device* volatile device = nullptr;
  const int code = Call(ctx, [&] {
    target = fz_new_pixmap_with_bbox_and_data(ctx, bgr, box, nullptr, 1, image->MutableData());
    device = fz_new_draw_device(ctx, fz_identity, target);
    draw(static_cast<fz_device*>(device));
    fz_close_device(ctx, device);
  });
  Call(ctx, [&] {
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, target);
  });
  return code == FZ_ERROR_NONE ? image : nullptr;
}

}  // namespace quillet::mupdf

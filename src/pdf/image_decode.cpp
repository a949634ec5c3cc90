/*
 * Turns the bytes of an encoded picture into a white-backed 32-bit image through MuPDF, or reads
 * only its dimensions. Both entry points borrow the engine's context, resetting the engine first
 * when it has none. Decoding checks the size, picks a whole-number enlargement and charges the
 * read budget before any pixels are unpacked, then converts to the engine's colour space and
 * copies the result out. MuPDF objects are dropped on success and failure alike.
 */
#include "pdf/image_decode.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "pdf/engine_context.h"
#include "pdf/mupdf_call.h"
#include "pdf/read_budget.h"

namespace quillet {
namespace {

// Copies the decoded BGR(A) pixels into `image`, `scale` times both ways, each pixel composited over white
// (MuPDF keeps colour premultiplied by alpha).
void CopyScaled(const fz_pixmap& pixels, int scale, PageImage& image) {
  const int width = pixels.w, height = pixels.h, n = pixels.n;
  const bool alpha = pixels.alpha != 0;
  const ptrdiff_t inStride = pixels.stride;
  const unsigned char* samples = pixels.samples;
  const size_t outStride = size_t(image.Stride());
  unsigned char* data = image.MutableData();
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = samples + y * inStride;
    // Steps by the image's own stride, which need not equal its width times four.
    unsigned char* row = data + size_t(y) * size_t(scale) * outStride;
    unsigned char* out = row;
    for (int x = 0; x < width; ++x, in += n) {
      // With premultiplied colour, white adds just 255 - alpha: alpha 128 and blue 64 give 64 +
      // 127 = 191. The clamp catches samples larger than their alpha.
      const int under = alpha ? 255 - in[3] : 0;
      const unsigned char b = static_cast<unsigned char>(std::min(255, in[0] + under));
      const unsigned char g = static_cast<unsigned char>(std::min(255, in[1] + under));
      const unsigned char r = static_cast<unsigned char>(std::min(255, in[2] + under));
      for (int k = 0; k < scale; ++k, out += 4) {
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = 255;
      }
    }
    // The first row of each block is already widened, so the other scale - 1 rows are plain copies
    // of it.
    for (int k = 1; k < scale; ++k) std::memcpy(row + size_t(k) * outStride, row, outStride);
  }
}

}  // namespace

// Empty when there is no context, no bytes, or MuPDF cannot read the header; no pixels are
// decoded.
std::optional<PictureSize> PictureHeaderSize(PdfEngine& engine, const std::string& bytes) {
  if (!PdfEngineContext::Of(engine)) engine.Reset();
  fz_context* ctx = PdfEngineContext::Of(engine);
  if (!ctx || bytes.empty()) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  fz_buffer* volatile buffer = nullptr;
  fz_image* volatile picture = nullptr;
  PictureSize size;
  const int code = mupdf::Call(ctx, [&] {
    // Borrows the caller's bytes without copying, so they must stay alive until both drops below.
    buffer = fz_new_buffer_from_shared_data(ctx, data, bytes.size());
    picture = fz_new_image_from_buffer(ctx, buffer);
    size = {picture->w, picture->h};
  });
  fz_drop_image(ctx, picture);
  fz_drop_buffer(ctx, buffer);
  if (code != FZ_ERROR_NONE || size.width <= 0 || size.height <= 0) return std::nullopt;
  return size;
}

// `minSide` <= 0 means no enlargement. Null on any failure, and then the engine's image is not
// replaced.
std::shared_ptr<const PageImage> DecodePicture(PdfEngine& engine, const std::string& bytes, int minSide) {
  // A context of its own per picture costs more than decoding a small one: keep the engine's.
  if (!PdfEngineContext::Of(engine)) engine.Reset();
  fz_context* ctx = PdfEngineContext::Of(engine);
  if (!ctx || bytes.empty()) return nullptr;
  ReadBudget* budget = engine.Budget();
  if (budget && budget->Expired()) return nullptr;
  const int64_t maxPixels = budget ? std::min(kMaxDecodedPixels, budget->Limits().maxImagePixels) : kMaxDecodedPixels;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  fz_buffer* volatile buffer = nullptr;
  fz_image* volatile picture = nullptr;
  fz_pixmap* volatile decoded = nullptr;
  fz_pixmap* volatile bgr = nullptr;
  // Whole pixels each way: a QR symbol keeps sharp modules. Chosen from the header's size, before
  // decoding, so that a picture the budget has no room for is never decoded.
  volatile int scale = 1;
  int code = mupdf::Call(ctx, [&] {
    // A copy, so that whatever MuPDF keeps of the picture does not depend on `bytes`.
    buffer = fz_new_buffer_from_copied_data(ctx, data, bytes.size());
    picture = fz_new_image_from_buffer(ctx, buffer);
    const int w = picture->w, h = picture->h;
    if (w <= 0 || h <= 0 || w > kMaxDecodedSide || h > kMaxDecodedSide || int64_t(w) * h > kMaxDecodedPixels)
      fz_throw(ctx, FZ_ERROR_GENERIC, "picture too large");
    // Widened before multiplying, since the product of two int sides could overflow.
    const int64_t pixels = int64_t(w) * int64_t(h);
    int s = 1;
    while (minSide > 0 && std::min(w, h) * s < minSide && s < 16 && pixels * (s + 1) * (s + 1) <= maxPixels) ++s;
    scale = s;
    // Charges the enlarged size: 100 × 80 with `minSide` 300 gets s = 4 (80 × 4 = 320), if the
    // limit allows, and costs 8000 × 16 = 128,000 pixels.
    if (budget && !budget->Spend(pixels * s * s)) fz_throw(ctx, FZ_ERROR_GENERIC, "picture beyond the pixel budget");
    decoded = fz_get_pixmap_from_image(ctx, picture, nullptr, nullptr, nullptr, nullptr);
    // Never more pixels than the header promised (and the budget was asked for).
    if (!decoded->colorspace || decoded->w <= 0 || decoded->h <= 0 || decoded->w > w || decoded->h > h)
      fz_throw(ctx, FZ_ERROR_GENERIC, "picture not decoded whole");
    // The final 1 keeps alpha, which CopyScaled needs for compositing over white.
    bgr = fz_convert_pixmap(ctx, decoded, engine.State().colorspace, nullptr, nullptr, fz_default_color_params, 1);
  });
  // Reached after a throw too: pointers not yet assigned are still null, which MuPDF's drop
  // functions accept.
  fz_drop_pixmap(ctx, decoded);
  fz_drop_image(ctx, picture);
  fz_drop_buffer(ctx, buffer);
  std::shared_ptr<PageImage> image;
  if (code == FZ_ERROR_NONE) {
    image = PageImage::Allocate(bgr->w * scale, bgr->h * scale);
    if (image) CopyScaled(*bgr, scale, *image);
  }
  fz_drop_pixmap(ctx, bgr);
  if (!image) return nullptr;
  engine.SetImage(image);
  return image;
}

}  // namespace quillet

/*
 * Allocates page pixel buffers, turning a failed pixel allocation into null.
 */
#include "pdf/page_image.h"

#include <climits>
#include <new>

namespace quillet {

std::shared_ptr<PageImage> PageImage::Allocate(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const size_t stride = size_t(width) * 4;
  // Checking the stride first keeps the 64-bit product from wrapping.
  if (stride > size_t(INT_MAX) || stride * size_t(height) > size_t(INT_MAX)) return nullptr;
  std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[stride * size_t(height)]);
  if (!pixels) return nullptr;
  // std::make_shared could not reach the private constructor.
  return std::shared_ptr<PageImage>(new PageImage(width, height, std::move(pixels)));
}

}  // namespace quillet

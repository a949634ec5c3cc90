#pragma once
// A rendered page: four bytes per pixel in the order blue, green, red, alpha, rows top to bottom, no
// row padding (stride = 4 × width). That is QImage::Format_ARGB32 on little-endian machines, so a widget
// wraps `data()` without copying. Images are shared read-only: the engine drops its reference when it
// draws the next one, and the pixels stay valid for as long as any holder keeps its shared_ptr.
#include <cstddef>
#include <memory>

namespace quillet {

class PageImage {
 public:
  // Null when the size is not positive or the buffer would exceed 2 GiB (more than QImage can hold).
  // The pixels are left uninitialised; the engine clears them before drawing.
  static std::shared_ptr<PageImage> Allocate(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return 4 * width_; }
  size_t SizeInBytes() const { return size_t(Stride()) * size_t(height_); }
  const unsigned char* Data() const { return pixels_.get(); }
  unsigned char* MutableData() { return pixels_.get(); }

 private:
  PageImage(int width, int height, std::unique_ptr<unsigned char[]> pixels)
      : width_(width), height_(height), pixels_(std::move(pixels)) {}

  int width_;
  int height_;
  std::unique_ptr<unsigned char[]> pixels_;
};

}  // namespace quillet

#include "ofd/ofd_picture_cache.h"

#include "ofd/ofd_budget.h"

namespace quillet {
namespace {

// Resource IDs come from the file; pictures that fail to decode are kept too, so their count is bounded.
constexpr size_t kMaxCachedPictures = 4096;

}  // namespace

QImage OfdPictureCache::Get(const std::string& resourceId, const std::function<QImage()>& decode) {
  auto found = pictures_.find(resourceId);
  if (found != pictures_.end()) return found->second;
  QImage picture = decode();
  ++decodes_;
  const int64_t pixels = int64_t(picture.width()) * picture.height();
  if (pixels_ + pixels > kMaxCachedPicturePixels || pictures_.size() >= kMaxCachedPictures) {
    pictures_.clear();
    pixels_ = 0;
  }
  pictures_.emplace(resourceId, picture);
  pixels_ += pixels;
  return picture;
}

}  // namespace quillet

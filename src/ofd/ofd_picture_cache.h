#pragma once
// Decoded pictures of one document by resource ID, so that a picture drawn by many image objects, or
// on many pages whose renderers share the cache, is decoded once.
//
// Bounded by kMaxCachedPicturePixels (ofd_budget.h): a picture that does not fit beside the others
// makes room by dropping them, and one larger picture is kept alone. QtGui only; one thread.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace quillet {

class OfdPictureCache {
 public:
  // The picture of `resourceId`; `decode` makes it (a null image when it cannot) when it is not kept.
  QImage Get(const std::string& resourceId, const std::function<QImage()>& decode);
  // How many times `decode` ran.
  size_t decodes() const { return decodes_; }

 private:
  std::map<std::string, QImage> pictures_;
  int64_t pixels_ = 0;
  size_t decodes_ = 0;
};

}  // namespace quillet

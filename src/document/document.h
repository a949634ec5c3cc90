#pragma once
// One open document, whatever its kind, for the windows, printing and the tools: its pages counted, sized
// and drawn at a resolution into a BGRA page image together with what the drawing has to tell the user.
// An OFD package keeps its model, decoded pictures, QR image and seals for the document's life, so a page
// turn or a zoom step only draws; anything else is a MuPDF document (PDF, XPS, EPUB, CBZ, images).
//
// Thread rule: a document is used by one thread at a time. It may be opened on the UI thread (where a
// password is asked) and drawn on a worker, as long as the owner leaves it alone while the worker draws;
// PageCount and Kind may be read meanwhile. Both kinds draw with resources of their own (a cloned MuPDF
// context, QtGui painting on a QImage), so no other lock is needed. The OFD kind needs a QGuiApplication.
//
// This header is Qt-free: the PDF kind and quillet-render's PDF path build without Qt.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf/page_image.h"
#include "signature/signature_report.h"
#include "signature/trust_roots.h"

namespace quillet {

enum class DocumentKind { kOfd, kMupdf };

// Something the user should hear about a drawn page, in the user's language.
struct PageNotice {
  enum class Kind {
    kDamaged,          // parts of the file could not be read whole
    kIncomplete,       // the page went beyond a drawing budget and shows only what fit
    kPictureTooLarge,  // a picture was left out for its size
    kTooSlow,          // drawing ran out of time and was stopped
    kReducedScale,     // the page is larger than the pixel budget at this resolution: drawn smaller
    kEngine,           // MuPDF's reading of the page (errors in its content, a page that does not load)
  };
  Kind kind;
  std::string text;
};

struct PageRequest {
  int page = 1;                             // 1-based
  float dpi = 96;                           // dots per inch
  bool printing = false;                    // annotations marked for print rather than for the screen
  const std::atomic<bool>* stop = nullptr;  // set by another thread: the drawing ends early
};

struct RenderedPage {
  std::shared_ptr<const PageImage> image;  // null when nothing could be drawn
  int page = 0;                            // 1-based
  float dpi = 0;                           // drawn at: lower than asked for a page over the pixel budget
  std::vector<PageNotice> notices;
  bool stopped = false;  // the stop flag ended the drawing; nothing of it is worth showing
  // The page's own content could not be read (cut by the reader's bounds, a page that does not load):
  // the image, if any, is no picture of it.
  bool unreadable = false;
};

struct PageSizeMm {
  double width = 0;
  double height = 0;
};

class Document {
 public:
  // No page image holds more pixels: a larger page is drawn at the resolution that fits (80 MB of
  // BGRA; an A4 page at the viewer's largest zoom, 432 dpi, is 18 million pixels).
  static constexpr int64_t kMaxPagePixels = 20'000'000;

  virtual ~Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  virtual DocumentKind Kind() const = 0;
  virtual int PageCount() const = 0;
  // The size of page `page` (1-based); nullopt when it cannot be read.
  virtual std::optional<PageSizeMm> PageSize(int page) = 0;
  virtual RenderedPage Render(const PageRequest& request) = 0;

  // The path it was opened from, and the password that opened it (empty for none).
  const std::string& Path() const { return path_; }
  const std::string& Password() const { return password_; }
  // The file's digital signatures checked offline (the file is read again; it is small and bounded).
  // Any thread. nullopt when the file cannot be read.
  std::optional<SignaturesResult> CheckSignatures(const TrustRoots& roots) const;

  // The resolution at which a page of `widthPx` × `heightPx` pixels at `dpi` fits the pixel budget.
  static float FittingDpi(double widthPx, double heightPx, float dpi);

 protected:
  explicit Document(std::string path) : path_(std::move(path)) {}
  std::string password_;

 private:
  std::string path_;
};

// "此页过大，已缩小显示 …": the notice for a page drawn below its asked resolution.
std::string ReducedScaleText(float askedDpi, float shownDpi);

}  // namespace quillet

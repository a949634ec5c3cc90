#pragma once
// The viewer state of one document window's engine. MuPDF objects are opaque here so that users of the
// engine never need MuPDF's headers; only the engine's own files touch them.
#include <memory>

#include "pdf/page_image.h"

struct fz_context;
struct fz_document;
struct fz_outline;
struct fz_colorspace;
struct fz_page;
struct fz_display_list;

namespace quillet {

struct PdfRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Row-vector affine transform, as MuPDF uses: x' = a·x + c·y + e, y' = b·x + d·y + f.
struct PdfMatrix {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

struct PdfViewState {
  fz_context* context = nullptr;
  fz_document* document = nullptr;  // none after a failed open
  fz_outline* outline = nullptr;    // loaded at open; nothing reads it yet

  // Page layout handed to MuPDF for reflowable types (EPUB, XHTML, FictionBook), in points.
  float layoutWidth = 420;
  float layoutHeight = 595;
  float layoutEm = 11;
  int useDocumentCss = 1;

  int pageCount = 0;
  float resolution = 72;  // dots per inch; clamped to kMinResolution..kMaxResolution at every open
  int rotation = 0;       // degrees

  std::shared_ptr<const PageImage> pageImage;  // the rendered current page
  int pageImageWidth = 0;
  int pageImageHeight = 0;

  fz_colorspace* colorspace = nullptr;  // device BGR
  int colorManagement = 1;
  int antiAliasing = 8;

  int currentPage = 0;  // 1-based; 0 while no document is open
  fz_page* page = nullptr;
  PdfRect pageBounds{0, 0, 100, 100};  // points; 100 × 100 while no page could be loaded
  fz_display_list* contentsList = nullptr;
  fz_display_list* annotationsList = nullptr;  // annotations and form widgets together
  bool errored = false;                        // the last load or draw of this page reported errors
  bool incomplete = false;                     // MuPDF could not yet read all of the page; reloaded at the next show
};

}  // namespace quillet

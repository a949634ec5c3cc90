#pragma once
// The pages of one document drawn for a printer: an OFD invoice composed as the page widget shows it
// (page, seal, QR image), anything else through a PDF engine of the printing's own, so the window's
// engine keeps its page and zoom. Pages are drawn one at a time at the printer's resolution, white
// underneath. QtGui only; needs a QGuiApplication.
#include <QImage>
#include <memory>
#include <string>

#include "pdf/pdf_engine.h"
#include "print/page_placement.h"

namespace quillet {

struct OfdModel;
class OfdPictureCache;

class DocumentPages {
 public:
  // `path` in the active code page, as the document windows keep it. `host` (may be null) hears the PDF
  // engine's warnings and password prompts.
  DocumentPages(const std::string& path, bool ofd, int dpi, PdfHost* host);
  ~DocumentPages();
  DocumentPages(const DocumentPages&) = delete;
  DocumentPages& operator=(const DocumentPages&) = delete;

  // Pages that can be printed; 0 when the document did not open.
  int Count() const { return count_; }
  // Page `number` (1-based) at the resolution, opaque; null when it cannot be drawn.
  QImage Page(int number);

 private:
  QImage OfdPage(int number);
  QImage EnginePage(int number);

  std::string path_;
  bool ofd_;
  int dpi_;
  int count_ = 0;
  std::unique_ptr<OfdModel> model_;
  std::shared_ptr<OfdPictureCache> pictures_;  // an OFD document's pictures, decoded once for every page
  PdfEngine engine_;
};

// The box of the pixels of a page that print (not white), in page pixels; empty for a blank page.
PrintRect ContentBoxOf(const QImage& page);

}  // namespace quillet

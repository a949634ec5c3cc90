#pragma once
// The pages of one document drawn for a printer, through the same Document the windows show (its own
// open of the file, so the window keeps its page and zoom): an OFD invoice composed as the page widget
// shows it (page, seal, QR image) with the annotations marked for print, anything else through MuPDF.
// Pages are drawn one at a time at the printer's resolution, white underneath. QtGui only; needs a
// QGuiApplication.
#include <QImage>
#include <atomic>
#include <memory>
#include <string>

#include "document/document.h"
#include "print/page_placement.h"

namespace quillet {

class PdfHost;

// Page `number` (1-based) of an open document at `dpi`, as printed: annotations for print, opaque on
// white. Null when it cannot be drawn or `stop` was set. May run on a worker thread: a document is used
// by one thread at a time (document.h).
QImage RenderPageForPrint(Document& document, int number, float dpi, const std::atomic<bool>* stop = nullptr);

class DocumentPages {
 public:
  // `path` in the active code page, as the document windows keep it, opened by its content. `host` (may
  // be null) hears the warnings of the open and is asked for a password.
  DocumentPages(const std::string& path, int dpi, PdfHost* host);
  ~DocumentPages();
  DocumentPages(const DocumentPages&) = delete;
  DocumentPages& operator=(const DocumentPages&) = delete;

  // Pages that can be printed; 0 when the document did not open.
  int Count() const { return document_ ? document_->PageCount() : 0; }
  bool Ofd() const { return document_ && document_->Kind() == DocumentKind::kOfd; }
  // Page `number` (1-based) at the resolution, opaque; null when it cannot be drawn.
  QImage Page(int number);

 private:
  std::unique_ptr<Document> document_;
  int dpi_;
};

// The box of the pixels of a page that print (not white), in page pixels; empty for a blank page.
PrintRect ContentBoxOf(const QImage& page);

}  // namespace quillet

#pragma once
// The one way to open a document for showing, printing or the tools: the kind is decided by content, not
// by name. A zip package holding OFD.xml is an OFD document; anything else goes to MuPDF. QtGui (the OFD
// kind draws with it); needs a QGuiApplication before the first page is drawn.
#include <memory>
#include <string>

#include "document/document.h"

namespace quillet {

class PdfHost;

// Opens `path` (in the active code page). Null when it does not open; `host` (may be null; must outlive
// the document) was told why, and is asked for a PDF's password.
std::unique_ptr<Document> OpenDocument(const std::string& path, PdfHost* host);

// The kind OpenDocument would give the file, without opening it as a document.
DocumentKind DocumentKindOf(const std::string& path);

}  // namespace quillet

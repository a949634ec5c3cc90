#pragma once
// A document MuPDF opens (PDF, XPS, EPUB, CBZ, images), over one PdfEngine kept for the document's life.
// Qt-free. See document.h for the thread rule.
#include <memory>
#include <string>

#include "document/document.h"

namespace quillet {

class PdfHost;

// Opens `path` (in the active code page) with MuPDF, asking `host` for a password when needed. Null when
// it does not open; the host was told why. `host` may be null and must outlive the document.
std::unique_ptr<Document> OpenMupdfDocument(const std::string& path, PdfHost* host);

// True when an archive in the zip format starts within the file's first bytes (where an OFD package's
// does): such a file may be an OFD package; no other file is.
bool StartsLikeZip(const std::string& path);

}  // namespace quillet

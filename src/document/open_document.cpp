#include "document/open_document.h"

#include "document/mupdf_document.h"
#include "document/ofd_document.h"
#include "ofd/ofd_package.h"
#include "pdf/pdf_host.h"
#include "pdf/pdf_warnings.h"

namespace quillet {
namespace {

constexpr const char* kOfdRoot = "OFD.xml";

bool IsOfdPackage(OfdPackage& package, const std::string& path) {
  // Only a file that starts like a zip archive is offered to the zip reader (and its complaints).
  return StartsLikeZip(path) && package.OpenFromFile(path) && package.EntryTable().count(kOfdRoot) > 0;
}

}  // namespace

DocumentKind DocumentKindOf(const std::string& path) {
  OfdPackage package;
  return IsOfdPackage(package, path) ? DocumentKind::kOfd : DocumentKind::kMupdf;
}

std::unique_ptr<Document> OpenDocument(const std::string& path, PdfHost* host) {
  OfdPackage package;
  if (!IsOfdPackage(package, path)) return OpenMupdfDocument(path, host);
  std::unique_ptr<Document> document = OpenOfdDocument(path, package);
  if (!document && host) host->Warn(pdf_warnings::kCannotOpen);
  return document;
}

}  // namespace quillet

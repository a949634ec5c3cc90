/*
 * Sorts a path by its ending without reading the file; "/x.d/ofd" leaves "d/ofd" and so gives
 * kPdfEngine.
 */
#include "app/document_kind.h"

#include "common/files.h"

namespace quillet {

DocumentKind DocumentKindOf(std::string_view path) {
  const size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  return ToUpperAscii(extension) == "OFD" ? DocumentKind::kOfd : DocumentKind::kPdfEngine;
}

}  // namespace quillet

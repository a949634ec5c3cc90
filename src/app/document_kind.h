#pragma once
// Which engine shows a file: decided by the text after the last "." of the path alone.
#include <string_view>

namespace quillet {

enum class DocumentKind { kOfd, kPdfEngine };

// "OFD" in any letter case after the last "." (the whole path when it has no ".") is an OFD package;
// everything else, PDF or not, goes to the PDF engine, which knows many formats and reports the rest.
DocumentKind DocumentKindOf(std::string_view path);

}  // namespace quillet

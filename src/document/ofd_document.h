#pragma once
// An OFD package as a Document: the model, decoded pictures, QR image and seals are read once, when the
// document opens, and kept for its life. QtGui; see document.h for the thread rule.
#include <memory>
#include <string>

#include "document/document.h"

namespace quillet {

class OfdPackage;

// The document in `package`, which must hold OFD.xml; null when it has no page to show. Reads the package
// to its end; the package may be dropped afterwards.
std::unique_ptr<Document> OpenOfdDocument(const std::string& path, OfdPackage& package);

}  // namespace quillet

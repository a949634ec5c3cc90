#pragma once
// Loading an OFD invoice, or the picture of its electronic seal, into the document model.
//
// Everything is read at once; the package is closed again before the call returns, so the model stands
// alone. A package that does not open or a part that is missing or not XML leaves the records concerned
// empty: the model is still returned and the later steps run on what there is.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ofd/electronic_seal.h"
#include "ofd/ofd_model.h"

namespace quillet {

struct OfdModel {
  bool opened = false;        // the package opened
  bool sealPicture = false;   // made by LoadSealPicture: drawn transparent, red as the default line colour
  std::string documentFolder; // first piece of DocRoot, e.g. "Doc_0"

  OFDOFD ofd;
  OFDDocument document;
  OFDRes documentRes;
  std::vector<CT_Font> publicFonts;
  std::vector<CT_DrawParam> publicDrawParams;
  OFDPage templatePage;
  OFDPage page;
  OFDSignatures signatures;
  OFDSignature signature;

  std::string signatureValueName;  // SignedValue of the first signature
  bool hasQrImage = false;         // the first multimedia resource is a ".jb2" entry
  std::string qrImage;             // its whole bytes (a JBIG2 file)
  // Bytes of the page's other image resources (PNG, JPEG, ...) by resource ID, for the renderer.
  std::map<std::string, std::string> images;
  ElectronicSeal seal;             // decoded from the signature value
};

// The invoice file: root part, document part, template page, document and public resources (and the QR
// image), first page, first signature and its seal. Paths and texts of the template and the page get
// what their draw parameters give (draw_params.h).
OfdModel LoadOfdDocument(const std::string& path);
// The same from an archive in memory.
OfdModel LoadOfdDocumentFromMemory(std::string_view bytes);

// The seal's picture, itself an OFD package: root part, document part, public resources and first page.
// An undecoded seal gives an empty model (opened false). The result does not refer to the seal.
OfdModel LoadSealPicture(const ElectronicSeal& seal);

}  // namespace quillet

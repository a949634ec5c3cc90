#pragma once
// Loading an OFD invoice, or the picture of its electronic seal, into the document model.
//
// Everything is read at once; the package is closed again before the call returns, so the model stands
// alone. A package that does not open or a part that is missing or not XML leaves the records concerned
// empty: the model is still returned and the later steps run on what there is.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ofd/electronic_seal.h"
#include "ofd/ofd_model.h"

namespace quillet {

class OfdPackage;

// A template page of the document, read once however many pages use it.
struct OfdTemplate {
  std::string id;
  std::string zOrder;  // as the document gives it
  OFDPage content;
};

// A page: its content, the templates drawn with it and its annotations.
struct OfdPageData {
  std::string id;
  OFDPage content;
  // Indices into OfdModel::templates, background ones first, each with its effective ZOrder.
  std::vector<std::pair<size_t, bool>> templates;  // (index, drawn above the content)
  std::vector<CT_Annot> annotations;
  bool contentCut = false;  // the page's content part could not be read whole (see OfdModel::cutParts)
};

// A seal stamped by a signature after the first (or by the first's further stamp annotations).
struct OfdStamp {
  size_t page = 0;  // index into OfdModel::pages
  Box boundary;     // millimetres on the page
  size_t seal = 0;  // 0: OfdModel::seal; k: OfdModel::furtherSeals[k - 1]
};

struct OfdModel {
  bool opened = false;         // the package opened
  bool sealPicture = false;    // made by LoadSealPicture: drawn transparent, red as the default line colour
  std::string documentFolder;  // first piece of DocRoot, e.g. "Doc_0"

  OFDOFD ofd;
  OFDDocument document;
  OFDRes documentRes;
  std::vector<CT_Font> publicFonts;
  std::vector<CT_DrawParam> publicDrawParams;
  OFDPage templatePage;  // the document's first template page
  OFDPage page;          // the first page, as in pages.front()
  OFDSignatures signatures;
  OFDSignature signature;

  // The whole document: every resource file (public ones first, then document and page ones, each with
  // its own BaseLoc), every template and every page with its annotations.
  OFDRes resources;
  std::vector<OfdTemplate> templates;
  std::vector<OfdPageData> pages;
  size_t sealPage = 0;                           // index of the page the signature's stamp is on
  std::map<std::string, std::string> fontFiles;  // embedded font programs by font ID

  std::string signatureValueName;  // SignedValue of the first signature
  bool hasQrImage = false;         // the first multimedia resource is a ".jb2" entry
  std::string qrImage;             // its whole bytes (a JBIG2 file)
  // Bytes of every picture resource the pages use (PNG, JPEG, JBIG2, ...) by resource ID.
  std::map<std::string, std::string> images;
  ElectronicSeal seal;  // decoded from the signature value

  // Every further seal of the signature list that decodes, each with every stamp annotation that puts
  // it on a page; seals without a stamp annotation are not drawn.
  std::vector<ElectronicSeal> furtherSeals;
  std::vector<OfdStamp> furtherStamps;

  // Parts the reader's bounds left out: too large, cut short, not inflating to their size, or beyond
  // the package's byte budget. The document is damaged and shows without them.
  std::vector<std::string> cutParts;
};

// The invoice file: root part, document part, every resource file, template and page with its
// annotations, the QR image, every signature and its seal. Objects get what their draw parameters
// give (draw_params.h). What a hostile file could make costly is bounded: kMaxPages pages, and parts read
// up to kMaxPartBytes in all.
inline constexpr size_t kMaxPages = 1000;
inline constexpr size_t kMaxPartBytes = 256u * 1024 * 1024;
OfdModel LoadOfdDocument(const std::string& path);
// The same from an archive in memory.
OfdModel LoadOfdDocumentFromMemory(std::string_view bytes);
// The same from a package the caller opened; it stays open, so the caller reads further parts from it
// without opening the file again.
OfdModel LoadOfdDocument(OfdPackage& package);
// How many documents the loaders above have read in this process, for checking that showing another page
// reads nothing again.
uint64_t OfdDocumentLoads();

// The seal's picture, itself an OFD package, read like a document without signatures.
// An undecoded seal gives an empty model (opened false). The result does not refer to the seal.
OfdModel LoadSealPicture(const ElectronicSeal& seal);

}  // namespace quillet

#pragma once
// Small OFD packages and seal values built in code, for the tests and the fuzzer's seed corpus.
#include <string>
#include <utility>
#include <vector>

namespace quillet::fixtures {

struct ZipEntry {
  std::string name;
  std::string bytes;
  bool stored = false;  // kept uncompressed instead of deflated
};

// A zip archive of the entries, in order.
std::string MakeZip(const std::vector<ZipEntry>& entries);

// Parts of a small invoice; tests change single parts before zipping.
struct InvoiceParts {
  std::string ofdXml;
  std::string documentXml;
  std::string documentResXml;
  std::string publicResXml;
  std::string templateXml;
  std::string pageXml;
  std::string signaturesXml;
  std::string signatureXml;
  std::string qrImage;                           // Doc_0/Res/qr.jb2
  std::string sealDer;                           // Doc_0/Signs/Sign_0/SignedValue.dat
  std::string logoImage = "\x89PNG not really";  // Doc_0/Res/logo.png, picture resource "79"
  std::vector<ZipEntry> extra;                   // more parts (attachments, say), after the others
};
InvoiceParts DefaultInvoiceParts();
// The package's entries, those with no bytes left out.
std::vector<ZipEntry> InvoiceEntries(const InvoiceParts& parts);
std::string MakeInvoice(const InvoiceParts& parts);
std::string MakeInvoice();
// The default invoice whose template lines and labels take their width and colours from draw parameters:
// layer 3 names "12" (public: 12 → 11 → 10, a Relative chain), path "own" carries its own width and colour,
// path "obj" names document parameter "20", path "blk" sits in a page block, text "lbl" is a label.
// Parameters "30" and "31" name each other.
InvoiceParts DrawParamInvoiceParts();

// A two-page document with every drawing feature the renderer knows: a public resource file with its own
// BaseLoc (a BMP picture, a composite unit, draw parameters), background and foreground templates (one
// named in another case than the archive's), paths of every command with fill, stroke, dash, caps and
// joins, a clip with Alpha, a text object of four codes, a composite object, and a stamp annotation whose
// appearance holds the picture and a rotated half-transparent text; a line style from a draw parameter
// chain, axial and radial shadings, a pattern, a blend mode, a clip by text and one in the object's own
// units, vertical text with turned characters and a glyph transform; two signatures whose seals are
// stamped on both pages.
std::string MakeEveryFeatureDocument();

// A seal picture package: root, document, public resources and one page with a red ring and a text.
std::string MakeSealPicturePackage();
// The same package with other objects in its page's layer.
std::string MakeSealPicturePackage(const std::string& layerObjects);
// DER seal values in the first and the second form, holding pictureData as the picture's data.
std::string MakeSealDerFirstForm(const std::string& pictureData, const std::string& pictureType = "ofd");
std::string MakeSealDerSecondForm(const std::string& pictureData, const std::string& pictureType = "ofd");

}  // namespace quillet::fixtures

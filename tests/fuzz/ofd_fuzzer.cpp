// libFuzzer target for everything that reads an OFD file: the zip package, the XML readers, the seal DER
// decoding and the seal picture loading. The loader reads every page, template, resource file and
// annotation file a package names. The first byte picks the road, the rest is the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ofd/electronic_seal.h"
#include "ofd/ofd_loader.h"
#include "ofd/ofd_readers.h"

namespace {

void ReadAllParts(const std::string& xml) {
  quillet::OFDOFD root;
  quillet::ReadOfdRoot(xml, root);
  quillet::OFDDocument document;
  quillet::ReadDocument(xml, document);
  quillet::OFDPage page;
  quillet::ReadPageContent(xml, page);
  quillet::OFDPage tpl;
  quillet::ReadTemplateContent(xml, tpl);
  quillet::OFDRes res;
  quillet::ReadDocumentRes(xml, res);
  std::vector<quillet::CT_Font> fonts;
  std::vector<quillet::CT_DrawParam> drawParams;
  quillet::ReadPublicRes(xml, fonts, drawParams);
  quillet::OFDSignatures list;
  quillet::ReadSignatureList(xml, list);
  quillet::OFDSignature signature;
  quillet::ReadSignature(xml, signature);
  std::vector<quillet::AnnotationFile> annotationFiles;
  quillet::ReadAnnotationList(xml, annotationFiles);
  std::vector<quillet::CT_Annot> annotations;
  quillet::ReadPageAnnotations(xml, annotations);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      quillet::OfdModel model = quillet::LoadOfdDocumentFromMemory(input);
      quillet::LoadSealPicture(model.seal);
      break;
    }
    case 1:
      ReadAllParts(std::string(input));
      break;
    case 2: {
      quillet::ElectronicSeal seal = quillet::ElectronicSeal::Decode(input);
      seal.PictureType();
      quillet::LoadSealPicture(seal);
      break;
    }
  }
  return 0;
}

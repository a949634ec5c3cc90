#include "ofd/ofd_loader.h"

#include "ofd/draw_params.h"
#include "ofd/ofd_package.h"
#include "ofd/ofd_readers.h"

namespace quillet {
namespace {

// Root part, document part and document folder. False when there is no document body to go on with.
bool LoadRootAndDocument(OfdPackage& package, OfdModel& model) {
  if (auto text = package.ReadTextEntry("OFD.xml")) ReadOfdRoot(*text, model.ofd);
  if (model.ofd.DocBodies.empty()) return false;
  const std::string& docRoot = model.ofd.DocBodies.front().DocRoot;
  if (auto text = package.ReadTextEntry(docRoot)) ReadDocument(*text, model.document);
  auto pieces = SplitTokens(docRoot, "/");
  if (!pieces.empty()) model.documentFolder = pieces.front();
  return true;
}

std::string InFolder(const OfdModel& model, const std::string& name) { return model.documentFolder + "/" + name; }

void LoadPublicResAndPage(OfdPackage& package, OfdModel& model) {
  if (auto text = package.ReadTextEntry(InFolder(model, model.document.PublicRes)))
    ReadPublicRes(*text, model.publicFonts, model.publicDrawParams);
  if (!model.document.Pages.empty()) {
    if (auto text = package.ReadTextEntry(InFolder(model, model.document.Pages.front().BaseLoc)))
      ReadPageContent(*text, model.page);
  }
}

// The first page's pictures other than JBIG2 ones; a page names a handful, more are not read.
void LoadPageImages(OfdPackage& package, OfdModel& model) {
  constexpr size_t kMaxImages = 16;
  for (const CT_Image& image : model.page.Images) {
    if (model.images.size() >= kMaxImages || model.images.count(image.ResourceID)) continue;
    for (const CT_MultiMedia& media : model.documentRes.MultiMedias) {
      if (media.ID != image.ResourceID) continue;
      if (media.MediaFile.find(".jb2") == std::string::npos) {
        if (auto bytes = package.ReadBinaryEntry(model.documentFolder + "/Res/" + media.MediaFile))
          model.images[media.ID] = std::move(*bytes);
      }
      break;
    }
  }
}

// Archive names in the signature parts start with "/", which entry names never do.
std::string WithoutFirstCharacter(const std::string& name) { return name.empty() ? name : name.substr(1); }

void LoadInvoice(OfdPackage& package, OfdModel& model) {
  if (!LoadRootAndDocument(package, model)) return;

  if (!model.document.TemplatePage.BaseLoc.empty()) {
    if (auto text = package.ReadTextEntry(InFolder(model, model.document.TemplatePage.BaseLoc)))
      ReadTemplateContent(*text, model.templatePage);
  }

  if (auto text = package.ReadTextEntry(InFolder(model, model.document.DocumentRes)))
    ReadDocumentRes(*text, model.documentRes);
  // Only the first multimedia resource can be the QR image.
  if (!model.documentRes.MultiMedias.empty()) {
    auto bytes = package.ReadRawEntry(model.documentFolder + "/Res/" + model.documentRes.MultiMedias.front().MediaFile);
    model.hasQrImage = package.rawWasImage() && bytes.has_value();
    if (model.hasQrImage) model.qrImage = std::move(*bytes);
  }

  LoadPublicResAndPage(package, model);
  ApplyDrawParams(model.templatePage, model.publicDrawParams, model.documentRes.DrawParams);
  ApplyDrawParams(model.page, model.publicDrawParams, model.documentRes.DrawParams);
  LoadPageImages(package, model);

  if (auto text = package.ReadTextEntry(model.ofd.DocBodies.front().Signatures))
    ReadSignatureList(*text, model.signatures);
  if (!model.signatures.BaseLoc.empty()) {
    if (auto text = package.ReadTextEntry(WithoutFirstCharacter(model.signatures.BaseLoc)))
      ReadSignature(*text, model.signature);
    model.signatureValueName = model.signature.SignedValue;
  }
  if (!model.signature.SignedValue.empty()) {
    if (auto der = package.ReadBinaryEntry(WithoutFirstCharacter(model.signature.SignedValue)))
      model.seal = ElectronicSeal::Decode(*der);
  }
}

}  // namespace

OfdModel LoadOfdDocument(const std::string& path) {
  OfdModel model;
  OfdPackage package;
  model.opened = package.OpenFromFile(path);
  if (model.opened) LoadInvoice(package, model);
  return model;
}

OfdModel LoadOfdDocumentFromMemory(std::string_view bytes) {
  OfdModel model;
  OfdPackage package;
  model.opened = package.OpenFromMemory(bytes.data(), bytes.size());
  if (model.opened) LoadInvoice(package, model);
  return model;
}

OfdModel LoadSealPicture(const ElectronicSeal& seal) {
  OfdModel model;
  model.sealPicture = true;
  std::string_view data = seal.PictureData();
  if (data.empty()) return model;
  OfdPackage package;
  model.opened = package.OpenFromMemory(data.data(), data.size());
  if (model.opened && LoadRootAndDocument(package, model)) LoadPublicResAndPage(package, model);
  return model;
}

}  // namespace quillet

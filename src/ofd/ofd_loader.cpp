/*
 * Builds an OfdModel from an OFD package by following the names its parts give: root, document,
 * resources, templates, pages, annotations, pictures, fonts and signatures. LoadPackage runs the
 * steps in a fixed order, since later ones search or rewrite what earlier ones put in the model.
 * They share one PartReader, which resolves names, charges reads to a byte budget and remembers
 * the parts refused. A part that is absent or refused leaves its piece of the model empty and
 * loading goes on. Seal pictures that are packages themselves take the same path without the
 * signature step.
 */
#include "ofd/ofd_loader.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <set>

#include "ofd/draw_params.h"
#include "ofd/ofd_package.h"
#include "ofd/ofd_paths.h"
#include "ofd/ofd_readers.h"

namespace quillet {
namespace {

// Caps on how many items a document can make the loader keep or follow; what lies beyond them is
// skipped without an error.
constexpr size_t kMaxResourceFiles = 64;
constexpr size_t kMaxPictures = 256;
constexpr size_t kMaxFontFiles = 64;
constexpr size_t kMaxAnnotationFiles = 1000;
constexpr size_t kMaxFurtherStamps = 64;

// Reads parts by the names other parts give, within one byte budget for the whole package.
class PartReader {
 public:
  // Keeps a reference, so the package must outlive the reader.
  explicit PartReader(OfdPackage& package) : package_(package), names_(package) {}

  std::optional<std::string> Entry(const std::string& name) const { return names_.Find(name); }

  // Charged on each call: a part read twice is paid for twice.
  std::optional<std::string> Text(const std::string& name) {
    auto entry = names_.Find(name);
    if (!entry || !Spend(*entry)) return std::nullopt;
    return package_.ReadTextEntry(*entry);
  }
  // Takes an archive name already resolved by Entry(), not a reference as Text() does.
  std::optional<std::string> Binary(const std::string& entry) {
    if (!Spend(entry)) return std::nullopt;
    return package_.ReadBinaryEntry(entry);
  }
  OfdPackage& package() { return package_; }
  // The part of that name could not be read whole.
  bool WasCut(const std::string& name) const {
    // A name that matches no entry counts as missing, not as cut.
    auto entry = names_.Find(name);
    return entry && (package_.cutEntries().count(*entry) || overBudget_.count(*entry));
  }
  // Every part that could not be read whole, in name order.
  std::vector<std::string> CutParts() const {
    std::set<std::string> all = overBudget_;
    all.insert(package_.cutEntries().begin(), package_.cutEntries().end());
    return {all.begin(), all.end()};
  }

 private:
  // Charges the entry's listed size before it is read. A refusal costs nothing, so with 10 bytes
  // left an 11-byte part is refused and a 3-byte part after it still fits.
  bool Spend(const std::string& entry) {
    auto info = package_.EntryTable().find(entry);
    if (info == package_.EntryTable().end()) return false;
    // spent_ stays at or below kMaxPartBytes, so the subtraction cannot wrap, whereas adding the
    // size to spent_ might.
    if (info->second.size > kMaxPartBytes - spent_) {
      overBudget_.insert(entry);
      return false;
    }
    spent_ += info->second.size;
    return true;
  }

  OfdPackage& package_;
  OfdEntryNames names_;
  size_t spent_ = 0;
  std::set<std::string> overBudget_;
};

// The document's archive name, its folder's first piece; false when there is no document body.
bool LoadRootAndDocument(PartReader& parts, OfdModel& model, std::string& docRoot) {
  if (auto text = parts.Text("OFD.xml")) ReadOfdRoot(*text, model.ofd);
  if (model.ofd.DocBodies.empty()) return false;
  // Just the first document body is loaded. An unreadable document part still returns true, with
  // model.document left as it was.
  docRoot = ResolveOfdName("", model.ofd.DocBodies.front().DocRoot);
  if (auto text = parts.Text(docRoot)) ReadDocument(*text, model.document);
  // "Doc_0/Document.xml" gives "Doc_0", the folder FindResourceFile falls back to.
  auto pieces = SplitTokens(model.ofd.DocBodies.front().DocRoot, "/");
  if (!pieces.empty()) model.documentFolder = pieces.front();
  return true;
}

// Finds a media or font file: relative to its resource file's BaseLoc folder, then (as producers
// that ignore BaseLoc expect) in the document's "Res" folder.
std::string FindResourceFile(const PartReader& parts, const OfdModel& model, const std::string& resFile,
                             const OFDRes& res, const std::string& file) {
  if (file.empty()) return {};
  // The closing "/" makes the BaseLoc folder itself the base, in the argument where other calls
  // pass the naming file.
  const std::string base = res.BaseLoc.empty() ? FolderOf(resFile) : ResolveOfdName(resFile, res.BaseLoc) + "/";
  if (auto entry = parts.Entry(ResolveOfdName(base, file))) return *entry;
  if (auto entry = parts.Entry(model.documentFolder + "/Res/" + file)) return *entry;
  return {};
}

// Merges one resource file into model.resources. Entries are resolved before the merge because
// BaseLoc belongs to this file and is not carried over. Appending keeps load order, which decides
// who wins when an ID occurs twice, and it can move the vectors' elements, so no pointer into them
// may be held across this call.
void AddResourceFile(PartReader& parts, OfdModel& model, const std::string& name) {
  auto text = parts.Text(name);
  if (!text) return;
  OFDRes res;
  ReadDocumentRes(*text, res);
  for (CT_MultiMedia& media : res.MultiMedias) media.Entry = FindResourceFile(parts, model, name, res, media.MediaFile);
  for (CT_Font& font : res.Fonts) font.Entry = FindResourceFile(parts, model, name, res, font.FontFile);
  auto append = [](auto& into, auto& from) { into.insert(into.end(), from.begin(), from.end()); };
  append(model.resources.DrawParams, res.DrawParams);
  append(model.resources.MultiMedias, res.MultiMedias);
  append(model.resources.Fonts, res.Fonts);
  append(model.resources.ColorSpaces, res.ColorSpaces);
  append(model.resources.CompositeGraphicUnits, res.CompositeGraphicUnits);
}

void LoadResources(PartReader& parts, OfdModel& model, const std::string& docRoot) {
  std::set<std::string> seen;
  auto load = [&](const std::string& reference, const std::string& namingFile) {
    const std::string name = ResolveOfdName(namingFile, reference);
    // Each resolved name is loaded once, even when both lists give it; a name whose part cannot be
    // read still uses up one of the kMaxResourceFiles places.
    if (name.empty() || seen.size() >= kMaxResourceFiles || !seen.insert(name).second) return;
    AddResourceFile(parts, model, name);
  };
  const OFDDocument& doc = model.document;
  // Public files go first, so their entries precede the document's in the merged lists.
  for (const std::string& res : doc.PublicResList) load(res, docRoot);
  for (const std::string& res : doc.DocumentResList) load(res, docRoot);

  // The first public file's fonts and draw parameters as the original reader took them, and the first
  // document file as a whole, for the code that reads those records.
  if (!doc.PublicRes.empty()) {
    if (auto text = parts.Text(ResolveOfdName(docRoot, doc.PublicRes)))
      ReadPublicRes(*text, model.publicFonts, model.publicDrawParams);
  }
  if (!doc.DocumentRes.empty()) {
    if (auto text = parts.Text(ResolveOfdName(docRoot, doc.DocumentRes))) ReadDocumentRes(*text, model.documentRes);
  }
}

// A template whose part cannot be read is kept with empty content, so its ID can still be matched
// by PickTemplates.
void LoadTemplates(PartReader& parts, OfdModel& model, const std::string& docRoot) {
  for (const CT_TemplatePage& tpl : model.document.TemplatePages) {
    if (model.templates.size() >= kMaxPages) break;
    OfdTemplate loaded{tpl.ID, tpl.ZOrder, {}};
    if (auto text = parts.Text(ResolveOfdName(docRoot, tpl.BaseLoc))) ReadTemplateContent(*text, loaded.content);
    model.templates.push_back(std::move(loaded));
  }
  if (!model.templates.empty()) model.templatePage = model.templates.front().content;
}

// The templates a page is drawn with: the ones it names, or else the document's, background ones first.
void PickTemplates(const OfdModel& model, OfdPageData& page) {
  // Index into model.templates, and true for a foreground template.
  std::vector<std::pair<size_t, bool>> chosen;
  auto foreground = [](const std::string& zOrder) { return zOrder == "Foreground"; };
  if (page.content.Templates.empty()) {
    for (size_t i = 0; i < model.templates.size(); ++i) chosen.emplace_back(i, foreground(model.templates[i].zOrder));
  } else {
    for (const CT_TemplateRef& ref : page.content.Templates) {
      for (size_t i = 0; i < model.templates.size(); ++i) {
        // The first template with the ID is taken, and the page's own ZOrder overrides the
        // template's. A reference to an unknown ID adds nothing.
        if (model.templates[i].id != ref.TemplateID) continue;
        chosen.emplace_back(i, foreground(ref.ZOrder.empty() ? model.templates[i].zOrder : ref.ZOrder));
        break;
      }
    }
  }
  // false sorts before true, and stability keeps the given order within each group: (0, true), (1,
  // false), (2, false) becomes 1, 2, 0.
  std::stable_sort(chosen.begin(), chosen.end(), [](auto& a, auto& b) { return a.second < b.second; });
  page.templates = std::move(chosen);
}

// Needs the templates loaded already, for PickTemplates. A page that cannot be read still gets its
// place, so indexes into model.pages follow the document's page order.
void LoadPages(PartReader& parts, OfdModel& model, const std::string& docRoot) {
  for (const Page& ref : model.document.Pages) {
    if (model.pages.size() >= kMaxPages) break;
    OfdPageData page;
    page.id = ref.ID;
    const std::string name = ResolveOfdName(docRoot, ref.BaseLoc);
    if (auto text = parts.Text(name)) ReadPageContent(*text, page.content);
    // Tells a page that was cut short or refused for budget from one that is simply absent or
    // empty.
    page.contentCut = parts.WasCut(name);
    for (const std::string& res : page.content.PageRes) {
      // Counts media and fonts merged so far from the whole document, not from this page alone.
      if (model.resources.MultiMedias.size() + model.resources.Fonts.size() > 100000) break;
      AddResourceFile(parts, model, ResolveOfdName(name, res));
    }
    PickTemplates(model, page);
    model.pages.push_back(std::move(page));
  }
  if (!model.pages.empty()) model.page = model.pages.front().content;
}

void LoadAnnotations(PartReader& parts, OfdModel& model, const std::string& docRoot) {
  if (model.document.Annotations.empty()) return;
  const std::string listName = ResolveOfdName(docRoot, model.document.Annotations);
  std::vector<AnnotationFile> files;
  if (auto text = parts.Text(listName)) ReadAnnotationList(*text, files);
  if (files.size() > kMaxAnnotationFiles) files.resize(kMaxAnnotationFiles);
  for (const AnnotationFile& file : files) {
    // Annotation files are tied to pages by ID, so the pages must be loaded first; a file for an
    // unknown page is skipped unread.
    auto page = std::find_if(model.pages.begin(), model.pages.end(), [&](auto& p) { return p.id == file.PageID; });
    if (page == model.pages.end()) continue;
    if (auto text = parts.Text(ResolveOfdName(listName, file.FileLoc))) ReadPageAnnotations(*text, page->annotations);
  }
}

// Every object of a content, composite units' contents included.
void ForEachContent(OfdModel& model, const std::function<void(OFDPage&)>& visit) {
  // Hands out the model's own contents, so a visitor can change them in place. A composite unit is
  // visited at its definition, once however many objects use it.
  for (OfdTemplate& tpl : model.templates) visit(tpl.content);
  for (OfdPageData& page : model.pages) {
    visit(page.content);
    for (CT_Annot& annot : page.annotations) visit(annot.Appearance);
  }
  for (CT_VectorG& unit : model.resources.CompositeGraphicUnits) visit(unit.Content);
}

// Pictures are read when some image object names them, fonts whether used or not. The map points
// into model.resources.MultiMedias, which must not grow while it is in use; the first resource
// with an ID wins, as emplace keeps the earlier one.
void LoadPicturesAndFonts(PartReader& parts, OfdModel& model) {
  std::map<std::string, const CT_MultiMedia*> media;
  for (const CT_MultiMedia& m : model.resources.MultiMedias) media.emplace(m.ID, &m);
  ForEachContent(model, [&](OFDPage& content) {
    for (const CT_Image& image : content.Images) {
      // Keyed by resource ID, so a picture drawn on many pages is read and charged once.
      if (model.images.size() >= kMaxPictures || model.images.count(image.ResourceID)) continue;
      auto found = media.find(image.ResourceID);
      if (found == media.end() || found->second->Entry.empty()) continue;
      if (auto bytes = parts.Binary(found->second->Entry)) model.images[image.ResourceID] = std::move(*bytes);
    }
  });
  for (const CT_Font& font : model.resources.Fonts) {
    if (font.Entry.empty() || model.fontFiles.size() >= kMaxFontFiles || model.fontFiles.count(font.ID)) continue;
    if (auto bytes = parts.Binary(font.Entry)) model.fontFiles[font.ID] = std::move(*bytes);
  }
}

// The QR image is the first picture resource of the document resources (of the public ones when the
// document names none), when that is a JBIG2 entry.
void LoadQrImage(PartReader& parts, OfdModel& model) {
  if (model.resources.MultiMedias.empty()) return;
  const CT_MultiMedia* first = nullptr;
  // Looks at the first document picture alone, hence the break. Its record in documentRes has not
  // been through FindResourceFile, so the merged record with the same ID and MediaFile is taken
  // for its Entry.
  for (const CT_MultiMedia& m : model.documentRes.MultiMedias) {
    for (const CT_MultiMedia& r : model.resources.MultiMedias) {
      if (r.ID == m.ID && r.MediaFile == m.MediaFile) first = &r;
    }
    break;
  }
  if (!first) first = &model.resources.MultiMedias.front();
  if (first->Entry.empty()) return;
  auto bytes = parts.package().ReadRawEntry(first->Entry);
  // rawWasImage() describes the raw read just made, so no other read may come between the two.
  model.hasQrImage = parts.package().rawWasImage() && bytes.has_value();
  if (model.hasQrImage) model.qrImage = std::move(*bytes);
}

void ApplyAllDrawParams(OfdModel& model) {
  if (model.resources.DrawParams.empty()) return;
  // The merged list already has the public parameters in front, so it is passed as the public list
  // and the document list stays empty.
  ForEachContent(model, [&](OFDPage& content) { ApplyDrawParams(content, model.resources.DrawParams, {}); });
  // These two are copies made before the parameters were filled in, so they are taken again.
  if (!model.templates.empty()) model.templatePage = model.templates.front().content;
  if (!model.pages.empty()) model.page = model.pages.front().content;
}

// The seal value a signature part names: relative to the part as the standard has it, else (as many
// producers write it, with or without the leading "/") from the package root.
std::optional<ElectronicSeal> LoadSealValue(PartReader& parts, const std::string& signaturePart,
                                            const std::string& signedValue) {
  // nullopt means no bytes were found or read. Bytes that do not decode still give a seal, so
  // callers must check decoded().
  if (signedValue.empty()) return std::nullopt;
  auto entry = parts.Entry(ResolveOfdName(signaturePart, signedValue));
  if (!entry) entry = parts.Entry(ResolveOfdName("", signedValue));
  if (!entry) return std::nullopt;
  auto der = parts.Binary(*entry);
  if (!der) return std::nullopt;
  return ElectronicSeal::Decode(*der);
}

// An empty ID matches nothing, not even a page that has no ID itself.
std::optional<size_t> PageIndexOf(const OfdModel& model, const std::string& pageId) {
  for (size_t i = 0; i < model.pages.size(); ++i) {
    if (!pageId.empty() && model.pages[i].id == pageId) return i;
  }
  return std::nullopt;
}

// `seal` is 0 for model.seal and n for model.furtherSeals[n - 1]; `from` skips the stamps already
// covered elsewhere. Stamps on unknown pages, or with a side not between 0 and 10,000, are left
// out and do not count towards the limit.
void AddFurtherStamps(OfdModel& model, size_t seal, const std::vector<CT_StampAnnot>& stamps, size_t from) {
  for (size_t k = from; k < stamps.size() && model.furtherStamps.size() < kMaxFurtherStamps; ++k) {
    const Box& b = stamps[k].Boundary;
    const auto page = PageIndexOf(model, stamps[k].PageRef);
    if (page && b.width > 0 && b.height > 0 && b.width < 1e4 && b.height < 1e4)
      model.furtherStamps.push_back({*page, b, seal});
  }
}

void LoadSignature(PartReader& parts, OfdModel& model) {
  const std::string listName = ResolveOfdName("", model.ofd.DocBodies.front().Signatures);
  if (auto text = parts.Text(listName)) ReadSignatureList(*text, model.signatures);
  std::string firstPart;
  if (!model.signatures.BaseLoc.empty()) {
    firstPart = ResolveOfdName(listName, model.signatures.BaseLoc);
    if (auto text = parts.Text(firstPart)) ReadSignature(*text, model.signature);
    model.signatureValueName = model.signature.SignedValue;
  }
  if (auto seal = LoadSealValue(parts, firstPart, model.signature.SignedValue)) model.seal = std::move(*seal);
  // With an unknown page ID sealPage keeps its default.
  if (auto page = PageIndexOf(model, model.signature.StampPageRef)) model.sealPage = *page;
  // Starts at 1, since the first stamp is the one that model.signature and sealPage stand for.
  if (model.seal.decoded()) AddFurtherStamps(model, 0, model.signature.StampAnnots, 1);

  // Seeded with the first signature's part, so it is not loaded again when BaseLocs lists it too.
  std::set<std::string> seen{firstPart};
  for (const std::string& loc : model.signatures.BaseLocs) {
    const std::string part = ResolveOfdName(listName, loc);
    if (!seen.insert(part).second) continue;
    OFDSignature signature;
    if (auto text = parts.Text(part)) ReadSignature(*text, signature);
    if (signature.StampAnnots.empty()) continue;  // a signature without a seal on the page
    auto seal = LoadSealValue(parts, part, signature.SignedValue);
    if (!seal || !seal->decoded()) continue;
    model.furtherSeals.push_back(std::move(*seal));
    // The size after the push is the seal's number counted from 1, as 0 stands for model.seal.
    AddFurtherStamps(model, model.furtherSeals.size(), signature.StampAnnots, 0);
  }
}

// The order matters: pages pick from loaded templates, annotations look up loaded pages, and draw
// parameters are applied after both, so annotation appearances are filled in as well. The cut
// parts are collected last, to cover each step, and also when there is no document body.
void LoadPackage(OfdPackage& package, OfdModel& model, bool withSignature) {
  PartReader parts(package);
  std::string docRoot;
  if (LoadRootAndDocument(parts, model, docRoot)) {
    LoadResources(parts, model, docRoot);
    LoadTemplates(parts, model, docRoot);
    LoadPages(parts, model, docRoot);
    LoadAnnotations(parts, model, docRoot);
    ApplyAllDrawParams(model);
    LoadPicturesAndFonts(parts, model);
    LoadQrImage(parts, model);
    if (withSignature) LoadSignature(parts, model);
  }
  model.cutParts = parts.CutParts();
}

}  // namespace

OfdModel LoadOfdDocument(const std::string& path) {
  OfdPackage package;
  package.OpenFromFile(path);
  // A failed open is not checked here; the overload taking a package sees it through opened() and
  // returns a model with opened false.
  return LoadOfdDocument(package);
}

OfdModel LoadOfdDocumentFromMemory(std::string_view bytes) {
  OfdPackage package;
  package.OpenFromMemory(bytes.data(), bytes.size());
  return LoadOfdDocument(package);
}

namespace {
std::atomic<uint64_t> g_documentLoads{0};
}  // namespace

uint64_t OfdDocumentLoads() { return g_documentLoads.load(); }

OfdModel LoadOfdDocument(OfdPackage& package) {
  // Counted before the open check, so failed loads count too. The file and memory overloads both
  // end here and count once; seal pictures bypass it.
  g_documentLoads.fetch_add(1);
  OfdModel model;
  model.opened = package.opened();
  if (model.opened) LoadPackage(package, model, true);
  return model;
}

// The seal must stay alive during the call, because the data is a view into it. A plain picture
// gives a model with sealPicture true and nothing loaded.
OfdModel LoadSealPicture(const ElectronicSeal& seal) {
  OfdModel model;
  model.sealPicture = true;
  std::string_view data = seal.PictureData();
  // Plain pictures (PNG, JPEG, ...) are drawn as they are; only a zip can be a picture package.
  if (data.substr(0, 4) != std::string_view("PK\x03\x04", 4)) return model;
  OfdPackage package;
  model.opened = package.OpenFromMemory(data.data(), data.size());
  // Without the signature step, a seal picture's own signatures are not followed, so loading does
  // not nest.
  if (model.opened) LoadPackage(package, model, false);
  return model;
}

}  // namespace quillet

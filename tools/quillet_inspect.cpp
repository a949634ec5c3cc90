// quillet-inspect FILE: prints what the OFD reader understood of FILE. Exits 1 when FILE is not an OFD
// package with a document body, 2 on wrong usage.
// quillet-inspect --invoice FILE [--password P]: prints the invoice data of an OFD or PDF file as JSON
// with the service's key names. Exits 1 with a message when FILE is no invoice.
// quillet-inspect --signatures FILE [--password P]: checks the digital signatures of an OFD or PDF file
// and prints the findings as JSON; the exit status is the verdict (see kUsage).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "common/files.h"
#include "extract/invoice_reader.h"
#include "invoice/invoice_json.h"
#include "ofd/ofd_loader.h"
#include "signature/signature_check.h"

namespace {

using quillet::OfdModel;

void PrintPage(const char* title, const quillet::OFDPage& page) {
  std::printf("%s: layer \"%s\", %zu text, %zu path, %zu image, %zu composite objects\n", title, page.LayerID.c_str(),
              page.Texts.size(), page.Paths.size(), page.Images.size(), page.Composites.size());
}

// The title brings its own indentation and may be empty. The output then starts with the colon and
// completes a line the caller has begun.
void PrintBox(const char* title, const quillet::Box& box) {
  std::printf("%s: %g %g %g %g\n", title, box.x, box.y, box.width, box.height);
}

void PrintResources(const quillet::OFDRes& res) {
  std::printf("resources: %zu draw params, %zu multimedia, %zu fonts, %zu color spaces, %zu composite units\n",
              res.DrawParams.size(), res.MultiMedias.size(), res.Fonts.size(), res.ColorSpaces.size(),
              res.CompositeGraphicUnits.size());
  // MediaFile is printed as the document gives it, followed by the entry the reader matched to it.
  // An empty Entry prints as not found.
  for (const auto& media : res.MultiMedias)
    std::printf("  multimedia %s: %s %s -> %s\n", media.ID.c_str(), media.Format.c_str(), media.MediaFile.c_str(),
                media.Entry.empty() ? "(not found)" : media.Entry.c_str());
  // A font without a FontFile prints its name only. One with a FontFile adds either its entry or
  // the note that it was not found.
  for (const auto& font : res.Fonts)
    std::printf("  font %s: %s%s%s\n", font.ID.c_str(), font.FontName.c_str(),
                font.FontFile.empty() ? "" : ", embedded ",
                font.FontFile.empty() ? "" : (font.Entry.empty() ? "(not found)" : font.Entry.c_str()));
}

// Prints from the outside in: root, first document body, document, resources, templates, then
// pages. It only reads the model, and main continues with the signature and seal parts afterwards.
void PrintModel(const OfdModel& m) {
  std::printf("root: DocType \"%s\", Version \"%s\", %zu document body\n", m.ofd.DocType.c_str(), m.ofd.Version.c_str(),
              m.ofd.DocBodies.size());
  // Calling front on an empty list is undefined, hence the guard. The line above prints the number
  // of bodies, but details follow for the first one only.
  if (!m.ofd.DocBodies.empty()) {
    const auto& body = m.ofd.DocBodies.front();
    std::printf("  DocRoot \"%s\", Signatures \"%s\", DocID \"%s\", %zu custom data\n", body.DocRoot.c_str(),
                body.Signatures.c_str(), body.DocInfo.DocID.c_str(), body.DocInfo.CustomDatas.size());
    for (const auto& data : body.DocInfo.CustomDatas)
      std::printf("    %s = %s\n", data.Name.c_str(), data.Value.c_str());
  }
  const auto& doc = m.document;
  std::printf("document: folder \"%s\", %zu page, %zu template, %zu public and %zu document resource files\n",
              m.documentFolder.c_str(), doc.Pages.size(), doc.TemplatePages.size(), doc.PublicResList.size(),
              doc.DocumentResList.size());
  PrintBox("  PhysicalBox", doc.PageArea.PhysicalBox);
  PrintResources(m.resources);
  for (const auto& tpl : m.templates) {
    // An empty zOrder is shown as Background, so the output does not tell a missing value from one
    // that says so itself.
    const std::string title = "template " + tpl.id + " (" + (tpl.zOrder.empty() ? "Background" : tpl.zOrder) + ")";
    PrintPage(title.c_str(), tpl.content);
  }
  for (size_t i = 0; i < m.pages.size(); ++i) {
    const auto& page = m.pages[i];
    // The index counts from 0 and the printed page number from 1, so pages[0] appears as page 1.
    // The ID is the document's own and need not match that number.
    const std::string title = "page " + std::to_string(i + 1) + " (ID " + page.id + ")";
    PrintPage(title.c_str(), page.content);
    PrintBox("  AreaBox", page.content.AreaBox);
    // Each pair holds a position in m.templates and a flag saying whether that template lies above
    // the page content.
    for (const auto& [index, above] : page.templates)
      std::printf("  template %s %s the content\n", m.templates[index].id.c_str(), above ? "above" : "below");
    // Visible and Print are mentioned only when they are off, so an annotation with no remark is
    // both shown and printed.
    for (const auto& annot : page.annotations) {
      std::printf("  annotation %s: %s%s%s, %zu objects\n", annot.ID.c_str(), annot.Type.c_str(),
                  annot.Visible ? "" : ", hidden", annot.Print ? "" : ", not printed", annot.Appearance.Order.size());
      PrintBox("    Boundary", annot.AppearanceBoundary);
    }
  }
}

enum class PathProblem { kNone, kMissing, kNoPermission, kFolder, kNotRegular };

// Files are read whole: a device (/dev/zero), a pipe or a folder is refused before anything reads it.
PathProblem ProblemOf(const std::string& path) {
  struct stat st {};
  // EACCES here means that a folder on the way to the file may not be searched. Any other failure,
  // such as a broken link or an overlong name, is reported as missing.
  if (stat(path.c_str(), &st) != 0) return errno == EACCES ? PathProblem::kNoPermission : PathProblem::kMissing;
  // stat follows symbolic links, so a link to a folder counts as a folder and a link to a regular
  // file passes. Folders are picked out before the general test so that they get their own
  // message.
  if (S_ISDIR(st.st_mode)) return PathProblem::kFolder;
  if (!S_ISREG(st.st_mode)) return PathProblem::kNotRegular;
  // stat succeeds without read permission on the file itself, so this needs a separate test. A
  // file with mode 000 passes everything above and is stopped here for an ordinary user.
  if (access(path.c_str(), R_OK) != 0) return PathProblem::kNoPermission;
  return PathProblem::kNone;
}

// The invoice mode speaks Chinese like the invoice reader it runs.
const char* ChineseText(PathProblem problem) {
  // There is no default label, so a compiler that warns about switches can point out a newly added
  // problem that has no text. kNone leads to the empty string.
  switch (problem) {
    case PathProblem::kMissing:
      return "文件不存在";
    case PathProblem::kNoPermission:
      return "没有读取该文件的权限";
    case PathProblem::kFolder:
      return "这是文件夹，不是发票文件";
    case PathProblem::kNotRegular:
      return "不是普通文件（设备、管道或套接字），不是发票文件";
    case PathProblem::kNone:
      break;
  }
  return "";
}

// Used by the plain OFD mode, while the invoice and signature modes print the Chinese texts.
const char* EnglishText(PathProblem problem) {
  switch (problem) {
    case PathProblem::kMissing:
      return "no such file";
    case PathProblem::kNoPermission:
      return "permission denied";
    case PathProblem::kFolder:
      return "a folder, not an OFD package";
    case PathProblem::kNotRegular:
      return "not a regular file (a device, pipe or socket), not an OFD package";
    case PathProblem::kNone:
      break;
  }
  return "";
}

constexpr const char* kUsage =
    "usage: quillet-inspect FILE.ofd\n"
    "       quillet-inspect --invoice FILE [--password P]\n"
    "       quillet-inspect --signatures FILE [--password P]\n"
    "\n"
    "FILE.ofd      what the OFD reader understood; exit 1 when FILE is no OFD package, 2 on wrong usage.\n"
    "--invoice     the invoice data as JSON; exit 1 when FILE is no invoice.\n"
    "--signatures  checks the digital signatures of an OFD or PDF file offline and prints JSON: each\n"
    "              signature's checks, result and reason, and one verdict. Roots of trust are read from\n"
    "              $QUILLET_CONFIG_DIR/trusted-roots/ (PEM or DER files). Exit status: 0 intact, 1 changed,\n"
    "              2 unsigned, 3 unreadable, 4 wrong usage.\n";

// Larger than any invoice; a file beyond it is not read.
constexpr uint64_t kMaxSignedFileBytes = 512ull * 1024 * 1024;

// Returns the exit status promised in kUsage. The steps run from cheap to costly: the path is
// checked, the bytes are read, the roots are loaded, and only then are the signatures checked.
int InspectSignatures(const std::string& path, const std::string& password) {
  if (const PathProblem problem = ProblemOf(path); problem != PathProblem::kNone) {
    // Messages go to standard error, so a script reading standard output finds JSON or nothing.
    std::fprintf(stderr, "%s: %s\n", path.c_str(), ChineseText(problem));
    return 3;
  }
  const auto bytes = quillet::ReadFileBytes(path, kMaxSignedFileBytes);
  if (!bytes) {
    std::fprintf(stderr, "%s: 文件无法读取\n", path.c_str());
    return 3;
  }
  const quillet::TrustRoots roots = quillet::TrustRoots::LoadFromConfig();
  const quillet::SignaturesResult result = quillet::CheckFileSignatures(*bytes, password, roots);
  // The JSON is printed for every verdict, including kUnreadable. Status 3 therefore comes with
  // JSON when the bytes could be read and with only a message when they could not.
  std::printf("%s\n", quillet::SignaturesToJson(result).c_str());
  switch (result.verdict) {
    case quillet::SignatureVerdict::kIntact:
      return 0;
    case quillet::SignatureVerdict::kChanged:
      return 1;
    case quillet::SignatureVerdict::kUnsigned:
      return 2;
    case quillet::SignatureVerdict::kUnreadable:
      // kUnreadable shares the final return with any value that has no case of its own, so an
      // unknown verdict does not pass as intact.
      break;
  }
  return 3;
}

// Every failure gives 1, whether the path is refused or the reader finds no invoice. The messages
// on standard error tell the two apart.
int InspectInvoice(const std::string& path, const std::string& password) {
  if (const PathProblem problem = ProblemOf(path); problem != PathProblem::kNone) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), ChineseText(problem));
    return 1;
  }
  quillet::InvoiceReader reader;
  auto result = reader.Read(path, password);
  // The error text is used only when no invoice came back, and the invoice is dereferenced only
  // after this check.
  if (!result.invoice) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), result.error.c_str());
    return 1;
  }
  std::printf("%s\n", quillet::InvoiceToJson(*result.invoice).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Help counts only as the sole argument. It goes to standard output with status 0, whereas the
  // same text after wrong usage goes to standard error.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The mode has to be the first argument. With FILE --invoice this branch is skipped, and the
  // argument count check below then prints the usage.
  if (argc >= 2 && (std::string(argv[1]) == "--invoice" || std::string(argv[1]) == "--signatures")) {
    const bool signatures = std::string(argv[1]) == "--signatures";
    // In signature mode 2 already means unsigned, so wrong usage needs a status of its own there.
    const int usageStatus = signatures ? 4 : 2;
    std::string path, password;
    bool havePassword = false;
    for (int i = 2; i < argc; ++i) {
      std::string arg = argv[i];
      // For --invoice a.pdf --password x, the path is taken at i = 2, then i = 3 reads x and moves
      // on to 4, which ends the loop. The value is taken unchecked, so a password may itself begin
      // with two dashes.
      if (arg == "--password" && i + 1 < argc && !havePassword) {
        password = argv[++i];
        havePassword = true;
      } else if (path.empty() && arg.rfind("--", 0) != 0) {
        path = arg;
      } else {
        // This catches a second path, an unknown option, a repeated --password and a --password
        // without a value. A file whose name begins with two dashes has to be given as ./--name.
        std::fputs(kUsage, stderr);
        return usageStatus;
      }
    }
    // An empty argument leaves path empty without an error in the loop, so it is caught here
    // together with a missing FILE.
    if (path.empty()) {
      std::fputs(kUsage, stderr);
      return usageStatus;
    }
    return signatures ? InspectSignatures(path, password) : InspectInvoice(path, password);
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string path = argv[1];
  if (const PathProblem problem = ProblemOf(path); problem != PathProblem::kNone) {
    // This mode writes its refusals to standard output, unlike the two JSON modes.
    std::printf("%s: %s\n", path.c_str(), EnglishText(problem));
    return 1;
  }
  OfdModel m = quillet::LoadOfdDocument(path);
  // An archive that does not open ends the run here. One that opens without a document body is
  // still printed in full and reaches the last line.
  if (!m.opened) {
    std::printf("%s: not an OFD package (the zip archive does not open)\n", path.c_str());
    return 1;
  }
  PrintModel(m);
  const auto& sig = m.signature;
  // BaseLoc alone decides whether signature details are printed.
  if (m.signatures.BaseLoc.empty()) {
    std::printf("signature: none\n");
  } else {
    std::printf("signature: \"%s\" provider \"%s\" %s, method %s, at %s, %zu references, value \"%s\"\n",
                m.signatures.BaseLoc.c_str(), sig.ProviderName.c_str(), sig.Version.c_str(),
                sig.SignatureMethod.c_str(), sig.SignatureDateTime.c_str(), sig.References.size(),
                sig.SignedValue.c_str());
    PrintBox("  StampBoundary", sig.StampBoundary);
    // sealPage counts from 0, so a seal on the first page is printed as page 1.
    std::printf("  stamp page: %zu\n", m.sealPage + 1);
  }
  std::printf("seal: %s\n", m.seal.decoded() ? "decoded" : "not decoded");
  if (m.seal.decoded()) {
    std::printf("  form: %s\n", quillet::SealFormName(m.seal.form()));
    std::printf("  picture: type \"%s\", %zu bytes\n", m.seal.PictureType().c_str(), m.seal.PictureData().size());
    // The seal's picture is loaded as a package of its own, into a separate model. A picture that
    // does not open is only reported and leaves the exit status alone.
    OfdModel picture = quillet::LoadSealPicture(m.seal);
    if (picture.opened)
      std::printf("  picture package: %zu path, %zu text, %zu image objects\n", picture.page.Paths.size(),
                  picture.page.Texts.size(), picture.page.Images.size());
    else
      std::printf("  picture package: does not open as an OFD package\n");
  }
  std::printf("signature parts listed: %zu; further seals drawn: %zu, at %zu stamps\n", m.signatures.BaseLocs.size(),
              m.furtherSeals.size(), m.furtherStamps.size());
  for (const quillet::OfdStamp& stamp : m.furtherStamps) {
    // The line is left open for PrintBox, whose empty title adds the colon and the box. Seals are
    // printed counting from 0 but pages from 1, so seal 0 on page index 0 reads as seal 0 on page
    // 1.
    std::printf("  stamp of seal %zu on page %zu", stamp.seal, stamp.page + 1);
    PrintBox("", stamp.boundary);
  }
  if (m.hasQrImage)
    std::printf("QR image: %zu bytes\n", m.qrImage.size());
  else
    std::printf("QR image: none\n");
  // Only a missing document body turns the status to 1 at this point. An absent signature, seal or
  // QR image still ends with 0.
  return m.ofd.DocBodies.empty() ? 1 : 0;
}

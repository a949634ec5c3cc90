#include "app/document_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/files.h"
#include "document/mupdf_document.h"
#include "document/open_document.h"
#include "ofd/ofd_loader.h"
#include "pdf/pdf_engine.h"

namespace quillet {
namespace {

// PDF readers accept the header anywhere in the first kilobyte.
constexpr size_t kPdfHeaderWindow = 1024;

// Answers the engine's questions for the probe: passwords from the caller's prompt, which it keeps.
class ProbeHost : public PdfHost {
 public:
  ProbeHost(const PasswordPrompt& prompt, const ProbeWarning& warn) : prompt_(prompt), warn_(warn) {}

  void Warn(const std::string& text) override {
    // The final "cannot open" is said by the caller in its own words.
    if (warn_ && prompted_ && text != pdf_warnings::kCannotOpen) warn_(text);
  }
  std::optional<std::string> PromptPassword(const std::string& path, const std::string& text) override {
    prompted_ = true;
    password_ = prompt_ ? prompt_(path, text) : std::nullopt;
    if (!password_) cancelled_ = bool(prompt_);
    return password_;
  }
  void Present(const PdfEngine&) override {}

  bool prompted_ = false;
  bool cancelled_ = false;
  std::optional<std::string> password_;

 private:
  const PasswordPrompt& prompt_;
  const ProbeWarning& warn_;
};

OpenFailure FileAccess(const std::string& path, std::string& head) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno == EACCES ? OpenFailure::kNoPermission : OpenFailure::kNotFound;
  if (!S_ISREG(st.st_mode)) return OpenFailure::kNotInvoiceFile;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return errno == EACCES || errno == EPERM ? OpenFailure::kNoPermission : OpenFailure::kNotFound;
  head.resize(kPdfHeaderWindow);
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  return OpenFailure::kNone;
}

ProbeResult ProbeOfd(const std::string& path, const std::string& head) {
  if (head.empty()) return {OpenFailure::kDamaged, std::nullopt};
  const OfdModel model = LoadOfdDocument(path);
  if (model.opened && !model.pages.empty()) return {};
  // A zip archive that is no OFD package is another kind of file; anything else that claims to be one
  // is broken (cut short, overwritten).
  const bool zip = head.compare(0, 2, "PK") == 0;
  return {zip && model.opened ? OpenFailure::kNotInvoiceFile : OpenFailure::kDamaged, std::nullopt};
}

ProbeResult ProbePdf(const std::string& path, const std::string& head, const PasswordPrompt& prompt,
                     const ProbeWarning& warn, ProbeScope scope) {
  if (head.empty()) return {OpenFailure::kDamaged, std::nullopt};
  const bool pdf = head.find("%PDF-") != std::string::npos;
  if (!pdf && scope == ProbeScope::kInvoiceFiles) return {OpenFailure::kNotInvoiceFile, std::nullopt};
  ProbeHost host(prompt, warn);
  PdfEngine engine(&host);
  engine.SetResolution(PdfEngine::kMinResolution);
  engine.Open(path, false);  // the page is not needed: a page of endless operators must not hold the window
  if (engine.State().document) return {OpenFailure::kNone, host.password_, !pdf};
  if (host.cancelled_) return {OpenFailure::kCancelled, std::nullopt};
  if (host.prompted_) return {OpenFailure::kPasswordNeeded, std::nullopt};
  return {pdf ? OpenFailure::kDamaged : OpenFailure::kNotInvoiceFile, std::nullopt};
}

}  // namespace

ProbeResult ProbeDocument(const std::string& path, const PasswordPrompt& prompt, const ProbeWarning& warn,
                          ProbeScope scope) {
  std::string head;
  if (const OpenFailure access = FileAccess(path, head); access != OpenFailure::kNone) return {access, std::nullopt};
  if (head.empty()) return {OpenFailure::kDamaged, std::nullopt};
  if (DocumentKindOf(path) == DocumentKind::kOfd) return ProbeOfd(path, head);
  const ProbeResult other = ProbePdf(path, head, prompt, warn, scope);
  // A zip archive that MuPDF does not take either is a broken OFD package or another kind of archive.
  if (other.failure == OpenFailure::kNotInvoiceFile && StartsLikeZip(path)) return ProbeOfd(path, head);
  return other;
}

std::string OpenFailureReason(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::kNone:
    case OpenFailure::kCancelled:
      return {};
    case OpenFailure::kNotFound:
      return "文件不存在";
    case OpenFailure::kNoPermission:
      return "没有读取该文件的权限";
    case OpenFailure::kNotInvoiceFile:
      return "不是 OFD 或 PDF 文件";
    case OpenFailure::kDamaged:
      return "文件已损坏";
    case OpenFailure::kPasswordNeeded:
      return "文件有密码保护";
  }
  return {};
}

std::string OpenFailureMessage(const std::string& path, OpenFailure failure) {
  return "无法打开“" + FileNameOf(path) + "”：" + OpenFailureReason(failure) + "。\n" + path;
}

}  // namespace quillet

#pragma once
// Whether a file will open, asked before a document window lets go of the document it shows: a file
// that does not open leaves the window, the history list and the library as they were, and the user is
// told which file and why.
//
// No widgets: the folder import probes on its worker thread with no prompt at all.
#include <functional>
#include <optional>
#include <string>

namespace quillet {

enum class OpenFailure {
  kNone,
  kNotFound,
  kNoPermission,
  kNotInvoiceFile,  // neither an OFD package nor a PDF document (nor, for showing, any document MuPDF opens)
  kDamaged,
  kPasswordNeeded,  // encrypted, and no password was given
  kCancelled,       // the user cancelled the password prompt: nothing to say
};

struct ProbeResult {
  OpenFailure failure = OpenFailure::kNone;
  // The password the user typed for an encrypted PDF, for the real open to use without asking again.
  std::optional<std::string> password;
  // Opened by MuPDF but neither an OFD package nor a PDF (XPS, EPUB, CBZ, a picture): it can be shown,
  // but it is no invoice file, so it never enters the history list or the library.
  bool otherDocument = false;
};

// What a file must be: an invoice file (OFD or PDF) for the library, or any document for showing.
enum class ProbeScope { kInvoiceFiles, kAnyDocument };

// Asks for the password of an encrypted PDF (UTF-8 path, the engine's prompt text); nullopt on Cancel.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& path, const std::string& text)>;
// Shows one of the PDF engine's warnings (a wrong password) while the prompt is repeated.
using ProbeWarning = std::function<void(const std::string& text)>;

// Reads enough of the file (UTF-8 path) to know it opens, its kind told by its content: an OFD package
// (a zip archive holding OFD.xml) must load with at least one page; any other file must be a PDF
// document that MuPDF opens (with kAnyDocument: anything MuPDF opens), with a password from `prompt`
// when it is encrypted. Without a prompt an encrypted PDF is kPasswordNeeded.
ProbeResult ProbeDocument(const std::string& path, const PasswordPrompt& prompt = {}, const ProbeWarning& warn = {},
                          ProbeScope scope = ProbeScope::kInvoiceFiles);

// Why, in the user's words: "文件不存在", "没有读取权限", ...
std::string OpenFailureReason(OpenFailure failure);
// The one message for a file that did not open: "无法打开“name.ofd”：文件已损坏。" followed by the
// full path on its own line.
std::string OpenFailureMessage(const std::string& path, OpenFailure failure);

}  // namespace quillet

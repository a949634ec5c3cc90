/*
 * Opens a PDF from memory in a MuPDF context of its own, walks the form's field tree and copies
 * out the signature values it finds. Objects fetched on the way are borrowed from the document, so
 * they are turned into strings and numbers before it is dropped. The small readers turn a failed
 * MuPDF call into null, zero or an empty string, so one damaged entry does not end the walk.
 */
#include "pdf/pdf_signature_fields.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <set>

#include "common/log.h"
#include "pdf/mupdf_call.h"

namespace quillet {
namespace {

void LogMupdf(void*, const char* message) {
  if (LogVerbose()) LogLine("pdf", std::string("MuPDF: ") + message);
}

// A PDF string's bytes, or "" when the object is no string. The object lives as long as the document.
std::string StringOf(fz_context* ctx, pdf_obj* obj) {
  const char* buf = nullptr;
  size_t len = 0;
  if (mupdf::Call(ctx, [&] {
        if (!pdf_is_string(ctx, obj)) return;
        buf = pdf_to_str_buf(ctx, obj);
        len = pdf_to_str_len(ctx, obj);
      }))
    return {};
  // An oversized string is dropped whole, so a caller sees a missing value and not a shortened
  // one.
  if (!buf || len > kMaxPdfSignatureBytes) return {};
  // Built with the length because signature and certificate bytes may contain zeros.
  return std::string(buf, len);
}

std::string NameOf(fz_context* ctx, pdf_obj* obj) {
  const char* name = nullptr;
  if (mupdf::Call(ctx, [&] { name = pdf_is_name(ctx, obj) ? pdf_to_name(ctx, obj) : nullptr; })) return {};
  return name ? name : "";
}

pdf_obj* Get(fz_context* ctx, pdf_obj* dict, pdf_obj* key) {
  pdf_obj* value = nullptr;
  if (mupdf::Call(ctx, [&] { value = pdf_dict_get(ctx, dict, key); })) return nullptr;
  return value;
}

// Anything but an array counts as empty, so callers can loop without testing the type first.
int LengthOf(fz_context* ctx, pdf_obj* array) {
  int n = 0;
  if (mupdf::Call(ctx, [&] { n = pdf_is_array(ctx, array) ? pdf_array_len(ctx, array) : 0; })) return 0;
  return n;
}

pdf_obj* At(fz_context* ctx, pdf_obj* array, int i) {
  pdf_obj* value = nullptr;
  if (mupdf::Call(ctx, [&] { value = pdf_array_get(ctx, array, i); })) return nullptr;
  return value;
}

PdfSignatureField ReadValue(fz_context* ctx, pdf_obj* field, pdf_obj* value) {
  PdfSignatureField out;
  out.name = StringOf(ctx, Get(ctx, field, PDF_NAME(T)));
  out.subFilter = NameOf(ctx, Get(ctx, value, PDF_NAME(SubFilter)));
  pdf_obj* range = Get(ctx, value, PDF_NAME(ByteRange));
  const int n = LengthOf(ctx, range);
  // Numbers are taken in pairs: [0 840 960 240] gives (0, 840) and (960, 240). An odd last number
  // is ignored, and at most 32 pairs are read.
  for (int i = 0; i + 1 < n && i < 64; i += 2) {
    // A pair that is not two integers stays in the list as (-1, -1), so a malformed range remains
    // visible to the caller.
    int64_t offset = -1, length = -1;
    mupdf::Call(ctx, [&] {
      pdf_obj* a = pdf_array_get(ctx, range, i);
      pdf_obj* b = pdf_array_get(ctx, range, i + 1);
      if (pdf_is_int(ctx, a) && pdf_is_int(ctx, b)) {
        offset = pdf_to_int64(ctx, a);
        length = pdf_to_int64(ctx, b);
      }
    });
    out.byteRange.emplace_back(offset, length);
  }
  out.contents = StringOf(ctx, Get(ctx, value, PDF_NAME(Contents)));
  pdf_obj* cert = Get(ctx, value, PDF_NAME(Cert));
  if (const int certs = LengthOf(ctx, cert); certs > 0) {
    // An unreadable entry is kept as an empty string, so the certificates after it keep their
    // positions.
    for (int i = 0; i < certs && i < 16; ++i) out.certs.push_back(StringOf(ctx, At(ctx, cert, i)));
  } else if (std::string one = StringOf(ctx, cert); !one.empty()) {
    out.certs.push_back(std::move(one));
  }
  out.signingTime = StringOf(ctx, Get(ctx, value, PDF_NAME(M)));
  return out;
}

// Walks the field tree without recursion; a field met twice (a loop of Kids) is read once.
void CollectFields(fz_context* ctx, pdf_obj* top, PdfSignatureFields& out) {
  struct Pending {
    pdf_obj* field;
    int depth;
  };
  std::vector<Pending> stack;
  // Pushed last to first, so that the stack hands the fields back in document order.
  for (int i = LengthOf(ctx, top) - 1; i >= 0; --i) stack.push_back({At(ctx, top, i), 0});
  std::set<int> seen;
  size_t visited = 0;
  while (!stack.empty()) {
    const Pending next = stack.back();
    stack.pop_back();
    if (!next.field || next.depth > kMaxPdfFieldDepth) continue;
    // Repeated fields count too, as this comes before the duplicate test. The 4097th visit sets
    // the cut flag and keeps what was found.
    if (++visited > kMaxPdfFields) {
      out.cut = true;
      return;
    }
    int number = 0;
    mupdf::Call(ctx, [&] { number = pdf_to_num(ctx, next.field); });
    // Direct objects have number 0 and are not recorded; otherwise all but the first would look
    // like repeats.
    if (number > 0 && !seen.insert(number).second) continue;
    pdf_obj* type = nullptr;
    pdf_obj* value = nullptr;
    mupdf::Call(ctx, [&] {
      // The type may be inherited from a parent field, but the value must be the field's own, so
      // kids do not repeat their parent's signature.
      type = pdf_dict_get_inheritable(ctx, next.field, PDF_NAME(FT));
      value = pdf_dict_get(ctx, next.field, PDF_NAME(V));
    });
    int isSignature = 0, hasValue = 0;
    mupdf::Call(ctx, [&] {
      isSignature = pdf_name_eq(ctx, type, PDF_NAME(Sig));
      hasValue = pdf_is_dict(ctx, value);
    });
    if (isSignature && hasValue) out.fields.push_back(ReadValue(ctx, next.field, value));
    pdf_obj* kids = Get(ctx, next.field, PDF_NAME(Kids));
    for (int i = LengthOf(ctx, kids) - 1; i >= 0 && stack.size() < kMaxPdfFields; --i)
      stack.push_back({At(ctx, kids, i), next.depth + 1});
  }
}

}  // namespace

PdfSignatureFields ReadPdfSignatureFields(std::string_view bytes, const std::string& password) {
  PdfSignatureFields out;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) return out;
  fz_set_error_callback(ctx, LogMupdf, nullptr);
  fz_set_warning_callback(ctx, LogMupdf, nullptr);
  fz_stream* stream = nullptr;
  pdf_document* doc = nullptr;
  const char* typed = password.c_str();
  int needs = 0, accepted = 0;
  // Each result is stored outside the lambda at once, so the cleanup below can release the stream
  // even when opening the document throws.
  const int code = mupdf::Call(ctx, [&] {
    stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    doc = pdf_open_document_with_stream(ctx, stream);
    needs = pdf_needs_password(ctx, doc);
    if (needs) accepted = pdf_authenticate_password(ctx, doc, typed);
  });
  if (code == FZ_ERROR_NONE && doc) {
    out.opened = true;
    // A locked document still counts as opened, with no fields listed.
    if (needs && !accepted) {
      out.needsPassword = true;
    } else {
      pdf_obj* fields = nullptr;
      mupdf::Call(ctx, [&] { fields = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm/Fields"); });
      CollectFields(ctx, fields, out);
    }
  }
  // The context goes last because both drops need it.
  mupdf::Call(ctx, [&] {
    pdf_drop_document(ctx, doc);
    fz_drop_stream(ctx, stream);
  });
  fz_drop_context(ctx);
  return out;
}

}  // namespace quillet

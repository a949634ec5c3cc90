// PdfEngine::Open and its steps: accelerator, password, layout, page count, outline.
#include <cstdio>

#include "common/files.h"
#include "pdf/mupdf_call.h"
#include "pdf/pdf_engine.h"
#include "pdf/pdf_warnings.h"

namespace quillet {
namespace {

// Only progressive (network) streams answer "try later"; a local file never keeps doing so, but a
// bound keeps a misbehaving one from hanging the window.
constexpr int kMaxTryLater = 1000;

}  // namespace

bool PdfEngine::Authenticate() {
  fz_context* ctx = state_.context;
  fz_document* doc = state_.document;
  int needs = 0;
  if (mupdf::Call(ctx, [&] { needs = fz_needs_password(ctx, doc); })) return false;
  if (!needs) return true;
  int accepted = 0;
  if (mupdf::Call(ctx, [&] { accepted = fz_authenticate_password(ctx, doc, ""); })) return false;
  while (!accepted) {
    std::optional<std::string> password;
    if (host_) password = host_->PromptPassword(path_, PasswordPromptText(path_));
    if (!password) return false;  // cancelled: the document needs a password we do not have
    const char* typed = password->c_str();
    if (mupdf::Call(ctx, [&] { accepted = fz_authenticate_password(ctx, doc, typed); })) return false;
    if (!accepted) Warn(pdf_warnings::kWrongPassword);
  }
  return true;
}

bool PdfEngine::CountPages() {
  fz_context* ctx = state_.context;
  fz_document* doc = state_.document;
  for (int attempt = 0;; ++attempt) {
    int count = 0;
    int code = mupdf::Call(ctx, [&] {
      count = fz_count_pages(ctx, doc);
      if (count < 1) fz_throw(ctx, FZ_ERROR_GENERIC, "No pages in document");
    });
    if (code == FZ_ERROR_TRYLATER && attempt < kMaxTryLater) continue;
    if (code != FZ_ERROR_NONE) return false;
    state_.pageCount = count;
    return true;
  }
}

void PdfEngine::LoadOutline() {
  fz_context* ctx = state_.context;
  int code = mupdf::Call(ctx, [&] { state_.outline = fz_load_outline(ctx, state_.document); });
  if (code != FZ_ERROR_NONE) state_.outline = nullptr;
  if (code != FZ_ERROR_NONE && code != FZ_ERROR_TRYLATER) Warn(pdf_warnings::kOutlineUnreadable);
}

void PdfEngine::Open(const std::string& path, bool drawPage) {
  if (!state_.context || state_.document) {
    // A second open without a reset starts from a fresh context but keeps the window's choices.
    const float resolution = state_.resolution;
    const int page = state_.currentPage;
    Reset();
    state_.resolution = resolution;
    state_.currentPage = page;
  }
  path_ = path;
  fz_context* ctx = state_.context;

  bool opened = false;
  // Only regular files: a device or a pipe would be read for ever.
  if (ctx && IsRegularFile(path)) {
    mupdf::Call(ctx, [&] {
      fz_register_document_handlers(ctx);
      fz_set_use_document_css(ctx, state_.useDocumentCss);
    });

    // Only an accelerator strictly newer than the document is trusted; a stale one is removed.
    std::optional<std::string> accelerator = AcceleratorPath(path);
    if (accelerator) {
      const int64_t acceleratorTime = fz_stat_mtime(accelerator->c_str());
      const int64_t documentTime = fz_stat_mtime(path.c_str());
      if (acceleratorTime == 0) {
        accelerator.reset();
      } else if (acceleratorTime <= documentTime) {
        std::remove(accelerator->c_str());
        accelerator.reset();
      }
    }
    const char* file = path.c_str();
    const char* accel = accelerator ? accelerator->c_str() : nullptr;
    opened =
        mupdf::Call(ctx, [&] { state_.document = fz_open_accelerated_document(ctx, file, accel); }) == FZ_ERROR_NONE;
  }
  if (!opened) state_.document = nullptr;

  // Document JavaScript is deliberately left off (untrusted code; an invoice needs none).
  if (opened) {
    fz_document* doc = state_.document;
    const bool usable =
        Authenticate() &&
        mupdf::Call(ctx,
                    [&] { fz_layout_document(ctx, doc, state_.layoutWidth, state_.layoutHeight, state_.layoutEm); }) ==
            FZ_ERROR_NONE &&
        CountPages();
    if (usable) {
      LoadOutline();
    } else {
      // Keeping a locked or page-less document would only produce a second warning at the page load.
      mupdf::Call(ctx, [&] { fz_drop_document(ctx, doc); });
      state_.document = nullptr;
      state_.pageCount = 0;
      opened = false;
    }
  }
  if (!opened) Warn(pdf_warnings::kCannotOpen);

  if (state_.currentPage < 1) state_.currentPage = 1;
  if (state_.currentPage > state_.pageCount) state_.currentPage = state_.pageCount;
  if (state_.resolution < kMinResolution) state_.resolution = kMinResolution;
  if (state_.resolution > kMaxResolution) state_.resolution = kMaxResolution;
  state_.rotation = 0;
  if (drawPage) ShowPage(true, drawOnOpen_);
}

}  // namespace quillet

/*
 * Keeps one PdfEngine open for a document and answers size and render requests from it. Open has
 * to succeed first. After that PageSize and Render share the engine's current page, and loaded_
 * records which page that is, so that neither loads it again without need. Warnings raised while
 * opening go to the host, while those from rendering travel with the page as notices.
 */
#include "document/mupdf_document.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/codecs.h"
#include "pdf/pdf_engine.h"

namespace quillet {
namespace {

// A page 595 points wide comes to 595 * 25.4 / 72, about 209.9 mm.
constexpr double kMillimetresPerPoint = 25.4 / 72;

// Passes the engine's questions on and remembers the password that was given, for the signature check.
class RememberingHost : public PdfHost {
 public:
  explicit RememberingHost(PdfHost* host) : host_(host) {}
  void Warn(const std::string& text) override {
    if (host_) host_->Warn(text);
  }
  std::optional<std::string> PromptPassword(const std::string& path, const std::string& text) override {
    // Without a host the answer is nullopt, and `given` keeps what it held before.
    std::optional<std::string> password = host_ ? host_->PromptPassword(path, text) : std::nullopt;
    if (password) given = *password;
    return password;
  }
  void Present(const PdfEngine&) override {}

  std::string given;

 private:
  PdfHost* host_;
};

class MupdfDocument : public Document {
 public:
  MupdfDocument(const std::string& path, PdfHost* host) : Document(path), host_(host), engine_(&host_) {}

  bool Open() {
    engine_.Reset();
    engine_.SetCurrentPage(1);
    engine_.Open(AnsiToUtf8(Path()), false);
    // Has to be read before host_ is replaced below, as the new host starts with an empty `given`.
    password_ = host_.given;
    // Later warnings come with the pages they concern, not through the host.
    host_ = RememberingHost(nullptr);
    return engine_.State().document && engine_.PageCount() > 0;
  }

  DocumentKind Kind() const override { return DocumentKind::kMupdf; }
  int PageCount() const override { return engine_.PageCount(); }

  std::optional<PageSizeMm> PageSize(int page) override {
    if (page < 1 || page > PageCount()) return std::nullopt;
    if (page != loaded_ || engine_.State().incomplete) {
      engine_.SetCurrentPage(page);
      engine_.LoadPage();
      // Set even when no page came of it, so a page that failed is not tried again on each call
      // unless the state says incomplete.
      loaded_ = page;
    }
    if (!engine_.State().page) return std::nullopt;
    const PdfRect& b = engine_.State().pageBounds;
    return PageSizeMm{double(b.x1 - b.x0) * kMillimetresPerPoint, double(b.y1 - b.y0) * kMillimetresPerPoint};
  }

  RenderedPage Render(const PageRequest& request) override {
    RenderedPage out;
    // The inner max keeps the upper bound at 1 or more, since std::clamp needs low <= high. Of 5
    // pages, a request for 9 gives 5 and one for 0 gives 1.
    out.page = std::clamp(request.page, 1, std::max(1, PageCount()));
    const bool load = out.page != loaded_;
    engine_.SetCurrentPage(out.page);
    engine_.SetResolution(request.dpi);
    PdfPageRender render = engine_.RenderPage(load, request.stop);
    loaded_ = out.page;  // a stopped load is marked incomplete and loaded again by the next render
    out.stopped = render.stopped;
    if (out.stopped) return out;
    out.image = std::move(render.image);
    out.dpi = render.resolution;
    out.unreadable = !engine_.State().page;
    for (std::string& text : render.warnings) {
      // Only the start is compared here, while the slow warning must match whole. Both tests run
      // before the text is moved into the notice.
      const bool reduced = text.rfind(pdf_warnings::kPageTooLargeStart, 0) == 0;
      const bool slow = text == pdf_warnings::kPageTooSlow;
      out.notices.push_back({reduced ? PageNotice::Kind::kReducedScale
                             : slow  ? PageNotice::Kind::kTooSlow
                                     : PageNotice::Kind::kEngine,
                             std::move(text)});
    }
    return out;
  }

 private:
  // engine_ holds the address of this member, so it is declared first and outlives the engine;
  // Open assigns a new value in place, which keeps that address good.
  RememberingHost host_;
  PdfEngine engine_;
  int loaded_ = 0;
};

}  // namespace

std::unique_ptr<Document> OpenMupdfDocument(const std::string& path, PdfHost* host) {
  auto document = std::make_unique<MupdfDocument>(path, host);
  if (!document->Open()) return nullptr;
  return document;
}

bool StartsLikeZip(const std::string& path) {
  // OfdPackage takes an archive that starts within its first kMaxLeadingBytes (49) bytes.
  constexpr size_t kWindow = 49 + 4;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char head[kWindow];
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // Only the bytes read are searched, as the rest of `head` is uninitialised. A signature at
  // offset 49 ends at offset 52, the last of the 53 bytes; one at offset 50 is not found.
  return std::string_view(head, got).find("PK\x03\x04") != std::string_view::npos;
}

}  // namespace quillet

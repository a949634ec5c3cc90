#pragma once
// Opens a document through MuPDF (PDF, XPS, EPUB, CBZ, images, ... anything the linked MuPDF knows;
// unknown types are tried as PDF), keeps one window's viewer state and renders the current page into a
// BGRA image. Headless: everything meant for the user goes through the PdfHost.
//
// Thread rule: one engine belongs to one thread (the UI thread). Only RenderPage may run on another
// thread, with a context cloned from the engine's, and only while the owner leaves the engine alone
// (it may read PageCount and CurrentPage, which RenderPage does not change).
// Document JavaScript is never enabled: an invoice needs none, and it is untrusted code.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf/pdf_host.h"
#include "pdf/pdf_view_state.h"
#include "pdf/pdf_warnings.h"

namespace quillet {

class MupdfLocks;
class PdfEngineContext;
class ReadBudget;

// A page drawn by PdfEngine::RenderPage, for its owner to take with Accept.
struct PdfPageRender {
  std::shared_ptr<const PageImage> image;  // null when nothing could be drawn
  float resolution = 0;                    // the dpi drawn at: lower than asked when the page was too large
  std::vector<std::string> warnings;       // what ShowPage would have told the host, in order, each once
  bool stopped = false;                    // the stop flag ended the work; nothing of it is worth showing
};

class PdfEngine {
 public:
  static constexpr int kMinResolution = 18;
  static constexpr int kMaxResolution = 1152;
  static constexpr size_t kStoreLimit = 268435456;  // MuPDF resource store per context: 256 MiB
  // A page image holds at most this many pixels (80 MB); a larger page is drawn at a lower resolution,
  // below 1 dpi if need be. An A4 page at the viewer's largest zoom (432 dpi) has 18 million.
  static constexpr int64_t kMaxPagePixels = 20'000'000;
  // Loading a page, and drawing it, each stop after this long (a page of endless operators).
  static constexpr int kDefaultTimeBudgetMs = 10000;
  static constexpr const char* kTooSlowText = pdf_warnings::kPageTooSlow;

  // `host` may be null (warnings are dropped, a password prompt counts as cancelled); it must outlive
  // the engine.
  explicit PdfEngine(PdfHost* host = nullptr);
  ~PdfEngine();
  PdfEngine(const PdfEngine&) = delete;
  PdfEngine& operator=(const PdfEngine&) = delete;

  // A new MuPDF context and a fresh state; whatever document was open is released. Images handed out
  // earlier stay valid for their holders.
  void Reset();
  // Stores the resolution (dpi); nothing is re-rendered. Open clamps it, a later ShowPage uses it as is.
  void SetResolution(float dpi);
  // The 1-based page that the next ShowPage(true, ...) loads.
  void SetCurrentPage(int number);
  // Time allowed for loading, and for drawing, one page; 0 or less: no limit.
  void SetTimeBudget(int ms) { timeBudgetMs_ = ms; }
  // Lends the engine a read's budget (null: none), which must outlive its use: loading and drawing the
  // page stop at its deadline as well as at the time budget above, and a page image stays within its
  // pixel budget (drawn at a lower resolution, or not at all once the read's pixels are spent). The
  // helpers that draw or decode with this engine (page_pictures.h, page_text.h, image_decode.h,
  // qr_image.h) keep to it too. Reset keeps it.
  void SetReadBudget(ReadBudget* budget) { budget_ = budget; }
  ReadBudget* Budget() const { return budget_; }
  // Whether Open draws the current page (the default); readers that only look at the page's content
  // load it without drawing and draw what they need.
  void SetDrawOnOpen(bool draw) { drawOnOpen_ = draw; }

  // Opens the document (UTF-8 path), asking the host for a password when needed, and with `drawPage`
  // loads its current page and draws it (unless drawing on open is off). Every failure is reported to the
  // host; afterwards (with `drawPage` and drawing on open) a page
  // image always exists (white when nothing could be loaded).
  void Open(const std::string& path, bool drawPage = true);
  // With `load` the current page is interpreted again (always when it was incomplete); with `draw` it
  // is rendered at the current resolution into a new page image.
  void ShowPage(bool load, bool draw);
  // ShowPage(load, true) for a worker thread: draws with a context of its own, stops early once `stop`
  // is set (or the time budget is spent) and returns the image and the warnings instead of keeping and
  // reporting them. A stopped load leaves the page to be loaded again by the next show.
  PdfPageRender RenderPage(bool load, const std::atomic<bool>* stop);
  // Makes a render's image (and resolution) the engine's. Owner thread.
  void Accept(const PdfPageRender& render);
  void LoadPage();
  // Page to image transform for the current bounds, resolution and rotation.
  PdfMatrix ViewMatrix() const;
  // Hands the page to the host.
  void Present();

  // Name of the document's accelerator file in the temporary folder (TEMP, TMP, /var/tmp, else /tmp):
  // the absolute path without its leading slash, with every '/', '\\' and ':' turned into '%', plus
  // ".accel". Nullopt when the path cannot be made absolute (e.g. the file does not exist) or the name
  // is not shorter than `limit` bytes. The engine only ever uses or deletes such files, never writes.
  std::optional<std::string> AcceleratorPath(const std::string& path, size_t limit = 4096);

  // "The file \"NAME\" is encrypted.", NAME shortened to 30 bytes + "..." when longer than 32 (counted
  // as GBK bytes, cut at a character boundary).
  static std::string PasswordPromptText(const std::string& path);

  const PdfViewState& State() const { return state_; }
  // The current page image; null before the first draw. Shared: keep it for as long as it is shown.
  std::shared_ptr<const PageImage> Image() const { return state_.pageImage; }
  int PageCount() const { return state_.pageCount; }
  int CurrentPage() const { return state_.currentPage; }

  // Writes an image as an RGB PNG through MuPDF. False (and nothing written) on failure.
  bool SavePng(const PageImage& image, const std::string& path);

  // For DecodeQrImage, which draws with this engine's context and makes the result its page image.
  void SetImage(std::shared_ptr<const PageImage> image);

 private:
  // The MuPDF context stays inside pdf/: its helpers reach it through engine_context.h.
  friend class PdfEngineContext;
  fz_context* Context() { return state_.context; }

  void Release();
  void Warn(const std::string& text);
  bool Authenticate();
  bool CountPages();
  void LoadOutline();
  // Draws the loaded page at the current resolution (lowered to the pixel budget); null without a context.
  std::shared_ptr<PageImage> DrawPage();
  // When loading or drawing the page stops: the earlier of the time budget and the read's deadline.
  std::chrono::steady_clock::time_point AlarmDeadline() const;

  PdfHost* host_;
  std::unique_ptr<MupdfLocks> locks_;  // before every context: contexts are made and cloned with them
  // Set only while RenderPage runs: where warnings go instead of the host, and the owner's stop flag.
  std::vector<std::string>* warnings_ = nullptr;
  const std::atomic<bool>* stop_ = nullptr;
  bool stopped_ = false;
  int timeBudgetMs_ = kDefaultTimeBudgetMs;
  ReadBudget* budget_ = nullptr;
  bool drawOnOpen_ = true;
  std::string path_;
  PdfViewState state_;
};

}  // namespace quillet

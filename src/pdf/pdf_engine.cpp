#include "pdf/pdf_engine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/codecs.h"
#include "common/log.h"
#include "pdf/cookie_alarm.h"
#include "pdf/mupdf_call.h"
#include "pdf/mupdf_locks.h"
#include "pdf/pdf_warnings.h"
#include "pdf/read_budget.h"

namespace quillet {
namespace {

fz_rect ToFz(const PdfRect& r) { return fz_make_rect(r.x0, r.y0, r.x1, r.y1); }
fz_matrix ToFz(const PdfMatrix& m) { return fz_make_matrix(m.a, m.b, m.c, m.d, m.e, m.f); }

// PNG has no BGR layout: rows are swapped into RGB (alpha dropped; pages are opaque) a band at a time and
// MuPDF encodes them, so a large page needs no second copy of itself.
bool WritePng(fz_context* ctx, const PageImage& image, const std::string& path) {
  constexpr int kBandRows = 64;
  const int width = image.Width(), height = image.Height();
  std::vector<unsigned char> band(size_t(width) * 3 * kBandRows);
  unsigned char* rgb = band.data();
  fz_output* volatile out = nullptr;
  fz_band_writer* volatile writer = nullptr;
  volatile bool saved = false;
  fz_try(ctx) {
    out = fz_new_output_with_path(ctx, path.c_str(), 0);
    writer = fz_new_png_band_writer(ctx, out);
    // 96 dpi, as a new pixmap states it.
    fz_write_header(ctx, writer, width, height, 3, 0, 96, 96, 0, fz_device_rgb(ctx), nullptr);
    for (int top = 0; top < height; top += kBandRows) {
      const int rows = std::min(kBandRows, height - top);
      for (int y = 0; y < rows; ++y) {
        const unsigned char* in = image.Data() + size_t(top + y) * size_t(image.Stride());
        unsigned char* row = rgb + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x, in += 4, row += 3) {
          row[0] = in[2];
          row[1] = in[1];
          row[2] = in[0];
        }
      }
      fz_write_band(ctx, writer, width * 3, rows, rgb);
    }
    fz_close_band_writer(ctx, writer);
    fz_close_output(ctx, out);
    saved = true;
  }
  fz_always(ctx) {
    fz_drop_band_writer(ctx, writer);
    fz_drop_output(ctx, out);
  }
  fz_catch(ctx) { saved = false; }
  if (!saved) std::remove(path.c_str());
  return saved;
}

// MuPDF's own notes (a repaired cross-reference table, a font it substituted, "ICC support is not
// available" for every file) go to the verbose log only, naming their source, instead of bare lines on
// standard error: its failures come back as results. The host hears only what a user should.
void LogMupdf(void*, const char* message) {
  if (LogVerbose()) LogLine("pdf", std::string("MuPDF: ") + message);
}

void RouteMupdfMessages(fz_context* ctx) {
  fz_set_error_callback(ctx, LogMupdf, nullptr);
  fz_set_warning_callback(ctx, LogMupdf, nullptr);
}

}  // namespace

PdfEngine::PdfEngine(PdfHost* host) : host_(host), locks_(std::make_unique<MupdfLocks>()) {}

PdfEngine::~PdfEngine() { Release(); }

void PdfEngine::Release() {
  fz_context* ctx = state_.context;
  if (ctx) {
    // Drops never throw in practice; the guard keeps a broken document from taking the process down.
    mupdf::Call(ctx, [&] {
      fz_drop_display_list(ctx, state_.contentsList);
      fz_drop_display_list(ctx, state_.annotationsList);
      fz_drop_page(ctx, state_.page);
      fz_drop_outline(ctx, state_.outline);
      fz_drop_document(ctx, state_.document);
    });
    fz_drop_context(ctx);
  }
  // The page image owns its pixels, so holders of it are unaffected.
  state_ = PdfViewState{};
}

void PdfEngine::Reset() {
  Release();
  // With locks, so that RenderPage can clone the context for a worker thread.
  state_.context = fz_new_context(nullptr, locks_->get(), kStoreLimit);
  if (state_.context) RouteMupdfMessages(state_.context);
  if (state_.context) state_.colorspace = fz_device_bgr(state_.context);
}

void PdfEngine::SetResolution(float dpi) { state_.resolution = dpi; }

void PdfEngine::SetCurrentPage(int number) { state_.currentPage = number; }

void PdfEngine::SetImage(std::shared_ptr<const PageImage> image) {
  state_.pageImage = std::move(image);
  state_.pageImageWidth = state_.pageImage ? state_.pageImage->Width() : 0;
  state_.pageImageHeight = state_.pageImage ? state_.pageImage->Height() : 0;
}

// The earlier of the page's own time budget and the read's deadline.
std::chrono::steady_clock::time_point PdfEngine::AlarmDeadline() const {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline =
      timeBudgetMs_ > 0 ? Clock::now() + std::chrono::milliseconds(timeBudgetMs_) : Clock::time_point::max();
  if (budget_) deadline = std::min(deadline, budget_->Deadline());
  return deadline;
}

void PdfEngine::Warn(const std::string& text) {
  if (warnings_) {
    // A page cut by its time budget while loading and again while drawing says so once.
    if (std::find(warnings_->begin(), warnings_->end(), text) == warnings_->end()) warnings_->push_back(text);
    return;
  }
  if (host_) host_->Warn(text);
}

void PdfEngine::Present() {
  if (host_) host_->Present(*this);
}

void PdfEngine::LoadPage() {
  fz_context* ctx = state_.context;
  if (!ctx) return;
  fz_drop_display_list(ctx, state_.contentsList);
  fz_drop_display_list(ctx, state_.annotationsList);
  fz_drop_page(ctx, state_.page);
  state_.contentsList = nullptr;
  state_.annotationsList = nullptr;
  state_.page = nullptr;
  state_.pageBounds = PdfRect{0, 0, 100, 100};
  state_.incomplete = false;
  // Without a document the open has already said it cannot open it; the white page is enough.
  if (!state_.document || state_.currentPage < 1) {
    state_.errored = false;
    return;
  }

  int code = mupdf::Call(ctx, [&] {
    state_.page = fz_load_page(ctx, state_.document, state_.currentPage - 1);
    if (state_.page->incomplete) state_.incomplete = true;
    fz_rect bounds = fz_bound_page(ctx, state_.page);
    state_.pageBounds = PdfRect{bounds.x0, bounds.y0, bounds.x1, bounds.y1};
  });
  if (code == FZ_ERROR_TRYLATER) {
    state_.incomplete = true;
    return;
  }
  if (code != FZ_ERROR_NONE) {
    state_.errored = true;
    Warn(pdf_warnings::kPageUnloadable);
    return;
  }

  fz_enable_icc(ctx);
  fz_set_aa_level(ctx, state_.antiAliasing);

  fz_cookie cookie = {};
  CookieAlarm alarm(&cookie, AlarmDeadline(), stop_);
  fz_device* volatile device = nullptr;
  volatile bool recordErrors = false;
  code = FZ_ERROR_NONE;
  fz_try(ctx) {
    state_.contentsList = fz_new_display_list(ctx, fz_infinite_rect);
    device = fz_new_list_device(ctx, state_.contentsList);
    fz_run_page_contents(ctx, state_.page, device, fz_identity, &cookie);
    fz_close_device(ctx, device);
    fz_drop_device(ctx, device);
    device = nullptr;
    state_.annotationsList = fz_new_display_list(ctx, fz_infinite_rect);
    device = fz_new_list_device(ctx, state_.annotationsList);
    fz_run_page_annots(ctx, state_.page, device, fz_identity, &cookie);
    fz_run_page_widgets(ctx, state_.page, device, fz_identity, &cookie);
    if (cookie.incomplete)
      state_.incomplete = true;
    else if (cookie.errors)
      recordErrors = true;
    fz_close_device(ctx, device);
  }
  fz_always(ctx) { fz_drop_device(ctx, device); }
  fz_catch(ctx) { code = fz_caught(ctx); }

  bool errored = false;
  if (alarm.stopped()) {
    // Cut short for a newer request: the next show of this page interprets it again.
    stopped_ = true;
    state_.incomplete = true;
    return;
  }
  if (alarm.rang()) {
    // What was interpreted so far is kept and shown; loading it again would only take as long.
    if (budget_) budget_->NoteOutOfTime();
    Warn(kTooSlowText);
    state_.incomplete = false;
    state_.errored = true;
    return;
  }
  if (recordErrors) {
    Warn(pdf_warnings::kPageErrors);
    errored = true;
  }
  if (code == FZ_ERROR_TRYLATER) {
    state_.incomplete = true;
  } else if (code != FZ_ERROR_NONE) {
    Warn(pdf_warnings::kPageUnloadable);
    errored = true;
  }
  state_.errored = errored;
}

PdfMatrix PdfEngine::ViewMatrix() const {
  fz_matrix m = fz_transform_page(ToFz(state_.pageBounds), state_.resolution, float(state_.rotation));
  return PdfMatrix{m.a, m.b, m.c, m.d, m.e, m.f};
}

void PdfEngine::ShowPage(bool load, bool draw) {
  if (state_.incomplete) load = true;
  if (load) LoadPage();
  if (!draw) return;
  SetImage(nullptr);
  SetImage(DrawPage());
}

PdfPageRender PdfEngine::RenderPage(bool load, const std::atomic<bool>* stop) {
  PdfPageRender render;
  fz_context* own = state_.context;
  // A context per thread; the document is the owner's, who leaves it alone meanwhile.
  fz_context* clone = own ? fz_clone_context(own) : nullptr;
  if (clone) RouteMupdfMessages(clone);
  if (clone) state_.context = clone;
  warnings_ = &render.warnings;
  stop_ = stop;
  stopped_ = false;
  if (state_.incomplete) load = true;
  if (!(stop && stop->load())) {
    if (load) LoadPage();
    if (!stopped_) render.image = DrawPage();
  } else {
    stopped_ = true;
    if (load) state_.incomplete = true;
  }
  render.stopped = stopped_;
  render.resolution = state_.resolution;
  warnings_ = nullptr;
  stop_ = nullptr;
  stopped_ = false;
  state_.context = own;
  if (clone) fz_drop_context(clone);
  if (render.stopped) {
    render.image = nullptr;
    render.warnings.clear();
  }
  return render;
}

void PdfEngine::Accept(const PdfPageRender& render) {
  if (render.resolution > 0) state_.resolution = render.resolution;
  SetImage(render.image);
}

std::shared_ptr<PageImage> PdfEngine::DrawPage() {
  fz_context* ctx = state_.context;
  if (!ctx) return nullptr;  // not reset yet: nothing to draw with
  if (budget_ && budget_->Expired()) {
    state_.errored = true;
    Warn(kTooSlowText);
    return nullptr;
  }
  fz_cookie cookie = {};
  fz_matrix matrix = ToFz(ViewMatrix());
  fz_irect box = fz_round_rect(fz_transform_rect(ToFz(state_.pageBounds), matrix));
  // A huge page (14400 pt square fits in a few hundred bytes) is drawn smaller rather than taking
  // gigabytes: the resolution drops until the image fits the pixel budget.
  const int64_t maxPixels = budget_ ? std::min(kMaxPagePixels, budget_->Limits().maxImagePixels) : kMaxPagePixels;
  const double pixels = double(box.x1 - box.x0) * double(box.y1 - box.y0);
  if (pixels > double(maxPixels)) {
    // Whole dpi while that fits, tenths below 10 dpi; rounding the box may add a row and a column, so
    // the resolution steps down until the box fits.
    const float asked = state_.resolution;
    float lowered = asked * float(std::sqrt(double(maxPixels) / pixels));
    lowered = lowered >= 10 ? std::floor(lowered) : std::max(0.01f, std::floor(lowered * 100) / 100);
    for (;;) {
      state_.resolution = lowered;
      matrix = ToFz(ViewMatrix());
      box = fz_round_rect(fz_transform_rect(ToFz(state_.pageBounds), matrix));
      if (double(box.x1 - box.x0) * double(box.y1 - box.y0) <= double(maxPixels) || lowered <= 0.01f) break;
      lowered = std::max(0.01f, lowered * 0.99f);
    }
    Warn(pdf_warnings::PageTooLarge(asked, lowered, maxPixels));
    if (budget_) budget_->NoteTooLarge();
  }
  if (budget_ && !budget_->Spend(int64_t(box.x1 - box.x0) * int64_t(box.y1 - box.y0))) return nullptr;
  const fz_rect clip = fz_rect_from_irect(box);
  CookieAlarm alarm(&cookie, AlarmDeadline(), stop_);

  // A page hundreds of kilometres wide fits no budget even at the lowest resolution: not drawn at all.
  const bool fits = double(box.x1 - box.x0) * double(box.y1 - box.y0) <= double(maxPixels);
  std::shared_ptr<PageImage> image = fits ? PageImage::Allocate(box.x1 - box.x0, box.y1 - box.y0) : nullptr;
  if (!image) {
    cookie.errors++;  // too large to hold: counts as a drawing error
  } else {
    std::memset(image->MutableData(), 255, image->SizeInBytes());  // opaque white
    fz_pixmap* volatile pixmap = nullptr;
    fz_device* volatile device = nullptr;
    fz_try(ctx) {
      pixmap = fz_new_pixmap_with_bbox_and_data(ctx, state_.colorspace, box, nullptr, 1, image->MutableData());
      if (state_.contentsList || state_.annotationsList) {
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        if (state_.contentsList) fz_run_display_list(ctx, state_.contentsList, device, matrix, clip, &cookie);
        if (state_.annotationsList) fz_run_display_list(ctx, state_.annotationsList, device, matrix, clip, &cookie);
        fz_close_device(ctx, device);
      }
    }
    fz_always(ctx) {
      fz_drop_device(ctx, device);
      fz_drop_pixmap(ctx, pixmap);
    }
    fz_catch(ctx) { cookie.errors++; }
  }

  if (alarm.stopped()) {
    stopped_ = true;
  } else if (alarm.rang()) {
    if (budget_) budget_->NoteOutOfTime();
    state_.errored = true;
    Warn(kTooSlowText);
  } else if (cookie.errors && !state_.errored) {
    state_.errored = true;
    Warn(pdf_warnings::kPageDrawnWithErrors);
  }
  return image;
}

std::optional<std::string> PdfEngine::AcceleratorPath(const std::string& path, size_t limit) {
  char absolute[PATH_MAX];
  if (!fz_realpath(path.c_str(), absolute)) return std::nullopt;

  const char* folder = std::getenv("TEMP");
  if (!folder) folder = std::getenv("TMP");
  if (!folder) folder = "/var/tmp";
  std::string dir = folder;
  int isDirectory = 0;
  fz_context* ctx = state_.context;
  if (ctx) {
    mupdf::Call(ctx, [&] { isDirectory = fz_is_directory(ctx, dir.c_str()); });
  }
  if (!isDirectory) dir = "/tmp";

  std::string mangled = absolute;
  if (!mangled.empty() && (mangled[0] == '/' || mangled[0] == '\\')) mangled.erase(0, 1);
  for (char& c : mangled) {
    if (c == '/' || c == '\\' || c == ':') c = '%';
  }
  std::string name = dir + "/" + mangled + ".accel";
  if (name.size() >= limit) return std::nullopt;
  return name;
}

std::string PdfEngine::PasswordPromptText(const std::string& path) {
  std::string name = path;
  if (size_t slash = name.find_last_of('\\'); slash != std::string::npos) name.erase(0, slash + 1);
  if (size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (GbkLength(name) > 32) {
    // Keep whole characters while they fit into 30 GBK bytes.
    size_t end = 0, width = 0;
    while (end < name.size()) {
      size_t next = end + 1;
      while (next < name.size() && (static_cast<unsigned char>(name[next]) & 0xC0) == 0x80) ++next;
      size_t charWidth = GbkLength(std::string_view(name).substr(end, next - end));
      if (width + charWidth > 30) break;
      width += charWidth;
      end = next;
    }
    name = name.substr(0, end) + "...";
  }
  return "The file \"" + name + "\" is encrypted.";
}

bool PdfEngine::SavePng(const PageImage& image, const std::string& path) {
  if (state_.context) return WritePng(state_.context, image, path);
  fz_context* own = fz_new_context(nullptr, nullptr, kStoreLimit);
  if (!own) return false;
  RouteMupdfMessages(own);
  const bool saved = WritePng(own, image, path);
  fz_drop_context(own);
  return saved;
}

}  // namespace quillet

#include "pdf/page_pictures.h"

#include <algorithm>
#include <cmath>

#include "pdf/budget_cookie.h"
#include "pdf/draw_on_white.h"
#include "pdf/engine_context.h"
#include "pdf/mupdf_call.h"

namespace quillet {
namespace {

constexpr int kMaxSeen = 32;  // images remembered from one page; the rest are not looked at

// Remembers the images a page draws. MuPDF calls it from C: nothing here may throw.
struct PictureCollector {
  fz_device super;
  fz_image* images[kMaxSeen];
  bool masks[kMaxSeen];
  int count;
};

void Remember(fz_context* ctx, fz_device* dev, fz_image* image, bool mask) {
  auto* c = reinterpret_cast<PictureCollector*>(dev);
  for (int i = 0; i < c->count; ++i) {
    if (c->images[i] == image) return;
  }
  if (c->count == kMaxSeen) return;
  c->images[c->count] = fz_keep_image(ctx, image);
  c->masks[c->count] = mask;
  ++c->count;
}

void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix, float, fz_color_params) {
  Remember(ctx, dev, image, false);
}

void FillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix, fz_colorspace*, const float*, float,
                   fz_color_params) {
  Remember(ctx, dev, image, true);
}

void ClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix, fz_rect) {
  Remember(ctx, dev, image, true);
}

void DropCollector(fz_context* ctx, fz_device* dev) {
  auto* c = reinterpret_cast<PictureCollector*>(dev);
  for (int i = 0; i < c->count; ++i) fz_drop_image(ctx, c->images[i]);
  c->count = 0;
}

// How far from square: 0 for a square, larger the longer one side is against the other.
double Oblongness(int w, int h) { return std::fabs(std::log(double(w) / double(h))); }

// Draws one image alone, scaled by a whole factor, with a quiet margin of white around it (a symbol cut
// flush to its picture's edge has none of its own). A stencil mask is painted black.
// Null when the read's budget has no room for it.
std::shared_ptr<const PageImage> DrawAlone(fz_context* ctx, fz_colorspace* bgr, fz_image* picture, bool mask,
                                           const PagePictureLimits& limits, ReadBudget* budget) {
  const int width = picture->w, height = picture->h;
  int scale = 1;
  while (std::min(width, height) * scale < limits.scaleUpTo && scale < 16) ++scale;
  const int w = width * scale, h = height * scale;
  const int margin = std::max(w, h) / 10 + 4;
  if (budget && !budget->Spend(int64_t(w + 2 * margin) * int64_t(h + 2 * margin))) return nullptr;
  const float black[1] = {0};
  const fz_matrix place = fz_make_matrix(float(w), 0, 0, float(h), float(margin), float(margin));
  return mupdf::DrawOnWhite(ctx, bgr, fz_irect{0, 0, w + 2 * margin, h + 2 * margin}, [&](fz_device* device) {
    if (mask)
      fz_fill_image_mask(ctx, device, picture, place, fz_device_gray(ctx), black, 1.0f, fz_default_color_params);
    else
      fz_fill_image(ctx, device, picture, place, 1.0f, fz_default_color_params);
  });
}

}  // namespace

bool LookAtPagePictures(PdfEngine& engine, const std::function<bool(const PageImage&)>& look,
                        const PagePictureLimits& limits) {
  fz_context* ctx = PdfEngineContext::Of(engine);
  const PdfViewState& state = engine.State();
  if (!ctx || (!state.contentsList && !state.annotationsList)) return false;
  ReadBudget* budget = engine.Budget();
  if (budget && budget->Expired()) return false;
  PictureCollector* volatile collector = nullptr;
  mupdf::BudgetCookie cookie(budget);
  fz_cookie* stop = cookie.get();
  mupdf::Call(ctx, [&] {
    collector = fz_new_derived_device(ctx, PictureCollector);
    collector->super.fill_image = FillImage;
    collector->super.fill_image_mask = FillImageMask;
    collector->super.clip_image_mask = ClipImageMask;
    collector->super.drop_device = DropCollector;
    for (fz_display_list* list : {state.contentsList, state.annotationsList}) {
      if (list) fz_run_display_list(ctx, list, &collector->super, fz_identity, fz_infinite_rect, stop);
    }
    fz_close_device(ctx, &collector->super);
  });
  if (!collector) return false;
  struct Candidate {
    fz_image* image;
    bool mask;
  };
  std::vector<Candidate> candidates;
  for (int i = 0; i < collector->count; ++i) {
    fz_image* image = collector->images[i];
    const int w = image->w, h = image->h;
    if (std::min(w, h) < limits.minSide || std::max(w, h) > limits.maxSide ||
        Oblongness(w, h) > std::log(limits.maxAspect))
      continue;
    candidates.push_back({image, collector->masks[i]});
  }
  // A QR picture is rarely the largest of a page (seals and logos are drawn finer), and small ones are
  // cheap to look at.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return int64_t(a.image->w) * a.image->h < int64_t(b.image->w) * b.image->h;
  });
  bool found = false;
  for (size_t i = 0; !found && i < candidates.size() && int(i) < limits.maxPictures; ++i) {
    if (budget && budget->Expired()) break;
    const auto image = DrawAlone(ctx, state.colorspace, candidates[i].image, candidates[i].mask, limits, budget);
    found = image && look(*image);
  }
  // Dropping the device drops the images it kept.
  mupdf::Call(ctx, [&] { fz_drop_device(ctx, &collector->super); });
  return found;
}

std::shared_ptr<const PageImage> DrawPageRegion(PdfEngine& engine, const PdfRect& region, float dpi) {
  fz_context* ctx = PdfEngineContext::Of(engine);
  const PdfViewState& state = engine.State();
  if (!ctx || !state.page || (!state.contentsList && !state.annotationsList)) return nullptr;
  const fz_rect area = fz_intersect_rect(
      fz_make_rect(region.x0, region.y0, region.x1, region.y1),
      fz_make_rect(state.pageBounds.x0, state.pageBounds.y0, state.pageBounds.x1, state.pageBounds.y1));
  if (fz_is_empty_rect(area) || dpi <= 0) return nullptr;
  ReadBudget* budget = engine.Budget();
  if (budget && budget->Expired()) return nullptr;
  // A region larger than the read's pixel budget is drawn at the resolution that fits it.
  const double maxPixels = budget ? double(std::min(PdfEngine::kMaxPagePixels, budget->Limits().maxImagePixels))
                                  : double(PdfEngine::kMaxPagePixels);
  const double asked =
      double(area.x1 - area.x0) * double(area.y1 - area.y0) * double(dpi) * double(dpi) / (72.0 * 72.0);
  if (budget && asked > maxPixels) {
    dpi = std::max(1.0f, std::floor(dpi * float(std::sqrt(maxPixels / asked))));
    budget->NoteTooLarge();
  }
  const float zoom = dpi / 72.0f;
  // Page points to pixels with the region's top-left corner at the origin.
  const fz_matrix matrix = fz_concat(fz_translate(-area.x0, -area.y0), fz_scale(zoom, zoom));
  const fz_irect box = fz_round_rect(fz_transform_rect(area, matrix));
  const int w = box.x1 - box.x0, h = box.y1 - box.y0;
  if (w < 1 || h < 1 || double(w) * double(h) > maxPixels) return nullptr;
  if (budget && !budget->Spend(int64_t(w) * int64_t(h))) return nullptr;
  const fz_rect clip = fz_rect_from_irect(box);
  mupdf::BudgetCookie cookie(budget);
  fz_cookie* stop = cookie.get();
  auto image = mupdf::DrawOnWhite(ctx, state.colorspace, box, [&](fz_device* device) {
    for (fz_display_list* list : {state.contentsList, state.annotationsList}) {
      if (list) fz_run_display_list(ctx, list, device, matrix, clip, stop);
    }
  });
  // Part of a region is no region: a symbol half drawn reads as nothing or, worse, as something else.
  return cookie.rang() ? nullptr : image;
}

}  // namespace quillet

#pragma once
// Cheap sources of a page's pictures for readers of QR symbols: the raster images the loaded current page
// draws, each on its own, and a part of the page drawn at a low resolution. Neither draws the whole page.
#include <functional>
#include <memory>
#include <vector>

#include "pdf/page_image.h"
#include "pdf/pdf_engine.h"

namespace quillet {

struct PagePictureLimits {
  int maxPictures = 8;     // pictures looked at
  int minSide = 21;        // pixels: no QR symbol is smaller
  int maxSide = 2048;      // pixels: larger pictures (scans of a whole page) are left to a page drawing
  double maxAspect = 1.2;  // longer side against shorter: a QR picture is square, give or take its margins
  int scaleUpTo = 200;     // a small picture is drawn larger, by a whole factor, until its shorter side reaches this
};

// Shows `look` the nearly square raster images (pictures and stencil masks, also inside forms and
// annotations) of the engine's loaded current page one at a time, smallest first, each drawn alone at its
// own pixel size (or scaled up) on white with a margin around it, as a BGRA image; stops when `look`
// returns true and says whether it did. Pictures are drawn only as they are looked at, and only while
// the engine's read budget (read_budget.h) has time and pixels for them.
bool LookAtPagePictures(PdfEngine& engine, const std::function<bool(const PageImage&)>& look,
                        const PagePictureLimits& limits = {});

// The part `region` (page points, in the page's bounds as State().pageBounds gives them) of the loaded
// current page drawn at `dpi`, on white. Null when no page is loaded or the region is empty. Under the
// engine's read budget it is drawn at a lower resolution when `dpi` would exceed the pixels one image may
// have, and null when the read is out of time or pixels.
std::shared_ptr<const PageImage> DrawPageRegion(PdfEngine& engine, const PdfRect& region, float dpi);

}  // namespace quillet

/*
 * Chooses a window size for a page and remembers whether the user has taken the sizing over.
 */
#include "app/window_fitting.h"

namespace quillet {

// A 794 × 1123 page with margin 320 needs 1114 × 1283; on a 1920 × 1040 screen it gets 1114 ×
// 1040.
FitAction FitWindowToPage(float w, float h, int cx, int cy, bool maximized, const FitRules& rules) {
  const float wide = w + float(rules.margin);
  const float tall = h + float(kFitVerticalRoom);
  const bool tooWide = wide >= float(cx);
  const bool tooTall = tall >= float(cy);
  if (tooWide && tooTall) return {FitAction::Kind::kMaximize, 0, 0};
  if (maximized) return {};
  if (tooWide) return {FitAction::Kind::kResize, cx, int(tall)};
  if (tooTall) return {FitAction::Kind::kResize, int(wide), cy};
  if (rules.onlyLargePages && !(wide > 800 && tall > 600)) return {};
  return {FitAction::Kind::kResize, int(wide), int(tall)};
}

void WindowSizeRule::Sized(int width, int height) {
  known_ = true;
  width_ = width;
  height_ = height;
}

// Page turns are checked too, so a resize made between documents is noticed. Before Sized there is
// no size to compare.
bool WindowSizeRule::MayFit(bool newDocument, int width, int height, bool maximizedOrFullScreen) {
  // Once taken over by the user, the window stays the user's.
  if (maximizedOrFullScreen || (known_ && (width != width_ || height != height_))) userSized_ = true;
  return newDocument && !userSized_;
}

}  // namespace quillet

#pragma once
// What one page (or one seal picture) may cost the renderer, and what a render has spent of it.
//
// A hostile file buys seconds and gigabytes with a few kilobytes: a path of millions of commands, a text
// of millions of characters, hundreds of objects of a square metre each. A real invoice page has fewer
// than 2,000 path commands and 2,000 characters, paints a few page areas and makes text images of less
// than one; the budgets below are far above that. A page over budget draws what fits and is marked
// incomplete. No Qt.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quillet {

// Path commands of every path and clip of a page (templates and annotations included).
inline constexpr size_t kMaxPagePathCommands = 200000;
// Characters of every text object of a page.
inline constexpr size_t kMaxPageCharacters = 100000;
// Pixels that paths and pictures may paint on a page, in page areas: objects are clipped to the page, so
// this is what 64 objects that each cover the whole page cost. Real pages paint up to about 11.
inline constexpr double kMaxPageAreasPainted = 64;
// Pixels of the images text objects are drawn into (at ten pixels per millimetre or more): 16 page areas
// at that resolution, and at least 64 million pixels, since a seal picture's small page holds a text
// object for each character, each covering the whole seal. Real pages make less than one page area, a
// real seal about 20 million pixels. These images cost far more a pixel than painting (allocated,
// filled and scaled), which is why large ones are cut to the page and to their characters.
inline constexpr double kMaxPageTextImageAreas = 16;
inline constexpr double kMinPageTextImagePixels = 64.0 * 1024 * 1024;
// Decoded pictures kept for reuse by a renderer (or by every page of a document that shares a cache):
// 64 million pixels, 256 MB; one larger picture is still kept alone.
inline constexpr int64_t kMaxCachedPicturePixels = 64ll * 1024 * 1024;

class OfdPageBudget {
 public:
  // The pixels a page's paths and pictures may paint, and those its text images may hold.
  OfdPageBudget(double paintPixels, double textImagePixels)
      : paintLeft_(paintPixels), textImageLeft_(textImagePixels) {}

  // Take pixels from the budget; false (and the page incomplete) when they do not fit.
  bool SpendPaint(double pixels) { return Spend(paintLeft_, pixels); }
  bool SpendTextImage(double pixels) { return Spend(textImageLeft_, pixels); }
  // Path commands and characters still allowed; an object takes what it may and spends what it took.
  size_t commandsLeft() const { return commandsLeft_; }
  size_t charactersLeft() const { return charactersLeft_; }
  // `cut`: the object had more than it was allowed, so the page misses part of it.
  void SpendCommands(size_t taken, bool cut) {
    commandsLeft_ -= std::min(taken, commandsLeft_);
    incomplete_ = incomplete_ || cut;
  }
  void SpendCharacters(size_t taken, bool cut) {
    charactersLeft_ -= std::min(taken, charactersLeft_);
    incomplete_ = incomplete_ || cut;
  }
  void MarkIncomplete() { incomplete_ = true; }
  // Something of the page was left out for lack of budget.
  bool incomplete() const { return incomplete_; }

 private:
  bool Spend(double& left, double pixels) {
    if (!(pixels <= left)) {
      incomplete_ = true;
      return false;
    }
    left -= pixels;
    return true;
  }

  double paintLeft_;
  double textImageLeft_;
  size_t commandsLeft_ = kMaxPagePathCommands;
  size_t charactersLeft_ = kMaxPageCharacters;
  bool incomplete_ = false;
};

}  // namespace quillet

#pragma once
// How a document window fits itself to a newly shown document's page, and when it may. The same rule serves OFD pages
// and PDF pages; the windows differ only in their rules: the main window keeps a 320 pixel margin for its left bar and
// resizes only for large pages, the invoice file window keeps 20 and always resizes.

namespace quillet {

struct FitRules {
  int margin = 320;            // horizontal room beside the page
  bool onlyLargePages = true;  // the both-fit case resizes only when margin + w > 800 and h + 160 > 600
};

inline constexpr FitRules kMainWindowFit{320, true};
inline constexpr FitRules kInvoiceWindowFit{20, false};

// Vertical room for the title, tool and page bars.
inline constexpr int kFitVerticalRoom = 160;

struct FitAction {
  enum class Kind { kNone, kMaximize, kResize };
  Kind kind = Kind::kNone;
  int width = 0;  // client size for kResize
  int height = 0;
};

// Page size w × h in pixels; cx × cy is the screen's work area. A maximised window is only ever
// maximised again, never resized.
FitAction FitWindowToPage(float w, float h, int cx, int cy, bool maximized, const FitRules& rules);

// The window keeps the size the user gave it: it is fitted to a page at most when a document is first
// shown, and only while nobody but the window itself has sized it (never once the user resized,
// maximised or made it full screen). A page turn or a zoom step never fits it.
class WindowSizeRule {
 public:
  // The window's size as the window itself set it (when created, and after each fit).
  void Sized(int width, int height);
  // A page is about to show in a window of `width` × `height`: of a document just shown
  // (`newDocument`), or another page or zoom of the one on display. True when the window may fit it.
  bool MayFit(bool newDocument, int width, int height, bool maximizedOrFullScreen);
  bool UserSized() const { return userSized_; }

 private:
  bool known_ = false;
  bool userSized_ = false;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace quillet

#pragma once
// How a document window fits itself to a newly shown page. The same rule serves OFD pages and PDF
// pages; the windows differ only in their rules: the main window keeps a 320 pixel margin for its left
// bar and resizes only for large pages, the invoice file window keeps 20 and always resizes.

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

}  // namespace quillet

#pragma once
// The page area ("mainframe"): a scroll area that holds one page control or none.
class QScrollArea;

namespace quillet::ui {

class PageView;

// Puts `page` into the page area in place of the page it held (deleted at once). A scroll bar is on
// exactly when the page is at least as wide (for the horizontal one) or as tall (vertical) as the area;
// the rule is applied again whenever the area changes size, so a page is never cut off without a bar.
void ShowPage(QScrollArea* area, PageView* page);
// Removes (and deletes) the page the area shows.
void ClearPage(QScrollArea* area);

}  // namespace quillet::ui

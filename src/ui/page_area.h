#pragma once
// The page area ("mainframe"): a scroll area that holds one page control or none.
class QScrollArea;
class QString;

namespace quillet::ui {

class PageView;

// Puts `page` into the page area in place of the page it held (deleted at once). A scroll bar is on
// exactly when the page is at least as wide (for the horizontal one) or as tall (vertical) as the room
// inside the area's frame, less the other bar when that one is on; the rule is applied again whenever the
// area changes size, so a page is never cut off without a bar.
void ShowPage(QScrollArea* area, PageView* page);
// Removes (and deletes) the page the area shows.
void ClearPage(QScrollArea* area);
// In place of the page: a light line of `text` in the middle of the area, while a page is on its way.
void ShowPlaceholder(QScrollArea* area, const QString& text);

}  // namespace quillet::ui

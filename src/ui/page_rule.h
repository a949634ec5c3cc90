#pragma once
// The paging rule of the list windows, without widgets: a current page from 1 and a page count from 1.
// First always asks for page 1 again (a fresh query); Previous, Next and Last ask only when they lead
// somewhere. The answer's page count replaces the count, whatever the current page is.
#include <optional>

namespace quillet::ui {

class PageRule {
 public:
  enum class Step { kFirst, kPrevious, kNext, kLast };

  // The page to load for `step`, or nullopt when the step does nothing. Does not move: the window sets
  // the page it loads with SetPage (so a failed query leaves the rule as it was when the window wants).
  std::optional<int> Target(Step step) const;
  void SetPage(int page) { page_ = page < 1 ? 1 : page; }
  void SetPages(int pages) { pages_ = pages; }
  int page() const { return page_; }
  int pages() const { return pages_; }

 private:
  int page_ = 1;
  int pages_ = 1;
};

}  // namespace quillet::ui

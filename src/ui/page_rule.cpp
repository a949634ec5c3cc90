/*
 * Works out which page a paging step leads to, leaving the rule itself unchanged.
 */
#include "ui/page_rule.h"

namespace quillet::ui {

std::optional<int> PageRule::Target(Step step) const {
  switch (step) {
    case Step::kFirst:
      return 1;
    case Step::kPrevious:
      return page_ > 1 ? std::optional<int>(page_ - 1) : std::nullopt;
    case Step::kNext:
      return page_ < pages_ ? std::optional<int>(page_ + 1) : std::nullopt;
    case Step::kLast:
      // On page 3 of 3, or page 5 after the count fell to 3, Last gives nothing.
      return page_ < pages_ ? std::optional<int>(pages_) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quillet::ui

/*
 * Connects four paging buttons and two text controls to a PageRule. A click goes through Go to the
 * load callback, which gets the target page; the rule and the texts change only when the owner
 * calls Loaded.
 */
#include "ui/pager.h"

#include <QLabel>
#include <QLineEdit>

#include "ui/window.h"

namespace quillet::ui {
namespace {

// Does nothing for a null widget or one that is neither a label nor a line edit.
void SetText(QWidget* w, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(w)) label->setText(text);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(text);
}

}  // namespace

Pager::Pager(Window* window, Load load, const PagerNames& names) : QObject(window), load_(std::move(load)) {
  count_ = window->FindControl(names.count);
  number_ = window->FindControl(names.number);
  window->OnClick(names.first, [this] { Go(PageRule::Step::kFirst); });
  window->OnClick(names.previous, [this] { Go(PageRule::Step::kPrevious); });
  window->OnClick(names.next, [this] { Go(PageRule::Step::kNext); });
  window->OnClick(names.last, [this] { Go(PageRule::Step::kLast); });
}

void Pager::Go(PageRule::Step step) {
  if (std::optional<int> page = rule_.Target(step)) load_(*page);
}

void Pager::Loaded(int page, int pages) {
  rule_.SetPage(page);
  rule_.SetPages(pages);
  // Both texts are read back from the rule because SetPage raises a page below 1 to 1: Loaded(0,
  // 4) shows page 1 of 4.
  SetText(count_, QString::number(rule_.pages()));
  SetText(number_, QString::number(rule_.page()));
}

}  // namespace quillet::ui

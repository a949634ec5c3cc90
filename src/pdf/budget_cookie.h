#pragma once
// Private to src/pdf: a MuPDF cookie that aborts the work it is passed to at a read's deadline (never
// without a budget); the budget hears when it did.
#include <mupdf/fitz.h>

#include "pdf/cookie_alarm.h"
#include "pdf/read_budget.h"

namespace quillet::mupdf {

class BudgetCookie {
 public:
  explicit BudgetCookie(ReadBudget* budget)
      : budget_(budget), alarm_(&cookie_, budget ? budget->Deadline() : CookieAlarm::Clock::time_point::max()) {}
  ~BudgetCookie() {
    if (budget_ && alarm_.rang()) budget_->NoteOutOfTime();
  }
  BudgetCookie(const BudgetCookie&) = delete;
  BudgetCookie& operator=(const BudgetCookie&) = delete;

  fz_cookie* get() { return &cookie_; }
  // Whether the deadline stopped the work (read after it has returned).
  bool rang() { return alarm_.rang(); }

 private:
  ReadBudget* budget_;
  fz_cookie cookie_ = {};
  CookieAlarm alarm_;
};

}  // namespace quillet::mupdf

#pragma once
// The page buttons and page labels of a list window over PageRule.
//
//   pager_ = new ui::Pager(this, [this](int page) { Query(page); });   // buttons bound by their names
//   ...when a query's answer arrives:  pager_->Loaded(page, answer.pages);
//
// The four buttons ask for a page through the callback as PageRule says; Loaded makes that page current
// and writes the count label and the page edit. A window whose query fails simply does not call Loaded,
// so the labels keep their texts. The handlers are registered with Window::OnClick, so the buttons no
// longer reach Notify. UI thread only.
#include <QObject>
#include <QString>
#include <functional>

#include "ui/page_rule.h"

class QLabel;
class QLineEdit;

namespace quillet::ui {

class Window;

struct PagerNames {
  QString first = QStringLiteral("bt_zuiqianye");
  QString previous = QStringLiteral("bt_shangyiye");
  QString next = QStringLiteral("bt_xiayiye");
  QString last = QStringLiteral("bt_zuihouye");
  QString count = QStringLiteral("lb_zongyeshu");  // label: the page count
  QString number = QStringLiteral("e_number");     // edit or label: the current page
};

class Pager : public QObject {
  Q_OBJECT

 public:
  using Load = std::function<void(int page)>;
  Pager(Window* window, Load load, const PagerNames& names = {});

  void Go(PageRule::Step step);
  void Loaded(int page, int pages);
  const PageRule& rule() const { return rule_; }

 private:
  PageRule rule_;
  Load load_;
  QWidget* count_ = nullptr;
  QWidget* number_ = nullptr;
};

}  // namespace quillet::ui

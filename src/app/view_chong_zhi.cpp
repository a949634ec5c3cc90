/*
 * Lists recharge orders for a date range, one service page at a time. OnCreate builds the table
 * and the pager and asks for page 1; the search button and the pager come back through LoadPage,
 * which checks the dates, stops the earlier job, empties the list and starts a request. A readable
 * answer goes on to ShowPage, which numbers the rows and gives the pager its page count. LoadPage
 * uses the table and the pager without a null check, so both must exist before its first call.
 */
#include "app/view_chong_zhi.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <algorithm>
#include <climits>
#include <optional>

#include "common/dates.h"
#include "service/reply.h"
#include "service/session.h"
#include "ui/busy_overlay.h"
#include "ui/date_field.h"
#include "ui/pager.h"
#include "ui/row_table.h"
#include "ui/utf8_text.h"

namespace quillet {
namespace {
ui::WindowOptions ChongZhiOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("fpchongzhilist.ui");
  options.class_name = QStringLiteral("fpchongzhilist");
  return options;
}

std::string DayText(const QDate& d) { return DateText(Date{d.year(), d.month(), d.day()}); }
QString Text(const std::optional<std::string>& s) { return s ? ui::FromUtf8(*s) : QString(); }

constexpr int kRowHeight = 30;
}  // namespace

ViewChongZhi::ViewChongZhi(ServiceAddresses addresses, QWidget* owner)
    : ui::Window(ChongZhiOptions(), owner), addresses_(std::move(addresses)) {}

void ViewChongZhi::OnCreate() {
  start_ = FindControl<ui::DateField>("dt_datestart");
  end_ = FindControl<ui::DateField>("dt_dateend");
  const Date tomorrow = AddDays(TodayDate(), 1);
  if (start_) start_->SetDate(QDate(2021, 7, 1));
  if (end_) end_->SetDate(QDate(tomorrow.year, tomorrow.month, tomorrow.day));
  using Row = RechargeRow;
  table_ = new ui::RowTable<Row>(
      this, "listex",
      {{QStringLiteral("序号"), [](const Row& r) { return QString::number(r.number); }},
       {QStringLiteral("下单时间"), [](const Row& r) { return Text(r.record.createTime); }},
       {QStringLiteral("充值时间"), [](const Row& r) { return Text(r.record.payTime); }},
       {QStringLiteral("订单号"), [](const Row& r) { return Text(r.record.outTradeNo); }},
       {QStringLiteral("金额(元)"),
        [](const Row& r) {
          // An order without a fee gets a blank cell rather than an amount of zero.
          return r.record.totalFee ? QString::fromStdString(FenText(*r.record.totalFee)) : QString();
        }},
       {QStringLiteral("状态"), [](const Row& r) { return QString::fromUtf8(RechargeStateText(r.record).c_str()); }}});
  if (QTableView* view = table_->view()) view->verticalHeader()->setDefaultSectionSize(kRowHeight);
  pager_ = new ui::Pager(this, [this](int page) { LoadPage(page); });
  Jobs().SetOverlay(new ui::BusyOverlay(this));
  BindCaptionButtons();
  OnClick("closebtn", [this] { Close(0); });
  OnClick("bt_search", [this] { LoadPage(1); });
  hint_ = FindControl("lb_hint");
  LoadPage(1);
}

// The pager is made in OnCreate, so neither page() nor pageCount() may be called before the window
// is created.
int ViewChongZhi::page() const { return pager_->rule().page(); }
int ViewChongZhi::pageCount() const { return pager_->rule().pages(); }
bool ViewChongZhi::Loading() { return Jobs().Running() > 0; }
// An emptied field asks for no bound: the first day there were recharges, or tomorrow.
std::string ViewChongZhi::StartText() const {
  return start_ && start_->date().isValid() ? DayText(start_->date()) : "2021-7-1";
}
std::string ViewChongZhi::EndText() const {
  return end_ && end_->date().isValid() ? DayText(end_->date()) : TomorrowText();
}

void ViewChongZhi::ShowHint(const char* text) {
  // The hint is held as a plain QWidget, so its text is set only if it really is a QLabel; an
  // empty text hides it.
  if (auto* label = qobject_cast<QLabel*>(hint_)) label->setText(QString::fromUtf8(text));
  if (hint_) hint_->setVisible(*text != '\0');
}

void ViewChongZhi::LoadPage(int page) {
  bool readable = true;
  // The loop goes on after a bad field so that both fields are checked in one pass.
  for (ui::DateField* date : {start_, end_}) {
    if (date && !date->CheckInput()) readable = false;
  }
  if (!readable) return;  // the red field says why
  // A new page replaces one still coming; the list is emptied while it comes (and stays so on failure).
  Jobs().Stop();
  table_->SetRows({});
  ShowHint("");
  // A reversed range is settled here without a request, as page 1 of 1. Equal dates pass, and an
  // emptied field is not compared because it has no valid date.
  if (start_ && end_ && start_->date().isValid() && end_->date().isValid() && start_->date() > end_->date()) {
    pager_->Loaded(1, 1);
    ShowHint("开始日期晚于结束日期，请重新选择日期");
    return;
  }
  // The URL is put together while the job is being set up, so the work part reads no widgets and
  // later edits to the dates do not change a request under way.
  Jobs().Start<Reply>(
      CurrentSession().token,
      [url = RechargeListUrl(addresses_, StartText(), EndText(), page, kPageSize)](ui::JobContext& job) {
        return GetReply(ServiceClient(job.StopFlag()), url, job.Token());
      },
      [this, page](Reply reply) {
        if (std::optional<RechargePage> answer = ReadRechargePage(reply)) ShowPage(page, *answer);
      });
}

void ViewChongZhi::ShowPage(int page, const RechargePage& answer) {
  std::vector<RechargeRow> rows;
  // Numbered across the pages: page 2 starts at 51.
  const int64_t first = int64_t(std::max(page, 1) - 1) * kPageSize + 1;
  // The size is read before the row is added: on page 3 the first row gets (3 - 1) * 50 + 1 = 101,
  // the next 102.
  for (const RechargeRecord& r : answer.records) rows.push_back({first + int64_t(rows.size()), r});
  // Read before the move below, after which the content of rows can no longer be relied on.
  const bool empty = rows.empty();
  table_->SetRows(std::move(rows));
  if (QTableView* view = table_->view()) view->resizeColumnsToContents();
  // No orders make one empty page, not "1 / 0".
  pager_->Loaded(page, int(std::clamp<int64_t>(answer.pages, 1, INT_MAX)));
  if (empty) ShowHint(page > 1 ? "这一页没有充值记录" : "所选日期内没有充值记录");
}

}  // namespace quillet

#include "app/view_chong_zhi.h"

#include <QHeaderView>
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

namespace quillet {
namespace {
ui::WindowOptions ChongZhiOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("fpchongzhilist.ui");
  options.class_name = QStringLiteral("fpchongzhilist");
  return options;
}

std::string DayText(const QDate& d) { return DateText(Date{d.year(), d.month(), d.day()}); }
QString Text(const std::optional<std::string>& s) { return s ? QString::fromUtf8(s->c_str()) : QString(); }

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
  table_ = new ui::RowTable<Row>(this, "listex",
                                 {{QStringLiteral("序号"), [](const Row& r) { return QString::number(r.index); }},
                                  {QStringLiteral("充值时间"), [](const Row& r) { return Text(r.record.createTime); }},
                                  {QStringLiteral("订单号"), [](const Row& r) { return Text(r.record.outTradeNo); }},
                                  {QStringLiteral("金额(元)"),
                                   [](const Row& r) {
                                     return r.record.totalFee ? QString::fromStdString(FenText(*r.record.totalFee))
                                                              : QString();
                                   }}},
                                 ui::CheckBoxes::kOn);
  if (QTableView* view = table_->view()) view->verticalHeader()->setDefaultSectionSize(kRowHeight);
  pager_ = new ui::Pager(this, [this](int page) { LoadPage(page); });
  Jobs().SetOverlay(new ui::BusyOverlay(this));
  BindCaptionButtons();
  OnClick("closebtn", [this] { Close(0); });
  OnClick("bt_search", [this] { LoadPage(1); });
}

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

void ViewChongZhi::LoadPage(int page) {
  bool readable = true;
  for (ui::DateField* date : {start_, end_}) {
    if (date && !date->CheckInput()) readable = false;
  }
  if (!readable) return;  // the red field says why
  // A new page replaces one still coming; the list is emptied while it comes (and stays so on failure).
  Jobs().Stop();
  table_->SetRows({});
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
  for (const RechargeRecord& r : answer.records) rows.push_back({int(rows.size()), r});
  table_->SetRows(std::move(rows));
  if (QTableView* view = table_->view()) view->resizeColumnsToContents();
  pager_->Loaded(page, int(std::clamp<int64_t>(answer.pages, 0, INT_MAX)));
}

}  // namespace quillet

#include "app/view_chong_zhi.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <optional>

#include "app/request_job.h"
#include "common/dates.h"
#include "service/session.h"

namespace quillet {
namespace {
ui::WindowOptions ChongZhiOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("fpchongzhilist.ui");
  options.class_name = QStringLiteral("fpchongzhilist");
  return options;
}

std::string DayText(const QDate& d) { return DateText(Date{d.year(), d.month(), d.day()}); }

constexpr int kRowHeight = 30;
}  // namespace

ViewChongZhi::ViewChongZhi(ServiceAddresses addresses, QWidget* owner)
    : ui::Window(ChongZhiOptions(), owner), addresses_(std::move(addresses)) {}

void ViewChongZhi::OnCreate() {
  start_ = FindControl<QDateEdit>("dt_datestart");
  end_ = FindControl<QDateEdit>("dt_dateend");
  const Date tomorrow = AddDays(TodayDate(), 1);
  if (start_) start_->setDate(QDate(2021, 7, 1));
  if (end_) end_->setDate(QDate(tomorrow.year, tomorrow.month, tomorrow.day));
  model_ = new QStandardItemModel(0, 4, this);
  model_->setHorizontalHeaderLabels(
      {QStringLiteral("序号"), QStringLiteral("充值时间"), QStringLiteral("订单号"), QStringLiteral("金额(元)")});
  if (auto* table = FindControl<QTableView>("listex")) {
    table->setModel(model_);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
  }
}

std::string ViewChongZhi::StartText() const { return start_ ? DayText(start_->date()) : "2021-7-1"; }
std::string ViewChongZhi::EndText() const { return end_ ? DayText(end_->date()) : TomorrowText(); }

void ViewChongZhi::Notify(const ui::Notification& n) {
  if (n.type != ui::kNotifyClick) return;
  if (HandleCaptionButtons(n)) return;
  const QString name = n.SenderName();
  if (name == QLatin1String("closebtn")) {
    Close(0);
  } else if (name == QLatin1String("bt_search") || name == QLatin1String("bt_zuiqianye")) {
    LoadPage(1);
  } else if (name == QLatin1String("bt_shangyiye")) {
    if (page_ > 1) LoadPage(page_ - 1);
  } else if (name == QLatin1String("bt_xiayiye")) {
    if (page_ < pages_) LoadPage(page_ + 1);
  } else if (name == QLatin1String("bt_zuihouye")) {
    if (page_ < pages_) LoadPage(pages_);
  }
}

void ViewChongZhi::ClearRows() { model_->removeRows(0, model_->rowCount()); }

void ViewChongZhi::LoadPage(int64_t page) {
  if (loading_) return;  // one page at a time
  loading_ = true;
  page_ = page;
  ClearRows();
  const ServiceAddresses addresses = addresses_;
  const std::string token = CurrentSession().token, start = StartText(), end = EndText();
  RunRequest<std::optional<RechargePage>>(
      this,
      [addresses, token, start, end, page] {
        return QueryRechargePage(addresses, token, start, end, page, kPageSize, ServiceClient());
      },
      [this](std::optional<RechargePage> result) {
        loading_ = false;
        if (result) ShowPage(*result);
      });
}

void ViewChongZhi::ShowPage(const RechargePage& page) {
  pages_ = page.pages;
  int index = 0;
  for (const RechargeRecord& r : page.records) {
    QList<QStandardItem*> row;
    auto* number = new QStandardItem(QString::number(index++));
    number->setCheckable(true);
    row << number << new QStandardItem(QString::fromUtf8(r.createTime.value_or("").c_str()))
        << new QStandardItem(QString::fromUtf8(r.outTradeNo.value_or("").c_str()))
        << new QStandardItem(r.totalFee ? QString::fromStdString(FenText(*r.totalFee)) : QString());
    model_->appendRow(row);
  }
  if (auto* table = FindControl<QTableView>("listex")) table->resizeColumnsToContents();
  if (auto* label = FindControl<QLabel>("lb_zongyeshu")) label->setText(QString::number(pages_));
  if (auto* edit = FindControl<QLineEdit>("e_number")) edit->setText(QString::number(page_));
}

void ViewChongZhi::OnMail(int code, std::unique_ptr<ui::Payload> payload) { FinishRequest(code, payload); }

}  // namespace quillet

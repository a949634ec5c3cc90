/*
 * Shows pages of records in a table, fetching them in the background. OnCreate builds the table,
 * pager and overlay and asks for page 1; the pager's buttons lead to Query, which runs the source
 * as a job and hands the answer to Show. Show either reports a failure or updates the table and
 * the pager together. Ticked or activated rows end up in marked_.
 */
#include "demo_records_window.h"

#include <QCoreApplication>

#include "app/reply_failure.h"
#include "ui/busy_overlay.h"
#include "ui/pager.h"
#include "ui/row_table.h"
#include "ui_test_env.h"

namespace quillet::test {
namespace {

QString Text(const std::string& s) { return QString::fromUtf8(s.c_str()); }

ui::PagerNames DemoPagerNames() {
  ui::PagerNames names;
  names.first = "bt_first";
  names.previous = "bt_prev";
  names.next = "bt_next";
  names.last = "bt_last";
  names.count = "lb_page";
  names.number = "e_text";
  return names;
}

}  // namespace

DemoRecordsWindow::DemoRecordsWindow(DemoSource source, std::string token, QWidget* owner)
    : ui::Window(TestSkin(), owner), source_(std::move(source)), token_(std::move(token)) {}

void DemoRecordsWindow::OnCreate() {
  table_ =
      new ui::RowTable<DemoRecord>(this, "tb_rows",
                                   {{"编号", [](const DemoRecord& r) { return QString::number(r.id); }},
                                    {"发票代码", [](const DemoRecord& r) { return Text(r.code); }},
                                    {"金额", [](const DemoRecord& r) { return QString::number(r.amount, 'f', 2); }}},
                                   ui::CheckBoxes::kOn);
  pager_ = new ui::Pager(
      this, [this](int page) { Query(page); }, DemoPagerNames());
  overlay_ = new ui::BusyOverlay(this);
  Jobs().SetOverlay(overlay_);

  BindCaptionButtons();
  OnClick("closebtn", [this] { Close(0); });
  OnClick("bt_go", [this] {
    marked_.clear();
    for (const DemoRecord& r : table_->CheckedRows()) marked_.push_back(r.id);
  });
  On(ui::kNotifyItemActivate, "tb_rows", [this](const ui::Notification& n) {
    // Activating a row replaces the earlier marks with its single id; an index without a row
    // changes nothing.
    if (const DemoRecord* r = table_->Row(n.index)) marked_ = {r->id};
  });
  // Comes last because the answer is shown through the table and pager created above, and the job
  // uses the overlay set on Jobs().
  Query(1);
}

void DemoRecordsWindow::Query(int page) {
  // One query at a time: a new page replaces the one still coming.
  Jobs().Stop();
  Jobs().Start<DemoPage>(
      token_,
      [source = source_, page](ui::JobContext& job) {
        // The source and page are captured by value, so the work does not read the window's
        // members from another thread.
        job.Progress(0, 1, "正在查询…");
        return source(page, job.Token(), job.StopFlag());
      },
      [this, page](DemoPage answer) { Show(page, std::move(answer)); });
}

void DemoRecordsWindow::Show(int page, DemoPage answer) {
  // On a failure the old rows and page number stay, so the list still matches the page shown.
  if (ShowReplyFailure(this, answer.status, answer.message, QString::fromUtf8("查询失败"))) return;
  table_->SetRows(std::move(answer.records));
  pager_->Loaded(page, answer.pages);
}

}  // namespace quillet::test

/*
 * Searches the account's invoice records page by page and works on them: details, files,
 * verification, reimbursement marks and export. Query is the centre: it reads the filters, empties
 * the table and starts the request, and ShowPage fills in the answer. Marking and verification
 * come back to Query for the current page so that the rows show their new state. Requests run as
 * jobs that get copies of their input, while their completions update the window. searched_ and
 * queried_ hand the last search to the export, and KeptState hands its issue dates to the next
 * window.
 */
#include "app/view_fp_list.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>

#include "app/column_widths.h"
#include "app/modal_window.h"
#include "app/records_table.h"
#include "app/reply_failure.h"
#include "app/view_fp.h"
#include "app/view_fp_info.h"
#include "common/dates.h"
#include "export/table_export.h"
#include "invoice/invoice_kinds.h"
#include "invoice/record_check_job.h"
#include "service/reply.h"
#include "service/service_client.h"
#include "service/session.h"
#include "ui/busy_overlay.h"
#include "ui/date_field.h"
#include "ui/message_box.h"
#include "ui/pager.h"
#include "ui/row_table.h"
#include "ui/utf8_text.h"

namespace quillet {
namespace {

// 600000 ms is ten minutes; all chosen ids travel in a single request.
constexpr long kMarkTimeoutMs = 600000;
// The link-like columns before the record's own columns; the check boxes are column 0.
constexpr int kDetailsColumn = 1;
constexpr int kFileColumn = 2;
// Fourteen columns do not fit the 500 pixels other windows open with.
constexpr int kListWidth = 1000;
constexpr int kListHeight = 660;
constexpr int kWidestColumn = 320;

// The issue dates this login last searched with: a window opened again starts from them. UI thread only.
struct Kept {
  std::string token;  // the login they belong to
  bool searched = false;
  std::string issueStart, issueEnd;
};
// The token is compared on every access, so a different login starts from empty dates instead of
// the previous one's. The result refers to a static object: what Query writes through it outlives
// the window.
Kept& KeptState() {
  static Kept kept;
  if (kept.token != CurrentSession().token) {
    kept = Kept();
    kept.token = CurrentSession().token;
  }
  return kept;
}

ui::WindowOptions FpListOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("fplist.ui");
  options.class_name = QStringLiteral("viefplist");
  return options;
}

void Box(QWidget* owner, const char* text, ui::MessageIcon icon = ui::MessageIcon::kError) {
  ui::ShowMessage(owner, QString::fromUtf8(text), QString::fromUtf8(ui::kTitleColon), icon);
}

// The two link columns come first, so header i lands at columns[i + 2]. This order must agree with
// kDetailsColumn and kFileColumn, which are one higher than the index here because the check boxes
// take table column 0.
std::vector<ui::RowTable<ListedInvoice>::Column> Columns() {
  std::vector<ui::RowTable<ListedInvoice>::Column> columns = {
      {QString::fromUtf8("详情"), [](const ListedInvoice&) { return QString::fromUtf8("查看"); }},
      {QString::fromUtf8("文件"),
       [](const ListedInvoice& r) { return r.file.empty() ? QString() : QString::fromUtf8("打开"); }}};
  const std::vector<std::string>& headers = RecordColumnHeaders();
  for (size_t i = 0; i < headers.size(); ++i) {
    // The lambda keeps its own copy of i and uses it as an unchecked index, so RecordColumnTexts
    // has to give at least as many texts as there are headers, in the same order.
    columns.push_back(
        {ui::FromUtf8(headers[i]), [i](const ListedInvoice& r) { return ui::FromUtf8(RecordColumnTexts(r)[i]); }});
  }
  // A repeated invoice says so in its result, with the day it was first checked.
  columns[2].second = [](const ListedInvoice& r) {
    // Index 2 is the first of the record's own columns, header 0. If the headers are reordered,
    // this replacement must move with the result column.
    const std::string repeat = RepeatText(r);
    return ui::FromUtf8(CheckStateText(r.sfcy) + (repeat.empty() ? "" : "（" + repeat + "）"));
  };
  return columns;
}

std::string VerifyProgressText(int current, int total, int succeeded) {
  return "总共查验" + std::to_string(total) + "张发票,当前查验第" + std::to_string(current) + "张,其中成功" +
         std::to_string(succeeded) + "张";
}

// The "查看" and "打开" cells look like the links they act as.
class LinkDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // The base class fills the option from the model first; the colour and the underline are set
  // afterwards so that it cannot overwrite them.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->palette.setColor(QPalette::Text, QColor(0x25, 0x63, 0xeb));
    option->font.setUnderline(true);
  }
};

// Carries the outcome of the export from the job to its completion. The error text matters only if
// the fetch succeeded and written is still false.
struct Exported {
  AllRecords fetched;
  bool written = false;
  std::string error;
};

}  // namespace

ViewFPList::ViewFPList(ServiceAddresses addresses, QWidget* owner)
    : ui::Window(FpListOptions(), owner), addresses_(std::move(addresses)) {}

void ViewFPList::OnCreate() {
  // The window grows to at least 1000 by 660, but the screen has the last word: a width of 500
  // becomes 1000 on a 1366 pixel screen and 800 on an 800 pixel one.
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, kListWidth, kListHeight);
  resize(std::min(std::max(width(), kListWidth), screen.width()),
         std::min(std::max(height(), kListHeight), screen.height()));

  table_ = new ui::RowTable<ListedInvoice>(this, "listex", Columns(), ui::CheckBoxes::kOn);
  if (QTableView* view = table_->view()) {
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(30);
    KeepColumnWidths(view, QStringLiteral("records"), kWidestColumn);
    // The view is the delegate's parent and so deletes it; setItemDelegateForColumn does not take
    // ownership.
    auto* links = new LinkDelegate(view);
    view->setItemDelegateForColumn(kDetailsColumn, links);
    view->setItemDelegateForColumn(kFileColumn, links);
    // A click on a row's "查看" or "打开" acts on that row, as its buttons would.
    connect(view, &QTableView::clicked, this, [this](const QModelIndex& index) {
      if (index.column() == kDetailsColumn) OpenDetails(index.row());
      if (index.column() == kFileColumn) OpenFile(index.row());
    });
  }
  pager_ = new ui::Pager(this, [this](int page) { Query(page); });
  overlay_ = new ui::BusyOverlay(this);
  Jobs().SetOverlay(overlay_);
  BindFilters();

  BindCaptionButtons();
  // The list goes back to its first row before the window grows, so the larger window starts at the top.
  OnClick("maxbtn", [this] {
    if (QTableView* view = table_->view()) view->scrollToTop();
    Maximize();
  });
  OnClick("closebtn", [this] { Close(0); });
  OnClick("bt_search", [this] { Search(); });
  OnClick("bt_see", [this] {
    // This goes by the current row, not by the ticked boxes; a negative row means there is none.
    if (table_->CurrentRow() < 0) return Box(this, "请选择一张发票进行查看！");
    OpenDetails(table_->CurrentRow());
  });
  OnClick("bt_cy", [this] { VerifyTicked(); });
  OnClick("bt_cyall", [this] { VerifyAllUnverified(); });
  OnClick("bt_bj", [this] { MarkReimbursed(true); });
  OnClick("bt_canbj", [this] { MarkReimbursed(false); });
  OnClick("bt_export", [this] { ChooseExport(); });
  On(ui::kNotifyItemActivate, "listex", [this](const ui::Notification& n) { OpenDetails(n.index); });
}

void ViewFPList::BindFilters() {
  issueStart_ = FindControl<ui::DateField>("dt_datestart");
  issueEnd_ = FindControl<ui::DateField>("dt_dateend");
  checkStart_ = FindControl<ui::DateField>("dt_cydatestart");
  checkEnd_ = FindControl<ui::DateField>("dt_cydateend");
  // Every issue date, unless this login searched with a range before.
  const Kept& kept = KeptState();
  // An empty or unreadable day gives an invalid QDate and clears the field, which stands for no
  // bound; "2024-03-05" would be set as that day.
  auto set = [](ui::DateField* field, const std::string& day) {
    if (!field) return;
    const QDate date = QDate::fromString(ui::FromUtf8(day), QStringLiteral("yyyy-MM-dd"));
    if (date.isValid()) {
      field->SetDate(date);
    } else {
      field->clear();
    }
  };
  set(issueStart_, kept.searched ? kept.issueStart : "");
  set(issueEnd_, kept.searched ? kept.issueEnd : "");
  // Only the issue dates are kept between windows, so the check dates start without a bound.
  if (checkStart_) checkStart_->clear();
  if (checkEnd_) checkEnd_->clear();
  // The kinds come from the one table of kinds, so every kind the list names can be asked for.
  if (auto* kinds = FindControl<QComboBox>("fp_type")) {
    // The skin's own entries go first, or they would stand beside the ones added here. Filters
    // later turns the chosen text back into a kind, so the names must remain ones UseTypeOfText
    // knows.
    kinds->clear();
    kinds->addItem(QString::fromUtf8("全部"));
    for (const InvoiceKindName& k : NamedInvoiceKinds()) kinds->addItem(ui::FromUtf8(k.name));
    kinds->addItem(ui::FromUtf8(kOtherKindsName));
  }
  // OnCreate itself starts no query, so the label shows the restored range before there are any
  // rows.
  ShowRange(Filters());
}

void ViewFPList::ShowRange(const RecordFilters& filters) {
  if (auto* label = FindControl<QLabel>(QStringLiteral("lb_range")))
    label->setText(ui::FromUtf8(IssueRangeText(filters.kprqStart, filters.kprqEnd)));
}

bool ViewFPList::DatesReadable() {
  bool readable = true;
  // All four fields are checked even after a bad one, so a single attempt covers every unreadable
  // date.
  for (ui::DateField* date : {issueStart_, issueEnd_, checkStart_, checkEnd_}) {
    if (date && !date->CheckInput()) readable = false;
  }
  return readable;
}

QString ViewFPList::ComboText(const char* name) const {
  auto* combo = FindControl<QComboBox>(QString::fromLatin1(name));
  return combo ? combo->currentText() : QString();
}

QString ViewFPList::EditText(const char* name) const {
  auto* edit = FindControl<QLineEdit>(QString::fromLatin1(name));
  return edit ? edit->text() : QString();
}

// Takes a snapshot of the controls. A control the skin lacks counts as empty text, and the combo
// boxes are read by their visible text, so a changed entry needs a matching change in the function
// that converts it.
RecordFilters ViewFPList::Filters() const {
  RecordFilters f;
  f.kprqStart = issueStart_ ? ui::ToUtf8(issueStart_->DateText()) : "";
  f.kprqEnd = issueEnd_ ? ui::ToUtf8(issueEnd_->DateText()) : "";
  f.cyrqStart = checkStart_ ? ui::ToUtf8(checkStart_->DateText()) : "";
  f.cyrqEnd = checkEnd_ ? ui::ToUtf8(checkEnd_->DateText()) : "";
  f.xfmc = ui::ToUtf8(EditText("e_xfmc"));
  f.gfmc = ui::ToUtf8(EditText("e_gfmc"));
  f.fpdm = ui::ToUtf8(EditText("e_fpdm"));
  f.fphm = ui::ToUtf8(EditText("e_fphm"));
  f.gfsh = ui::ToUtf8(EditText("e_gfsh"));
  f.xfsh = ui::ToUtf8(EditText("e_xfsh"));
  f.usetype = UseTypeOfText(ui::ToUtf8(ComboText("fp_type")));
  f.cytype = CheckResultOfText(ui::ToUtf8(ComboText("cy_type")));
  f.sfbx = ReimbursedOfText(ui::ToUtf8(ComboText("cy_bx")));
  f.sfhc = YesNoOfText(ui::ToUtf8(ComboText("cy_hc")));
  f.sfzf = YesNoOfText(ui::ToUtf8(ComboText("cy_zf")));
  return f;
}

void ViewFPList::Search() { Query(1); }

// Callers pass 0 and 0 when the length is unknown: a QProgressBar whose minimum and maximum are
// both 0 shows a busy indicator instead of a share.
void ViewFPList::ShowBusy(const std::string& text, int value, int maximum) {
  // The overlay shows at once what starts, not what the last job left in it.
  if (QLabel* label = overlay_->text()) label->setText(ui::FromUtf8(text));
  if (QProgressBar* bar = overlay_->progress()) {
    // The maximum goes first because setValue ignores a value outside the current range.
    bar->setMaximum(maximum);
    bar->setValue(value);
  }
}

void ViewFPList::Query(int page) {
  if (!DatesReadable()) return;  // the unreadable date shows its hint; no filter is dropped silently
  Jobs().Stop();                 // one query at a time: a new page replaces the one still coming
  {
    // The braces end the RowsChanging guard as soon as the rows are replaced.
    RowsChanging changing(table_->view());
    table_->SetRows({});
  }
  // Every page is asked with the filters as shown, as the page buttons always did; the export takes them too.
  searched_ = Filters();
  // Tells ExportTo that searched_ now holds the filters of a real search.
  queried_ = true;
  Kept& kept = KeptState();
  // The dates are kept when the query is sent, so they survive even if it fails.
  kept.searched = true;
  kept.issueStart = searched_.kprqStart;
  kept.issueEnd = searched_.kprqEnd;
  ShowRange(searched_);
  if (auto* label = FindControl<QLabel>(QStringLiteral("lb_totals"))) label->clear();
  const std::string url = RecordListUrl(addresses_.fpList, searched_, page, kRecordPageSize);
  ShowBusy("正在查询，请稍候…", 0, 0);
  Jobs().Start<Reply>(
      CurrentSession().token,
      [url](ui::JobContext& job) { return GetReply(ServiceClient(job.StopFlag()), url, job.Token()); },
      [this, page](Reply reply) { ShowPage(page, reply); });
}

void ViewFPList::ShowPage(int page, const Reply& reply) {
  // There are two ways to have no page: a failed reply, and a good reply whose content cannot be
  // read. The second is reported below as kBadAnswer, since its own status would say that all went
  // well.
  std::optional<RecordListPage> got = reply.ok() ? ReadRecordPage(reply.answer) : std::nullopt;
  if (!got) {
    // An empty list alone would read as "no records": say that the query failed.
    if (reply.status == ReplyStatus::kLoginExpired) return Box(this, "登录已失效，请重新登录后再查询！");
    ShowReplyFailure(this, reply.ok() ? ReplyStatus::kBadAnswer : reply.status, reply.message,
                     QString::fromUtf8("发票记录查询失败，请稍后再试！"),
                     {QString::fromUtf8(ui::kTitleColon), ui::MessageIcon::kError});
    return;
  }
  {
    RowsChanging changing(table_->view());
    table_->SetRows(std::move(got->records));
  }
  RestoreColumnWidths(table_->view(), QStringLiteral("records"));
  // The pager moves only when a page has arrived; after a failed query it keeps its earlier page.
  pager_->Loaded(page, got->pages);
  if (auto* label = FindControl<QLabel>(QStringLiteral("lb_totals")))
    label->setText(got->totals ? ui::FromUtf8(TotalsText(*got->totals)) : QString());
  if (QTableView* view = table_->view()) view->scrollToTop();
}

void ViewFPList::OpenDetails(int row) {
  if (!table_->Row(row)) return;
  std::vector<std::string> ids;
  int index = 0;
  // Records without an id are left out, so a position in ids can differ from the table row. Rows
  // with the ids 7, none and 9 give {7, 9}, and table row 2 becomes index 1.
  for (int i = 0; i < int(table_->Rows().size()); ++i) {
    const ListedInvoice& r = table_->Rows()[size_t(i)];
    if (!r.hasId) continue;
    if (i == row) index = int(ids.size());
    ids.push_back(std::to_string(r.id));
  }
  if (ids.empty()) return;
  RunModal(new ViewFP(ids, index, addresses_, this), QString::fromUtf8("当前发票"), 800, 572);
}

void ViewFPList::OpenFile(int row) {
  const ListedInvoice* r = table_->Row(row);
  // Row gives null when there is no such row, and then nothing is opened.
  if (!r) return;
  ViewFpInfo::ShowRecordFile(this, addresses_, r->md5, r->file);
}

void ViewFPList::MarkReimbursed(bool reimbursed) {
  std::vector<int64_t> ids;
  for (const ListedInvoice& r : table_->CheckedRows()) {
    // Marking takes ticked records whose sfbx is 0, and unmarking those whose sfbx is 1. Ticked
    // records already in the wanted state are left out without a word, and the box appears only if
    // none remain.
    if (r.hasId && r.sfbx == (reimbursed ? 0 : 1)) ids.push_back(r.id);
  }
  if (ids.empty()) return Box(this, reimbursed ? "请选择未报销的发票" : "请选择已报销的发票");
  SendMarks(reimbursed ? addresses_.fpSetbx1 : addresses_.fpSetbx0, ids, reimbursed);
}

// Used for the first request and again for the confirmed one. The completion gets the URL as well,
// because ShowMarks reads from it which of the two was answered.
void ViewFPList::SendMarks(const std::string& url, const std::vector<int64_t>& ids, bool reimbursed) {
  ShowBusy("正在保存，请稍候…", 0, 0);
  Jobs().Start<Reply>(
      CurrentSession().token,
      [url, body = JoinIds(ids)](ui::JobContext& job) {
        return PostJsonReply(ServiceClient(job.StopFlag()), url, job.Token(), body, kMarkTimeoutMs);
      },
      [this, url, reimbursed](Reply reply) { ShowMarks(url, reply, reimbursed); });
}

void ViewFPList::ShowMarks(const std::string& url, const Reply& reply, bool reimbursed) {
  if (reply.status == ReplyStatus::kNoAnswer) return Box(this, "服务器出错稍后再试！");
  if (reply.body.empty()) return;
  if (!reply.ok()) {
    ShowReplyFailure(this, reply, QString::fromUtf8("没有设置成功！"),
                     {QString::fromUtf8(ui::kTitleColon), ui::MessageIcon::kError});
    return;
  }
  // Each refused record by its number and why; those refused only for want of the user's word may be
  // sent again, confirmed.
  std::string refusals;
  std::vector<int64_t> confirmable;
  for (const MarkDetail& d : ReadMarkDetails(reply.answer)) {
    if (d.done) continue;
    // The record id serves as the name unless a row in the table has the same id and can supply
    // the invoice number.
    std::string number = "记录 " + std::to_string(d.id);
    for (const ListedInvoice& r : table_->Rows()) {
      if (r.hasId && r.id == d.id) number = "发票号码 " + r.fphm;
    }
    refusals += "\n" + number + "：" + d.reason;
    if (d.needsConfirm) confirmable.push_back(d.id);
  }
  const std::string summary = reply.message + (refusals.empty() ? "" : "\n" + refusals);
  // A URL that holds "confirm=" counts as already agreed to. If records are refused again after
  // that, the summary is shown instead of the same question, so the exchange cannot go round in
  // circles.
  const bool confirmed = url.find("confirm=") != std::string::npos;
  if (reimbursed && !confirmable.empty() && !confirmed) {
    const bool yes = ui::Ask({this,
                              ui::FromUtf8(summary + "\n\n其中" + std::to_string(confirmable.size()) +
                                           "张未查验或查验异常，仍要标记为已报销吗？"),
                              QString::fromUtf8(ui::kTitleWarning),
                              ui::MessageIcon::kWarning,
                              {}});
    // Only the refused records that may be confirmed are sent again. The list is not queried here,
    // because the answer to the second request comes through this method too.
    if (yes) return SendMarks(ConfirmedMarkUrl(url), confirmable, true);
  } else if (!summary.empty()) {
    ui::ShowMessage(this, ui::FromUtf8(summary), QString::fromUtf8(ui::kTitleColon),
                    refusals.empty() ? ui::MessageIcon::kInformation : ui::MessageIcon::kWarning);
  }
  // Also reached when the user answers no: other records of the batch may have been marked
  // already, so the page is read again.
  Query(pager_->rule().page());
}

void ViewFPList::VerifyTicked() {
  std::vector<std::string> ids;
  // Unlike the marks, this does not look at the present state: a ticked record that has been
  // verified before is sent again.
  for (const ListedInvoice& r : table_->CheckedRows()) {
    if (r.hasId) ids.push_back(std::to_string(r.id));
  }
  if (ids.empty()) return Box(this, "请勾选要查验的发票！");
  const int total = int(ids.size());
  // The overlay starts at the first record with no successes, before the job reports any progress
  // of its own.
  ShowBusy(VerifyProgressText(1, total, 0), 1, total);
  Jobs().StartStoppable<RecordCheckRun>(
      CurrentSession().token,
      [url = addresses_.fpInvoice, ids](ui::JobContext& job) {
        RecordCheckHooks hooks;
        // The hooks may hold the job by reference because they are used only inside the
        // CheckRecordsAgain call below, while the job still exists.
        hooks.stopped = [&job] { return job.Stopped(); };
        hooks.before = [&job](int current, int all, int succeeded) {
          job.Progress(current, all, VerifyProgressText(current, all, succeeded));
        };
        return CheckRecordsAgain(ServiceClient(job.StopFlag()), url, job.Token(), ids, hooks);
      },
      [this](RecordCheckRun run) { VerifyEnded(run); });
}

void ViewFPList::VerifyAllUnverified() {
  if (!DatesReadable()) return;
  RecordFilters filters = Filters();
  // Overrides whatever result is chosen in the window, while the other filters stay as shown.
  filters.cytype = 0;
  ShowBusy("正在读取未查验的发票…", 0, 0);
  Jobs().StartStoppable<RecordCheckRun>(
      CurrentSession().token,
      [listUrl = addresses_.fpList, url = addresses_.fpInvoice, filters](ui::JobContext& job) {
        // Every page of the filters first, so records whose check changes meanwhile neither shift nor
        // hide the pages still to come.
        AllRecords all = FetchAllRecords(
            ServiceClient(job.StopFlag()), listUrl, job.Token(), filters, [&job] { return job.Stopped(); },
            [&job](int page, int pages) {
              job.Progress(page, pages, "正在读取未查验的发票，第" + std::to_string(page) + "页");
            });
        RecordCheckRun run;
        // The stop is tested before the status so that it ends as kStopped, not as a failure of
        // the service.
        if (all.stopped) {
          run.end = RecordCheckRun::End::kStopped;
          return run;
        }
        if (all.status != ReplyStatus::kOk) {
          // An expired login keeps its own ending; every other failed status becomes kNoAnswer,
          // for which VerifyEnded has one message.
          run.end = all.status == ReplyStatus::kLoginExpired ? RecordCheckRun::End::kLoginExpired
                                                             : RecordCheckRun::End::kNoAnswer;
          return run;
        }
        std::vector<std::string> ids;
        for (const ListedInvoice& r : all.records) {
          // The state is tested again on each record, so only those listed with sfcy 0 and an id
          // are sent, whatever else the pages held.
          if (r.hasId && r.sfcy == 0) ids.push_back(std::to_string(r.id));
        }
        RecordCheckHooks hooks;
        hooks.stopped = [&job] { return job.Stopped(); };
        hooks.before = [&job](int current, int total, int succeeded) {
          job.Progress(current, total, VerifyProgressText(current, total, succeeded));
        };
        return CheckRecordsAgain(ServiceClient(job.StopFlag()), url, job.Token(), ids, hooks);
      },
      [this](RecordCheckRun run) { VerifyEnded(run); });
}

// Reports each way a run can end. After a finished run, a used-up quota or a stop, some records
// may have changed, so the current page is queried before the message opens; after no answer or an
// expired login the rows stay as they are.
void ViewFPList::VerifyEnded(const RecordCheckRun& run) {
  switch (run.end) {
    case RecordCheckRun::End::kDone:
      Query(pager_->rule().page());
      ui::ShowMessage(this,
                      ui::FromUtf8("发票信息查验完成,总共查验" + std::to_string(run.total) + "张,其中成功" +
                                   std::to_string(run.succeeded) + "张"),
                      QString::fromUtf8(ui::kTitleColon), ui::MessageIcon::kInformation);
      break;
    case RecordCheckRun::End::kNoAnswer:
      Box(this, "发票解析服务器异常！请稍后再试");
      break;
    case RecordCheckRun::End::kQuotaUsedUp:
      Query(pager_->rule().page());
      Box(this, "用户余额不足请充值后进行查验!");
      break;
    case RecordCheckRun::End::kLoginExpired:
      Box(this, "登录已失效，请重新登录后再查验！");
      break;
    case RecordCheckRun::End::kStopped:
      // Every record sent before the stop was answered and is recorded with its quota.
      Query(pager_->rule().page());
      // A run of 10 stopped with 4 sent and 3 successful is reported with just these three
      // numbers.
      ui::ShowMessage(this,
                      ui::FromUtf8("发票信息查验已停止,共" + std::to_string(run.total) + "张,已发出" +
                                   std::to_string(run.current) + "张,其中成功" + std::to_string(run.succeeded) + "张"),
                      QString::fromUtf8(ui::kTitleColon), ui::MessageIcon::kInformation);
      break;
  }
}

void ViewFPList::ChooseExport() {
  const QString xlsx = QString::fromUtf8("Excel 工作簿 (*.xlsx)");
  const QString csv = QString::fromUtf8("CSV 文件 (*.csv)");
  // Starts as the Excel filter, and the dialog writes the filter the user picked back into it.
  QString chosen = xlsx;
  const QString suggested =
      QDir::home().filePath(QString::fromUtf8("我的发票-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                            QStringLiteral(".xlsx"));
  QString path =
      QFileDialog::getSaveFileName(this, QString::fromUtf8("导出发票信息"), suggested, xlsx + ";;" + csv, &chosen);
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  // A known extension typed by the user wins over the filter, in upper or lower case. Otherwise
  // the filter supplies it: "list" with the CSV filter becomes "list.csv", and "list.xls" with the
  // Excel filter becomes "list.xls.xlsx".
  if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) &&
      !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
    path += chosen == csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
  ExportTo(ui::ToUtf8(path));
}

// Exports every page of the last search, not just the rows in the table. Filters edited since that
// search do not count; if there was no search, the filters as shown are used.
void ViewFPList::ExportTo(const std::string& path) {
  ShowBusy("正在读取发票记录…", 0, 0);
  Jobs().Start<Exported>(
      CurrentSession().token,
      [url = addresses_.fpList, filters = queried_ ? searched_ : Filters(), path](ui::JobContext& job) {
        Exported out;
        out.fetched = FetchAllRecords(
            ServiceClient(job.StopFlag()), url, job.Token(), filters, [&job] { return job.Stopped(); },
            [&job](int page, int pages) {
              job.Progress(page, pages,
                           "正在读取发票记录，第" + std::to_string(page) + "页，共" + std::to_string(pages) + "页");
            });
        // A failed fetch returns before WriteTable, so nothing is written to the chosen path.
        if (out.fetched.status != ReplyStatus::kOk) return out;
        // The number of pages no longer measures the work left, so the bar goes back to 0 and 0.
        job.Progress(0, 0, "正在写入文件…");
        out.written = WriteTable(path, RecordsTable(out.fetched.records), &out.error, "我的发票");
        return out;
      },
      [this, path](Exported out) {
        if (out.fetched.status != ReplyStatus::kOk) {
          ShowReplyFailure(this, out.fetched.status, out.fetched.message,
                           QString::fromUtf8("读取发票记录失败，未导出！"),
                           {QString::fromUtf8(ui::kTitleColon), ui::MessageIcon::kError});
          return;
        }
        // The joined string is a temporary that lives until the end of the full expression, so the
        // pointer from c_str() stays valid throughout the call to Box.
        if (!out.written) return Box(this, ("导出失败：" + out.error).c_str());
        ui::ShowMessage(this, ui::FromUtf8("已导出" + std::to_string(out.fetched.records.size()) + "张发票到\n" + path),
                        QString::fromUtf8(ui::kTitleColon), ui::MessageIcon::kInformation);
      });
}

}  // namespace quillet

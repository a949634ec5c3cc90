/*
 * Lists the library's files page by page, opens one on request and exports the filtered list.
 * OnCreate finds the controls, builds the table and the pager and ends with the first Load. Search
 * turns the controls into one filter, which Load uses for count, rows and totals and ExportTo for
 * the whole list, so both follow what the controls say at that moment. The store and index objects
 * are made anew for each operation, not kept in the window.
 */
#include "app/library_window.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStandardPaths>
#include <QTableView>

#include "app/column_widths.h"
#include "app/last_folder.h"
#include "app/view_fp_info.h"
#include "common/dates.h"
#include "common/files.h"
#include "export/table_export.h"
#include "invoice/invoice_kinds.h"
#include "library/local_store.h"
#include "ui/date_field.h"
#include "ui/message_box.h"
#include "ui/pager.h"
#include "ui/row_table.h"
#include "ui/utf8_text.h"

namespace quillet {
namespace {

ui::WindowOptions LibraryOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("extract.ui");
  options.class_name = QStringLiteral("viewextract");
  return options;
}

QDate QDateOf(const Date& d) { return QDate(d.year, d.month, d.day); }

// "2024-01-05", zero-padded as the store compares text; empty for an emptied field (no bound).
std::string DayText(const ui::DateField* edit) { return edit->DateText().toStdString(); }

// `field` is a pointer to member, so one helper serves several columns; a file without invoice
// data gives a blank cell.
QString Field(const LibraryEntry& e, std::string ExtractedInvoice::*field) {
  return e.invoice ? ui::FromUtf8((*e.invoice).*field) : QString();
}

// The invoice's kind as the records list names it; empty before the file was extracted.
std::string KindText(const LibraryEntry& e) {
  if (!e.invoice) return {};
  return InvoiceKindText(ListedKindOf(e.invoice->code, e.invoice->number, e.invoice->kind));
}

// An invoice held once gets no mark. Of several copies, the one flagged as first reads 有重复 and the
// others 重复.
QString CopyText(const LibraryEntry& e) {
  if (e.copies < 2) return {};
  return e.firstCopy ? QStringLiteral("有重复") : QStringLiteral("重复");
}

constexpr int kRowHeight = 30;
constexpr int kWidestColumn = 320;

// "共 12 个文件　金额 1,234.00　…" for the filter's files.
QString TotalsText(const LibraryTotals& t) {
  // Cents become yuan only for display, 5 giving "0.05"; the C locale keeps the decimal point the
  // same under any regional setting.
  auto yuan = [](int64_t cents) { return QLocale::c().toString(double(cents) / 100.0, 'f', 2); };
  return QStringLiteral("共 %1 个文件　金额 %2　税额 %3　价税合计 %4")
      .arg(t.count)
      .arg(yuan(t.amountCents), yuan(t.taxCents), yuan(t.totalCents));
}

}  // namespace

QString LibraryWindow::StateText(const LibraryEntry& entry) {
  switch (entry.file.isLoad) {
    case 0:
      return QStringLiteral("未提取");
    case 1:
      return QStringLiteral("提取成功");
    case 2:
      return QStringLiteral("提取失败");
  }
  return QStringLiteral("未知");
}

// A verdict outside the four words gives an empty cell too, just as an unchecked file does.
QString LibraryWindow::SignatureText(const LibraryEntry& entry) {
  static const std::pair<const char*, const char*> words[] = {
      {"intact", "有效"}, {"changed", "已修改"}, {"unsigned", "无签名"}, {"unreadable", "无法解析"}};
  for (const auto& [verdict, word] : words)
    if (entry.file.signature == verdict) return QString::fromUtf8(word);
  return QString();  // not checked yet
}

LibraryWindow::LibraryWindow(bool withChecks, QWidget* owner)
    : ui::Window(LibraryOptions(), owner), withChecks_(withChecks) {}

// The looked-up controls may be null, so later code tests them before use. The table and pager are
// made here: Load, page and OpenCurrent must not run earlier.
void LibraryWindow::OnCreate() {
  start_ = FindControl<ui::DateField>("dt_datestart");
  end_ = FindControl<ui::DateField>("dt_dateend");
  state_ = FindControl<QComboBox>("cb_isload");
  type_ = FindControl<QComboBox>("cb_type");
  number_ = FindControl<QLineEdit>("e_fphm");
  seller_ = FindControl<QLineEdit>("e_xfmc");
  amount_ = FindControl<QLineEdit>("e_jshj");
  // Both dates are set ahead of the Load at the end, whose filter reads them.
  if (start_) start_->SetDate(QDateOf(YearAgoMonthStart()));
  if (end_) end_->SetDate(QDateOf(TodayDate()));
  using Row = LibraryRow;
  table_ =
      new ui::RowTable<Row>(this, "listex",
                            {{"序号", [](const Row& r) { return QString::number(r.position); }},
                             // Early, so that the file is in sight at the window's first size.
                             {"文件", [](const Row& r) { return ui::FromUtf8(r.entry.file.path); }},
                             {"状态", [](const Row& r) { return StateText(r.entry); }},
                             {"签名", [](const Row& r) { return SignatureText(r.entry); }},
                             {"发票号码", [](const Row& r) { return Field(r.entry, &ExtractedInvoice::number); }},
                             {"销售方", [](const Row& r) { return Field(r.entry, &ExtractedInvoice::sellerName); }},
                             {"价税合计", [](const Row& r) { return Field(r.entry, &ExtractedInvoice::total); }},
                             {"开票日期", [](const Row& r) { return Field(r.entry, &ExtractedInvoice::issueDate); }},
                             {"发票类型", [](const Row& r) { return ui::FromUtf8(KindText(r.entry)); }},
                             {"重复", [](const Row& r) { return CopyText(r.entry); }},
                             {"类型", [](const Row& r) { return ui::FromUtf8(r.entry.file.fileType); }},
                             {"打开时间", [](const Row& r) { return ui::FromUtf8(r.entry.file.openDate); }},
                             {"说明", [](const Row& r) { return ui::FromUtf8(r.entry.failure); }}},
                            withChecks_ ? ui::CheckBoxes::kOn : ui::CheckBoxes::kOff);
  if (QTableView* view = table_->view()) {
    view->verticalHeader()->hide();
    view->setTextElideMode(Qt::ElideMiddle);  // a long path keeps its file name
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The key must stay the same as the one Load passes to RestoreColumnWidths, or the kept widths
    // are not found again.
    KeepColumnWidths(view, withChecks_ ? QStringLiteral("library-checks") : QStringLiteral("library"), kWidestColumn);
  }
  // Paging runs in a circle: the pager asks for a page through this callback, and Load reports the
  // page and the page count back to it.
  pager_ = new ui::Pager(this, [this](int page) { Load(page); });
  BindCaptionButtons();
  OnClick("closebtn", [this] { Close(0); });
  OnClick("bt_search", [this] { Load(1); });
  OnClick("bt_look", [this] { OpenCurrent(); });
  OnClick("bt_export", [this] { ChooseExportFile(); });
  On(ui::kNotifyItemActivate, "listex", [this](const ui::Notification&) { OpenCurrent(); });
  On(QStringLiteral("itemlook"), "listex", [this](const ui::Notification&) { OpenCurrent(); });
  // Enter searches as the button does, from page 1, since the page now shown may not exist under
  // the new filter.
  for (QLineEdit* edit : {number_, seller_, amount_}) {
    if (edit) connect(edit, &QLineEdit::returnPressed, this, [this] { Load(1); });
  }
  Load(1);
}

// Reads the controls afresh on each call and changes nothing; a control that is null adds no
// restriction of its own.
LibrarySearch LibraryWindow::Search(int page) const {
  LibrarySearch s;
  if (start_) s.files.startDate = DayText(start_);
  if (end_) s.files.endDate = DayText(end_);
  // The derived window translates the box's words into a state; without a box, -1 asks for any.
  s.files.loadState = state_ ? LoadStateFilter(state_->currentText()) : -1;
  const QString type = type_ ? type_->currentText() : QString();
  // 全部 leaves the type filter unset; any other choice is passed on as it is written in the box.
  if (type != QStringLiteral("全部")) s.files.fileType = type.toStdString();
  s.files.pageSize = kPageSize;
  s.files.pageNumber = page;
  if (number_) s.number = number_->text().trimmed().toStdString();
  if (seller_) s.seller = seller_->text().trimmed().toStdString();
  if (amount_) s.amount = amount_->text().trimmed().toStdString();
  return s;
}

int LibraryWindow::page() const { return pager_->rule().page(); }
int LibraryWindow::pageCount() const { return pager_->rule().pages(); }

void LibraryWindow::Load(int page) {
  bool readable = true;
  // The loop goes on after a bad date, so that both fields are checked. Nothing has been read or
  // replaced by then, so the old list stays.
  for (ui::DateField* date : {start_, end_}) {
    if (date && !date->CheckInput()) readable = false;
  }
  if (!readable) return;  // the red field says why
  const InvoiceIndex index{LocalStore()};
  const LibrarySearch search = Search(page);
  // The page count rounds up: 51 files give (51 + 49) / 50 = 2 pages. An empty list still has one
  // page.
  const int count = index.Count(search);
  // A full last page is the last one: 50 rows make one page, not one and an empty one.
  const int pages = count > 0 ? (count + kPageSize - 1) / kPageSize : 1;
  std::vector<LibraryRow> rows;
  // Numbering goes on across pages: page 3 starts from (3 - 1) * 50 = 100, so its first row gets
  // 101.
  int position = (page - 1) * kPageSize;
  for (LibraryEntry& e : index.List(search)) rows.push_back(LibraryRow{++position, std::move(e)});
  {
    // The inner block ends `changing` right after the rows are replaced, before the column widths
    // are restored.
    RowsChanging changing(table_->view());
    table_->SetRows(std::move(rows));
  }
  RestoreColumnWidths(table_->view(), withChecks_ ? QStringLiteral("library-checks") : QStringLiteral("library"));
  pager_->Loaded(page, pages);
  if (auto* label = FindControl<QLabel>(QStringLiteral("lb_totals"))) {
    // When no totals come back the label is emptied, so that the figures of an earlier search do
    // not stay beside the new rows.
    const std::optional<LibraryTotals> totals = index.Totals(search);
    label->setText(totals ? TotalsText(*totals) : QString());
  }
  // Another page, or the same page searched again, is shown from its first row, as in the records window.
  if (QTableView* view = table_->view()) view->scrollToTop();
}

void LibraryWindow::OpenCurrent() {
  const LibraryRow* row = table_->Current();
  if (!row) {
    ui::ShowWarning(this, QString::fromUtf8(kNoneSelected));
    return;
  }
  const InvoiceIndex index{LocalStore()};
  // This warning only informs: the chosen copy is still opened afterwards, if its file exists.
  if (std::optional<FpRecord> first = index.EarlierCopyOf(row->entry.file.md5)) {
    ui::ShowWarning(this,
                    QStringLiteral("重复发票：这张发票与先入库的文件是同一张发票（代码、号码相同）。\n先入库的文件：%1")
                        .arg(ui::FromUtf8(first->path)));
  }
  const std::string path = row->entry.file.path;
  if (!FileExists(path)) {
    // Moved or deleted since it was imported: the user learns which file, and may drop its row.
    ui::MessageRequest ask{
        this,
        QStringLiteral("当前发票文件不存在：\n%1\n\n是否从发票库中删除这一行？").arg(ui::FromUtf8(path)),
        QString::fromUtf8(ui::kTitleWarning),
        ui::MessageIcon::kWarning,
        {},
        {}};
    if (ui::Ask(ask)) {
      LocalStore().RemoveFile(row->entry.file.md5);
      // Comes last because it gives the table new rows: `row` must not be used after it. The user
      // stays on the same page.
      Load(page());
    }
    return;
  }
  ViewFpInfo::ShowLibraryFile(this, row->entry.file.md5);
}

std::string LibraryWindow::ExportTo(const std::string& path) const {
  const InvoiceIndex index{LocalStore()};
  quillet::Table table;
  // Captions and cells are matched by position alone: the 18 here must keep the order of the 18
  // cells built for each row below.
  table.header = {"序号",       "状态",       "发票代码",   "发票号码",   "开票日期",     "发票类型",
                  "销售方名称", "销售方税号", "购买方名称", "购买方税号", "金额(不含税)", "税额",
                  "价税合计",   "重复",       "类型",       "打开时间",   "文件",         "说明"};
  int n = 0;
  // Search needs a page number, but the export covers all pages, so the 1 has no meaning here.
  for (const LibraryEntry& e : index.ListAll(Search(1))) {
    // A file without invoice data still gets its row, with empty invoice cells beside its state,
    // path and failure text.
    const ExtractedInvoice d = e.invoice.value_or(ExtractedInvoice{});
    // Text that reads as an amount becomes a number with two decimals, which a workbook can add
    // up. Empty or unreadable text is kept as it is, not turned into 0.
    auto amount = [](const std::string& text) {
      const std::optional<double> v = text.empty() ? std::nullopt : ParseAmountText(text);
      return v ? Cell::Number(*v, 2) : Cell(text);
    };
    // Invoice codes, numbers and tax numbers go in as codes: as spreadsheet numbers they would
    // lose leading zeros and digits past the fifteenth.
    table.rows.push_back({Cell::Number(++n), Cell(StateText(e).toStdString()), Cell::Code(d.code), Cell::Code(d.number),
                          Cell::Date(d.issueDate), Cell(KindText(e)), Cell(d.sellerName), Cell::Code(d.sellerTaxNumber),
                          Cell(d.buyerName), Cell::Code(d.buyerTaxNumber), amount(d.amount), amount(d.tax),
                          amount(d.total), Cell(CopyText(e).toStdString()), Cell(e.file.fileType),
                          Cell::Date(e.file.openDate), Cell(e.file.path), Cell(e.failure)});
  }
  std::string error;
  // Callers take an empty result for success, so a failure without a text of its own gets a fixed
  // one.
  if (!WriteTable(path, table, &error, "发票")) return error.empty() ? "导出失败" : error;
  return {};
}

QString LibraryWindow::ExportStartPath() {
  QString folder = LastExportFolder();
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QDir(folder).filePath(QStringLiteral("发票信息.xlsx"));
}

void LibraryWindow::ChooseExportFile() {
  QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("导出发票信息"), ExportStartPath(),
                                                QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"));
  if (chosen.isEmpty()) return;
  // Kept before the file is written, so the folder is remembered even when the export fails.
  KeepLastExportFolder(chosen);
  // The extension decides the format in ExportTo, so a name with neither gets one: "a" becomes
  // "a.xlsx", while "a.CSV" stays.
  if (!chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) &&
      !chosen.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
    chosen += QStringLiteral(".xlsx");
  const std::string error = ExportTo(chosen.toStdString());
  if (error.empty()) {
    ui::ShowMessage(this, QStringLiteral("已导出到 %1").arg(chosen), QString::fromUtf8(ui::kTitlePlain),
                    ui::MessageIcon::kInformation);
  } else {
    ui::ShowError(this, QStringLiteral("导出失败：%1").arg(ui::FromUtf8(error)));
  }
}

}  // namespace quillet

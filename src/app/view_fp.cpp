/*
 * Shows one record of a list and steps through the others by index. The first opening and each
 * step go through LoadRecord: Clear resets the controls, a quiet job fetches the record, and Fill
 * hands a usable answer to Show. Show sets only what the record carries, so it depends on Clear
 * having run; otherwise texts of the previous record would stay. The shared index_ picks the
 * record to request and decides whether a late answer still belongs on display.
 */
#include "app/view_fp.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QUrl>

#include "app/invoice_detail.h"
#include "service/session.h"
#include "ui/field_panel.h"
#include "ui/notification.h"
#include "ui/utf8_text.h"

namespace quillet {
namespace {

ui::WindowOptions FpOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("fpview.ui");
  options.class_name = QStringLiteral("viewfp");
  // A system close ends this window alone, not the program.
  options.system_close = ui::SystemClose::kCloseWindow;
  return options;
}

// A skin property the style sheet selects on ("style", "skinfont"): polished again to take effect.
void SetSkinProperty(QWidget* w, const char* property, const char* value) {
  w->setProperty(property, QString::fromLatin1(value));
  w->style()->unpolish(w);
  w->style()->polish(w);
}

}  // namespace

ViewFP::ViewFP(std::vector<std::string> ids, int index, ServiceAddresses addresses, QWidget* owner)
    : ui::Window(FpOptions(), owner), ids_(std::move(ids)), addresses_(std::move(addresses)), index_(index) {}

void ViewFP::OnCreate() {
  fields_ = new ui::FieldPanel(this);  // every bt_copy_*, the skin's and the cells', is the panel's
  number_ = FindControl<QLineEdit>("e_number");
  BindCaptionButtons();
  OnClick("closebtn", [this] { Close(); });
  OnClick("bt_zuiqianye", [this] {
    if (!ids_.empty()) Step(0);
  });
  OnClick("bt_shangyiye", [this] {
    if (index_ >= 1) Step(index_ - 1);
  });
  OnClick("bt_xiayiye", [this] {
    // The size is cast to int so that the comparison stays signed. With three records, index 2
    // gives 3 < 3 and the button does nothing.
    if (index_ + 1 < int(ids_.size())) Step(index_ + 1);
  });
  OnClick("bt_zuihouye", [this] {
    // With a single record the last one is already on display, so at least two are needed.
    if (ids_.size() >= 2) Step(int(ids_.size()) - 1);
  });
  On(ui::kNotifyLink, "text_url", [this](const ui::Notification& n) { OpenLink(n.text); });
  if (auto* total = FindControl<QLabel>("lb_zongyeshu")) total->setText(QString::number(ids_.size()));
  if (number_) number_->setText(QString::number(index_ + 1));
  LoadRecord();
}

// Stores the index unchecked; the buttons test the range before they call it. The number shown
// counts from 1, so index 2 reads as 3.
void ViewFP::Step(int index) {
  index_ = index;
  if (number_) number_->setText(QString::number(index_ + 1));
  LoadRecord();
}

void ViewFP::OpenLink(const QString& link) {
  // Only web addresses are opened: a record's link comes from outside.
  const QUrl url(link, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Strict parsing rejects a malformed address instead of repairing it, and the host test also
  // stops an address such as "https:" that names no server.
  if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
    QDesktopServices::openUrl(url);
}

void ViewFP::Clear() {
  fields_->ClearCells();
  for (const char* key : DetailFieldKeys()) {
    fields_->SetValue(QString::fromLatin1(key), QString());
    if (QWidget* label = FindControl(QStringLiteral("lb_") + QLatin1String(key)))
      SetSkinProperty(label, "skinfont", "0");
  }
  // The column heads return to those of the goods table, because the previous record may have set
  // the heads of another table in Show.
  for (const auto& [name, text] : DetailHeads(DetailTable::kGoods)) {
    if (auto* label = FindControl<QLabel>(QLatin1String(name))) label->setText(QString::fromUtf8(text));
  }
  for (const char* name : {"lbdbjg", "lbsfhc", "lbcydate", "lb_url", "text_url"}) {
    if (QWidget* w = FindControl(QLatin1String(name))) w->hide();
  }
  if (auto* result = FindControl<QLabel>("lbcyjg")) {
    result->setText(QString::fromUtf8("未查验"));
    SetSkinProperty(result, "style", "red_lb");
  }
  if (auto* title = FindControl<QLabel>("lb_title")) title->clear();
}

// Although public, this needs the field panel that OnCreate makes, since Clear uses it without a
// null check.
void ViewFP::LoadRecord() {
  Clear();
  // An index outside the list or an empty id leaves the window cleared and sends nothing.
  if (index_ < 0 || index_ >= int(ids_.size()) || ids_[size_t(index_)].empty()) return;
  const std::string url = WithQuery(addresses_.fpInfo, {{"uuid", ids_[size_t(index_)]}});
  // A copy for the completion to compare with: if the window has moved from index 2 to 3 when the
  // answer for 2 arrives, 2 differs from 3 and the answer is dropped.
  const int shown = index_;
  Jobs().StartQuiet<Reply>(
      CurrentSession().token,
      [url](ui::JobContext& job) {
        ServiceClient client(job.StopFlag());
        return GetReply(client, url, job.Token());
      },
      [this, shown](Reply reply) {
        if (shown == index_) Fill(reply);  // a step while loading asks again
      });
}

void ViewFP::Fill(const Reply& reply) {
  if (!reply.ok()) return;  // no message: the window stays cleared
  // A good reply without a result object leaves the window cleared as well.
  if (const rapidjson::Value* r = reply.answer.ResultObject()) Show(ReadInvoiceDetail(*r));
}

void ViewFP::Show(const InvoiceDetail& d) {
  auto showText = [this](const char* name, const QString& text) {
    if (auto* label = FindControl<QLabel>(QLatin1String(name))) {
      label->setText(text);
      label->show();
    }
  };
  if (d.title) {
    if (auto* title = FindControl<QLabel>("lb_title")) title->setText(ui::FromUtf8(*d.title));
  }
  for (const auto& [name, text] : DetailHeads(d.table)) {
    if (auto* label = FindControl<QLabel>(QLatin1String(name))) label->setText(QString::fromUtf8(text));
  }
  if (d.mark) showText("lbsfhc", ui::FromUtf8(*d.mark));
  // 1 gives the green "查验无误" and 2 the red "查验异常"; any other value keeps the "未查验" that Clear put
  // there.
  if (d.sfcy == 1 || d.sfcy == 2) {
    showText("lbcyjg", QString::fromUtf8(d.sfcy == 1 ? "查验无误" : "查验异常"));
    if (QWidget* result = FindControl("lbcyjg")) SetSkinProperty(result, "style", d.sfcy == 1 ? "green_lb" : "red_lb");
  }
  if (d.cytime) showText("lbcydate", QString::fromUtf8("查验时间：") + ui::FromUtf8(*d.cytime));
  if (d.message) showText("lbdbjg", ui::FromUtf8(*d.message));
  for (const auto& [key, text] : d.fields) fields_->SetValue(QString::fromLatin1(key), ui::FromUtf8(text));
  for (const char* key : d.largeFont) {
    if (QWidget* label = FindControl(QStringLiteral("lb_") + QLatin1String(key)))
      SetSkinProperty(label, "skinfont", "1");
  }
  if (d.link) {
    if (QWidget* caption = FindControl("lb_url")) caption->show();
    // The text goes into both the href attribute and the body of the rich text, so it is escaped:
    // a quote or an angle bracket in the record would otherwise change the markup. A click comes
    // back through OpenLink, which tests the address.
    const QString shown = ui::FromUtf8(*d.link).toHtmlEscaped();  // a link showing its own address
    showText("text_url", shown.isEmpty() ? QString()
                                         : QStringLiteral("<a href=\"") + shown + QStringLiteral("\">") + shown +
                                               QStringLiteral("</a>"));
  }
  for (const DetailCell& cell : d.cells) {
    QLabel* label = fields_->AddCell(FindControl(QLatin1String(cell.column)), QString::fromLatin1(cell.key), cell.row,
                                     ui::FromUtf8(cell.text), cell.copy);
    if (label && cell.wide) {
      // One line in the smaller font, from its start and cut at the column's width rather than widening
      // it; the cell is one line high, so the whole name is its tool tip.
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      label->setToolTip(ui::FromUtf8(cell.text));
      SetSkinProperty(label, "skinfont", "1");
    }
  }
}

}  // namespace quillet

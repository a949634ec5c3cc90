#include "app/view_fp.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <cstdio>

#include "app/request_job.h"
#include "common/codecs.h"
#include "service/answer.h"
#include "service/service_addresses.h"
#include "service/service_client.h"
#include "service/session.h"
#include "ui/notification.h"

namespace quillet {
namespace {

// The labels LoadRecord empties (the invoice title excluded).
constexpr const char* kFieldKeys[] = {"jqbh", "fpdm", "fphm",   "kprq",   "jym", "gfmc", "gfsh",   "gfdzdh", "gfyhzh",
                                      "xfmc", "xfsh", "xfdzdh", "xfyhzh", "mm",  "bz",   "jshjxx", "jshjdx"};
// Name, address and bank fields get the larger font when they are long (GBK bytes, as the layout counts).
constexpr const char* kLongTextKeys[] = {"gfmc", "gfdzdh", "gfyhzh", "xfmc", "xfdzdh", "xfyhzh"};
constexpr size_t kLongFieldBytes = 32;
constexpr size_t kLongGoodsNameBytes = 15;
constexpr int kCellHeight = 26;
constexpr char kCopyPrefix[] = "bt_copy_";

ui::WindowOptions FpOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("fpview.ui");
  options.class_name = QStringLiteral("viewfp");
  // A system close ends this window alone, not the program.
  options.system_close = ui::SystemClose::kCloseWindow;
  return options;
}

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.c_str()); }

// Amounts in two decimals from the double the service sent: a total beyond a few million yuan would
// lose its cents in single precision.
std::string Amount2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::optional<std::string> NumberText(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* v = Member(object, key);
  if (!v || !v->IsNumber()) return std::nullopt;
  return Amount2(v->GetDouble());
}

std::string KindName(const std::string& useType) {
  if (useType == "01") return "专用发票";
  if (useType == "10") return "普通电子发票";
  if (useType == "08") return "专用电子发票";
  if (useType == "04") return "普通发票";
  if (useType == "14") return "通行费发票";
  if (useType == "11") return "卷式发票";
  return "通用电子发票";
}

void SetStyle(QWidget* w, const char* style) {
  w->setProperty("style", QString::fromLatin1(style));
  w->style()->unpolish(w);
  w->style()->polish(w);
}

void SetFont(QWidget* w, const char* font) {
  w->setProperty("skinfont", QString::fromLatin1(font));
  w->style()->unpolish(w);
  w->style()->polish(w);
}

struct LineColumns {
  const char* array;
  const char* keys[8];  // to vb_xmmc, vb_ggxh, vb_dw, vb_sl, vb_dj, vb_je, vb_slv, vb_se
  int textColumns;      // the first ones are strings, the rest numbers
};

constexpr LineColumns kGoods = {"listTaxBilltaxDetails", {"wwmc", "ggxh", "dw", "count", "dj", "je", "sl", "se"}, 3};
constexpr LineColumns kPassages = {
    "listTaxBilltaxTxfDetails", {"xmmc", "cph", "lx", "rqq", "rqz", "je", "sl", "se"}, 5};
constexpr const char* kColumns[] = {"vb_xmmc", "vb_ggxh", "vb_dw", "vb_sl", "vb_dj", "vb_je", "vb_slv", "vb_se"};

}  // namespace

ViewFP::ViewFP(std::vector<std::string> ids, int index, ServiceAddresses addresses, QWidget* owner)
    : ui::Window(FpOptions(), owner), ids_(std::move(ids)), addresses_(std::move(addresses)), index_(index) {}

void ViewFP::OnCreate() {
  number_ = FindControl<QLineEdit>("e_number");
  if (auto* total = FindControl<QLabel>("lb_zongyeshu")) total->setText(QString::number(ids_.size()));
  if (number_) number_->setText(QString::number(index_ + 1));
  LoadRecord();
}

void ViewFP::Notify(const ui::Notification& n) {
  const QString name = n.SenderName();
  if (n.type == QLatin1String(ui::kNotifyLink)) {
    if (name == QLatin1String("text_url")) OpenLink(n.text);
    return;
  }
  if (n.type != QLatin1String(ui::kNotifyClick)) return;
  if (name == QLatin1String("closebtn")) {
    Close();
  } else if (HandleCaptionButtons(n)) {
  } else if (name == QLatin1String("bt_zuiqianye")) {
    if (!ids_.empty()) Step(0);
  } else if (name == QLatin1String("bt_shangyiye")) {
    if (index_ >= 1) Step(index_ - 1);
  } else if (name == QLatin1String("bt_xiayiye")) {
    if (index_ + 1 < int(ids_.size())) Step(index_ + 1);
  } else if (name == QLatin1String("bt_zuihouye")) {
    if (ids_.size() >= 2) Step(int(ids_.size()) - 1);
  } else if (name.startsWith(QLatin1String(kCopyPrefix))) {
    Copy(name);
  }
}

void ViewFP::OnMail(int code, std::unique_ptr<ui::Payload> payload) { FinishRequest(code, payload); }

bool ViewFP::SetValue(const char* key, const QString& value) {
  auto* label = FindControl<QLabel>(QStringLiteral("lb_") + QLatin1String(key));
  if (!label) return false;
  label->setText(value);
  return true;
}

// Every copy button copies the label of its name with "bt_copy_" turned into "lb_", as it is shown.
void ViewFP::Copy(const QString& buttonName) {
  QString labelName = buttonName;
  labelName.replace(QLatin1String(kCopyPrefix), QLatin1String("lb_"));
  auto* label = FindControl<QLabel>(labelName);
  if (!label) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(label->text());
}

QLabel* ViewFP::AddCell(QWidget* column, const QString& key, int row, const QString& value) {
  if (!column) return nullptr;
  if (!column->layout()) {
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  const QString suffix = key + QString::number(row);
  auto* cell = new QWidget(column);
  cell->setFixedHeight(kCellHeight);
  auto* layout = new QHBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(value, cell);
  label->setObjectName(QStringLiteral("lb_") + suffix);
  label->setAlignment(Qt::AlignCenter);
  label->setProperty("skinfont", QStringLiteral("0"));
  layout->addWidget(label, 1);
  auto* copy = new QPushButton(cell);
  copy->setObjectName(QLatin1String(kCopyPrefix) + suffix);
  copy->setToolTip(QString::fromUtf8("复制"));
  copy->setIcon(QIcon(QStringLiteral(":/skin/bt/copy.png")));
  copy->setFixedSize(16, 16);
  copy->setCursor(Qt::PointingHandCursor);
  copy->setFocusPolicy(Qt::NoFocus);
  copy->setProperty("style", QStringLiteral("copy"));
  layout->addWidget(copy);
  column->layout()->addWidget(cell);
  BindControls(cell);
  cells_.push_back(cell);
  return label;
}

void ViewFP::Step(int index) {
  index_ = index;
  if (number_) number_->setText(QString::number(index_ + 1));
  LoadRecord();
}

void ViewFP::OpenLink(const QString& link) {
  // Only web addresses are opened: a record's link comes from outside.
  const QUrl url(link, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
    QDesktopServices::openUrl(url);
}

void ViewFP::Clear() {
  for (QWidget* cell : cells_) delete cell;
  cells_.clear();
  for (const char* key : kFieldKeys) {
    SetValue(key, QString());
    if (auto* label = FindControl<QLabel>(QStringLiteral("lb_") + QLatin1String(key))) SetFont(label, "0");
  }
  const std::pair<const char*, const char*> heads[] = {{"lb_headxmmc", "项目名称"},
                                                       {"lb_headggxh", "规格型号"},
                                                       {"lb_headdw", "单位"},
                                                       {"lb_headsl", "数量"},
                                                       {"lb_headdj", "单价"}};
  for (const auto& [name, text] : heads) {
    if (auto* label = FindControl<QLabel>(QLatin1String(name))) label->setText(QString::fromUtf8(text));
  }
  for (const char* name : {"lbdbjg", "lbsfhc", "lbcydate"}) {
    if (QWidget* w = FindControl(QLatin1String(name))) w->hide();
  }
  if (auto* result = FindControl<QLabel>("lbcyjg")) {
    result->setText(QString::fromUtf8("未查验"));
    SetStyle(result, "red_lb");
  }
  if (auto* title = FindControl<QLabel>("lb_title")) title->clear();
  for (const char* name : {"lb_url", "text_url"}) {
    if (QWidget* w = FindControl(QLatin1String(name))) w->hide();
  }
}

void ViewFP::LoadRecord() {
  Clear();
  if (index_ < 0 || index_ >= int(ids_.size()) || ids_[size_t(index_)].empty()) return;
  const std::string url = WithQuery(addresses_.fpInfo, {{"uuid", ids_[size_t(index_)]}});
  loading_ = index_;
  const int shown = index_;
  RunRequest<Answered>(
      this,
      [url, token = CurrentSession().token] {
        Answered answered;
        answered.arrived = ServiceClient().GetWithToken(url, token, &answered.body) == Transfer::kOk;
        return answered;
      },
      [this, shown](Answered answered) {
        if (shown == loading_ && shown == index_) Fill(answered);  // a step while loading asks again
      });
}

void ViewFP::Fill(const Answered& reply) {
  if (!reply.arrived) return;  // no message: the window stays cleared
  const Answer answer = Answer::FromUtf8(reply.body);
  if (!answer.Succeeded()) return;
  const rapidjson::Value* r = answer.ResultObject();
  if (!r) return;
  auto text = [&](const char* key) { return StringMember(*r, key); };

  const auto dq = text("dq");
  const auto useType = text("fpUseType");
  if (dq && useType) {
    if (auto* title = FindControl<QLabel>("lb_title")) title->setText(Q(*dq + KindName(*useType)));
    if (*useType == "14") {
      const std::pair<const char*, const char*> heads[] = {{"lb_headxmmc", "项目名称"},
                                                           {"lb_headggxh", "车牌号"},
                                                           {"lb_headdw", "类型"},
                                                           {"lb_headsl", "通行日期起"},
                                                           {"lb_headdj", "通行日期至"}};
      for (const auto& [name, t] : heads) {
        if (auto* label = FindControl<QLabel>(QLatin1String(name))) label->setText(QString::fromUtf8(t));
      }
    }
  }
  if (auto* mark = FindControl<QLabel>("lbsfhc")) {
    mark->clear();
    if (Int64Member(*r, "sfzf") == 1) {
      mark->setText(QString::fromUtf8("已作废"));
      mark->show();
    }
    if (Int64Member(*r, "sfhc") == 1) {
      mark->setText(QString::fromUtf8("已红冲"));
      mark->show();
    }
  }
  if (auto* result = FindControl<QLabel>("lbcyjg")) {
    auto sfcy = Int64Member(*r, "sfcy");
    if (sfcy == 1 || sfcy == 2) {
      result->setText(QString::fromUtf8(sfcy == 1 ? "查验无误" : "查验异常"));
      SetStyle(result, sfcy == 1 ? "green_lb" : "red_lb");
      result->show();
    }
  }
  if (auto cytime = text("cytime")) {
    if (auto* label = FindControl<QLabel>("lbcydate")) {
      label->setText(QString::fromUtf8("查验时间：") + Q(*cytime));
      label->show();
    }
  }
  if (auto message = text("sfcymessage")) {
    if (auto* label = FindControl<QLabel>("lbdbjg")) {
      label->setText(Q(*message));
      label->show();
    }
  }

  for (const char* key : {"jqbh", "fpdm", "kprq", "jym", "gfmc", "gfsh", "gfdzdh", "gfyhzh", "jshjdx", "xfmc", "xfsh",
                          "xfdzdh", "xfyhzh"}) {
    if (auto value = text(key)) SetValue(key, Q(*value));
  }
  if (auto remarks = text("remarks")) SetValue("bz", Q(*remarks));
  // A fully digital invoice's 20-digit number does not fit a 64-bit integer: it comes as text.
  if (auto number = Int64Member(*r, "fphm")) {
    SetValue("fphm", QString::number(*number));
  } else if (auto numberText = text("fphm")) {
    SetValue("fphm", Q(*numberText));
  }
  if (auto total = NumberText(*r, "jshjxx")) SetValue("jshjxx", Q(*total));
  for (const char* key : kLongTextKeys) {
    auto value = text(key);
    auto* label = FindControl<QLabel>(QStringLiteral("lb_") + QLatin1String(key));
    if (value && label && GbkLength(*value) > kLongFieldBytes) SetFont(label, "1");
  }

  const rapidjson::Value* file = Member(*r, "cyFile");
  if (file && file->IsString()) {
    for (const char* name : {"lb_url", "text_url"}) {
      if (QWidget* w = FindControl(QLatin1String(name))) w->show();
    }
    const QString address = Q(file->GetString());
    if (auto* link = FindControl<QLabel>("text_url"); link && !address.isEmpty()) {
      const QString shown = address.toHtmlEscaped();
      link->setText(QStringLiteral("<a href=\"") + shown + QStringLiteral("\">") + shown + QStringLiteral("</a>"));
    }
  }

  if (auto mm = text("mm")) {
    std::string cipher = *mm;
    for (bool changed = true; changed;) {
      changed = false;
      for (const auto& [entity, plain] : {std::pair<const char*, const char*>{"gt;", ">"}, {"lt;", "<"}}) {
        for (size_t at; (at = cipher.find(entity)) != std::string::npos; changed = true) cipher.replace(at, 3, plain);
      }
    }
    SetValue("mm", Q(cipher));
  }

  for (const LineColumns* columns : {&kGoods, &kPassages}) {
    const rapidjson::Value* lines = Member(*r, columns->array);
    if (!lines || !lines->IsArray()) continue;
    int row = 0;
    for (const auto& line : lines->GetArray()) {
      if (!line.IsObject()) continue;
      for (int c = 0; c < 8; ++c) {
        const char* key = columns->keys[c];
        std::optional<std::string> value = c < columns->textColumns ? StringMember(line, key) : NumberText(line, key);
        if (!value) continue;
        QLabel* cell = AddCell(FindControl(QLatin1String(kColumns[c])), QString::fromLatin1(key), row, Q(*value));
        if (!cell || c != 0) continue;
        // Long goods names wrap in the larger font; a passage's item keeps the cell's look.
        if (columns == &kGoods && GbkLength(*value) > kLongGoodsNameBytes) {
          cell->setWordWrap(true);
          SetFont(cell, "1");
        }
      }
      ++row;
    }
  }
}

}  // namespace quillet

/*
 * Turns a signature check's result into one status line and a detail panel. SignatureLineOf picks
 * text and tone from the verdict, with help from the first signature or the first failure, and
 * both the label and the panel's summary use it. Show keeps the result in result_; a left click
 * builds a SignaturePanel from it, and Clear drops it, after which a click opens nothing. The
 * panel turns the result into tree rows in its constructor and keeps no reference to it, so a
 * later Show or Clear leaves an open panel as it was.
 */
#include "ui/signature_status.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/utf8_text.h"

namespace quillet::ui {
namespace {

// "2024-03-01T12:00:00Z" → "2024-03-01"; other forms as they are.
QString DayOf(const std::string& time) {
  const QString t = ui::FromUtf8(time);
  // Only the length and the fifth character are tested: "2024-03-01" passes whole, while
  // "20240301120000Z" has a 0 there and is returned uncut.
  return t.size() >= 10 && t[4] == QLatin1Char('-') ? t.left(10) : t;
}

// Organisation first, then common name, then the seal's name; empty when the report has none of
// them, and the status line then leaves that part out.
QString SignerName(const SignatureReport& r) {
  if (!r.signer.organization.empty()) return ui::FromUtf8(r.signer.organization);
  if (!r.signer.commonName.empty()) return ui::FromUtf8(r.signer.commonName);
  return ui::FromUtf8(r.sealName);
}

QString CheckName(const std::string& name) {
  static const std::pair<const char*, const char*> names[] = {
      {"reference", "文件摘要"},          {"dataHash", "签名数据摘要"},
      {"digest", "签名数据摘要"},         {"signature", "签名值"},
      {"sealSignature", "印章签名"},      {"byteRange", "签名范围"},
      {"coversFile", "签名覆盖整个文件"},
  };
  for (const auto& [key, text] : names)
    if (name == key) return QString::fromUtf8(text);
  return ui::FromUtf8(name);
}

QString VerdictWord(SignatureVerdict v) {
  // No default, so a compiler that warns about switches can point out a new enumerator; until it
  // gets a case, such a value reads as unreadable.
  switch (v) {
    case SignatureVerdict::kIntact:
      return QStringLiteral("有效");
    case SignatureVerdict::kChanged:
      return QStringLiteral("已修改");
    case SignatureVerdict::kUnsigned:
      return QStringLiteral("无签名");
    case SignatureVerdict::kUnreadable:
      break;
  }
  return QStringLiteral("无法解析");
}

// What failed, short: the first changed part by name, else the first failed check's words.
QString FirstFailure(const SignaturesResult& result) {
  for (const SignatureReport& r : result.signatures) {
    for (const SignatureCheckItem& c : r.checks) {
      // A failed check with neither a named part nor a detail is passed over, so a later one may
      // supply the words.
      if (c.passed) continue;
      if (c.name == "reference" && !c.target.empty()) return ui::FromUtf8(c.target) + QStringLiteral(" 与签名不符");
      if (!c.detail.empty()) return ui::FromUtf8(c.detail);
    }
  }
  if (!result.unsignedParts.empty())
    return QStringLiteral("含未签名的内容：") + ui::FromUtf8(result.unsignedParts.front());
  return ui::FromUtf8(result.reason);
}

const char* ToneColour(const char* tone) {
  const QLatin1String t(tone);
  if (t == QLatin1String("green")) return "#1a7f37";
  if (t == QLatin1String("red")) return "#c62828";
  if (t == QLatin1String("orange")) return "#d9480f";
  return "#808080";
}

// A row of the panel; long values are cut by the column, so each row tells itself whole in its tooltip.
void Add(QTreeWidgetItem* parent, const QString& key, const QString& value) {
  // The panel can thus hand over plain fields without testing them: an absent one makes no row.
  if (value.isEmpty()) return;
  auto* item = new QTreeWidgetItem(parent, {key, value});
  item->setToolTip(1, value);
}

}  // namespace

SignatureLine SignatureLineOf(const SignaturesResult& result) {
  const QString dot = QStringLiteral(" · ");
  switch (result.verdict) {
    case SignatureVerdict::kIntact: {
      QString text = QStringLiteral("签名有效");
      // The line speaks for the first signature; the others are in the panel. An organisation X
      // signing at 2024-03-01T12:00:00Z gives "签名有效 · X · 2024-03-01".
      if (!result.signatures.empty()) {
        const SignatureReport& first = result.signatures.front();
        if (const QString who = SignerName(first); !who.isEmpty()) text += dot + who;
        if (!first.signingTime.empty()) text += dot + DayOf(first.signingTime);
      }
      return {text, "green"};
    }
    case SignatureVerdict::kChanged:
      return {QStringLiteral("文件已被修改") + dot + FirstFailure(result), "red"};
    case SignatureVerdict::kUnsigned:
      return {QString::fromUtf8(kReasonUnsigned), "grey"};
    case SignatureVerdict::kUnreadable:
      break;
  }
  return {QString::fromUtf8(kReasonUnreadable), "orange"};
}

// Trust is told apart from the verdict: SignatureLineOf does not read it, and the panel gives it a
// row of its own.
QString TrustLineOf(const SignatureReport& report) {
  switch (report.trust) {
    case TrustState::kChains:
      return QStringLiteral("证书链可信");
    case TrustState::kNoRoots:
      return QString::fromUtf8(kReasonNoRoots);
    case TrustState::kDoesNotChain:
      return report.trustReason.empty() ? QStringLiteral("证书不受信任")
                                        : QStringLiteral("证书不受信任：") + ui::FromUtf8(report.trustReason);
    case TrustState::kNotChecked:
      break;
  }
  return QStringLiteral("未检查（签名者证书无法读取）");
}

SignatureStatus::SignatureStatus(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("lb_signature"));
  setCursor(Qt::PointingHandCursor);
  setTextFormat(Qt::PlainText);
  setContentsMargins(kPadding, 0, kPadding, 0);
  Clear();
}

void SignatureStatus::Clear() {
  result_.reset();
  setText(QString());
  setToolTip(QString());
  hide();
}

void SignatureStatus::Show(SignaturesResult result) {
  // Must be made before result is moved into result_.
  const SignatureLine line = SignatureLineOf(result);
  result_ = std::move(result);
  // Counted in QChars: a line of 50 keeps 35 and gains the ellipsis, 36 in all, while one of
  // exactly 36 stays whole.
  const QString shown =
      line.text.size() > kMaxShownChars ? line.text.left(kMaxShownChars - 1) + QChar(0x2026) : line.text;
  setText(shown);
  setToolTip(line.text + QStringLiteral("\n点击查看签名详情"));
  setStyleSheet(
      QStringLiteral("QLabel { color: %1; padding: 0 %2px; }").arg(QLatin1String(ToneColour(line.tone))).arg(kPadding));
  setProperty("tone", QLatin1String(line.tone));
  show();
}

QDialog* SignatureStatus::OpenPanel() {
  if (!result_) return nullptr;
  auto* panel = new SignaturePanel(*result_, window());
  // The panel deletes itself when closed, so a caller must not use the returned pointer after
  // that. The open call returns at once.
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->open();
  return panel;
}

QSize SignatureStatus::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void SignatureStatus::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect room = contentsRect();
  painter.setPen(colour_);
  // A second cut, by pixels: Show limits the characters, this fits them to the present width, so a
  // resize needs no new text.
  painter.drawText(room, int(Qt::AlignVCenter | Qt::AlignLeft),
                   fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
}

void SignatureStatus::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release inside the label, so a press dragged off it before release opens nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) OpenPanel();
  QLabel::mouseReleaseEvent(event);
}

SignaturePanel::SignaturePanel(const SignaturesResult& result, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("signature_panel"));
  setWindowTitle(QStringLiteral("数字签名"));
  resize(760, 520);
  auto* layout = new QVBoxLayout(this);
  const SignatureLine line = SignatureLineOf(result);
  auto* summary = new QLabel(line.text + QStringLiteral("\n") + ui::FromUtf8(result.reason), this);
  summary->setObjectName(QStringLiteral("signature_summary"));
  summary->setWordWrap(true);
  summary->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(QLatin1String(ToneColour(line.tone))));
  layout->addWidget(summary);

  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("signature_tree"));
  tree_->setColumnCount(2);
  tree_->setHeaderLabels({QStringLiteral("项目"), QStringLiteral("内容")});
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  int n = 0;
  for (const SignatureReport& r : result.signatures) {
    auto* top = new QTreeWidgetItem(tree_, {QStringLiteral("签名 %1").arg(++n),
                                            ui::FromUtf8(r.form) + QStringLiteral("：") + VerdictWord(r.result)});
    Add(top, QStringLiteral("签名者"), ui::FromUtf8(r.signer.subject));
    Add(top, QStringLiteral("颁发者"), ui::FromUtf8(r.signer.issuer));
    // The joined value always holds the word between the dates, so Add would not skip it as empty;
    // hasSigner decides instead.
    if (r.hasSigner)
      Add(top, QStringLiteral("证书有效期"),
          ui::FromUtf8(r.signer.notBefore) + QStringLiteral(" 至 ") + ui::FromUtf8(r.signer.notAfter));
    Add(top, QStringLiteral("签名时证书"), ui::FromUtf8(r.certificateAtSigning));
    Add(top, QStringLiteral("签名时间"), ui::FromUtf8(r.signingTime));
    Add(top, QStringLiteral("印章名称"), ui::FromUtf8(r.sealName));
    Add(top, QStringLiteral("印章制作者"), ui::FromUtf8(r.sealMaker));
    Add(top, QStringLiteral("摘要算法"), ui::FromUtf8(r.digestMethod));
    Add(top, QStringLiteral("签名算法"), ui::FromUtf8(r.signatureMethod));
    // Made directly, not through Add, because the check rows need it as their parent.
    auto* checks = new QTreeWidgetItem(top, {QStringLiteral("检查"), QStringLiteral("%1 项").arg(r.checks.size())});
    for (const SignatureCheckItem& c : r.checks) {
      const QString what =
          CheckName(c.name) + (c.target.empty() ? QString() : QStringLiteral(" ") + ui::FromUtf8(c.target));
      // Neither outcome is an empty text, so Add gives each check a row even without a detail.
      Add(checks, what, c.passed ? QStringLiteral("通过") : QStringLiteral("未通过：") + ui::FromUtf8(c.detail));
    }
    Add(top, QStringLiteral("信任"), TrustLineOf(r));
    Add(top, QStringLiteral("结论"), ui::FromUtf8(r.reason));
    top->setExpanded(true);
    checks->setExpanded(true);
  }
  if (!result.unsignedParts.empty()) {
    auto* parts =
        new QTreeWidgetItem(tree_, {QStringLiteral("未签名的内容"), QString::number(result.unsignedParts.size())});
    for (const std::string& part : result.unsignedParts) new QTreeWidgetItem(parts, {ui::FromUtf8(part)});
  }
  layout->addWidget(tree_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
  // The Close button has the reject role, so rejected is the signal it sends; reject closes the
  // dialog, which the attribute set in OpenPanel then deletes.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

}  // namespace quillet::ui

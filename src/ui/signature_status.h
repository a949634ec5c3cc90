#pragma once
// What the offline check of a document's digital signatures found, shown in a window's page bar: one
// short coloured line ("签名有效 · signer · date", "文件已被修改", "无数字签名", "签名数据无法解析") that
// opens a panel with every signature and each of its checks when clicked. UI thread only.
#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <optional>

#include "signature/signature_report.h"

class QTreeWidget;

namespace quillet::ui {

// The status line of a result, and its colour's name ("green", "red", "grey", "orange").
struct SignatureLine {
  QString text;
  const char* tone = "grey";
};
SignatureLine SignatureLineOf(const SignaturesResult& result);
// The trust line of one signature: "证书链可信", "未配置受信任的根证书", "证书不受信任"...
QString TrustLineOf(const SignatureReport& report);

class SignatureStatus : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kMaxShownChars = 36;  // longer lines are cut; the tooltip has them whole
  static constexpr int kPadding = 8;

  explicit SignatureStatus(QWidget* parent);

  // No document, or its check is not done yet: nothing shown.
  void Clear();
  void Show(SignaturesResult result);
  const std::optional<SignaturesResult>& Result() const { return result_; }
  // The panel for the result shown (window-modal, not waited for); null when nothing is shown.
  QDialog* OpenPanel();

  // The line gives way to the page bar's controls when the window is narrow: it may shrink to nothing
  // and then shows as much as fits, cut with an ellipsis.
  QSize minimumSizeHint() const override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<SignaturesResult> result_;
  QColor colour_;
};

// Every signature of a result with what was checked: signer, issuer, validity, signing time, seal,
// methods, each check's outcome, the trust line and the reason. Its tree is named "signature_tree".
class SignaturePanel : public QDialog {
  Q_OBJECT

 public:
  SignaturePanel(const SignaturesResult& result, QWidget* parent);
  QTreeWidget* Tree() const { return tree_; }

 private:
  QTreeWidget* tree_;
};

}  // namespace quillet::ui

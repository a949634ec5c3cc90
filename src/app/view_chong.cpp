#include "app/view_chong.h"

#include <QLabel>
#include <map>

#include "app/modal_window.h"
#include "app/request_job.h"
#include "app/view_erm.h"
#include "service/recharge.h"
#include "service/session.h"

namespace quillet {
namespace {
ui::WindowOptions ChongOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("userchongzhi.ui");
  options.class_name = QStringLiteral("viewuser");
  return options;
}

// Answer member → label of the package table.
std::string LabelFor(const std::string& member) {
  for (int amount : kPackageAmounts) {
    const std::string a = std::to_string(amount);
    if (member == "amont" + a) return "czje" + a;
    if (member == "numbercy" + a) return "lbcz" + a + "number";
    if (member == "number" + a) return "lbtq" + a + "number";
  }
  return {};
}
}  // namespace

ViewChong::ViewChong(ServiceAddresses addresses, QWidget* owner)
    : ui::Window(ChongOptions(), owner), addresses_(std::move(addresses)) {}

void ViewChong::OnCreate() {
  const ServiceAddresses addresses = addresses_;
  const std::string token = CurrentSession().token;
  using Texts = std::map<std::string, std::string>;
  RunRequest<Texts>(
      this, [addresses, token] { return QueryPackages(addresses, token, ServiceClient()); },
      [this](Texts texts) {
        // Members that did not arrive leave the skin's text.
        for (const auto& [member, text] : texts) {
          if (auto* label = FindControl<QLabel>(QString::fromStdString(LabelFor(member))))
            label->setText(QString::fromUtf8(text.c_str()));
        }
        loaded_ = true;
      });
}

void ViewChong::Notify(const ui::Notification& n) {
  if (n.type != ui::kNotifyClick) return;
  const QString name = n.SenderName();
  if (name == QLatin1String("closebtn")) {
    Close(0);
    return;
  }
  for (int amount : kPackageAmounts) {
    if (name == QStringLiteral("cz_%1").arg(amount)) {
      RunModal(new ViewERM(addresses_, amount, this), QStringLiteral("扫描二维码"), ViewERM::kWidth, ViewERM::kHeight);
    }
  }
}

void ViewChong::OnMail(int code, std::unique_ptr<ui::Payload> payload) { FinishRequest(code, payload); }

}  // namespace quillet

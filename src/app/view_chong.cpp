/*
 * Fills the recharge window from one service request and gives each package amount a button that
 * opens its payment window. OnCreate wires the controls, then starts a job: its work part fetches
 * the reply, and its completion writes every text from ReadPackages into the label LabelFor names.
 * Loaded() turns true once that completion has run, even if no label was changed.
 */
#include "app/view_chong.h"

#include <QLabel>

#include "app/modal_window.h"
#include "app/view_erm.h"
#include "service/recharge.h"
#include "service/reply.h"
#include "service/session.h"
#include "ui/busy_overlay.h"

namespace quillet {
namespace {
ui::WindowOptions ChongOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("userchongzhi.ui");
  options.class_name = QStringLiteral("viewuser");
  return options;
}

// Answer member → label of the package table.
QString LabelFor(const std::string& member) {
  // Whole names are compared, so for an amount N "number" + N gives "lbtq" + N + "number", and a
  // member of no listed amount falls through to the empty name.
  for (int amount : kPackageAmounts) {
    const std::string a = std::to_string(amount);
    if (member == "amont" + a) return QString::fromStdString("czje" + a);
    if (member == "numbercy" + a) return QString::fromStdString("lbcz" + a + "number");
    if (member == "number" + a) return QString::fromStdString("lbtq" + a + "number");
  }
  return {};
}
}  // namespace

ViewChong::ViewChong(ServiceAddresses addresses, QWidget* owner)
    : ui::Window(ChongOptions(), owner), addresses_(std::move(addresses)) {}

void ViewChong::OnCreate() {
  Jobs().SetOverlay(new ui::BusyOverlay(this));
  OnClick("closebtn", [this] { Close(0); });
  for (int amount : kPackageAmounts) {
    // The amount is captured by value, so each button keeps its own after the loop.
    OnClick(QStringLiteral("cz_%1").arg(amount), [this, amount] {
      RunModal(new ViewERM(addresses_, amount, this), QString::fromUtf8(ViewERM::kTitle), ViewERM::kWidth,
               ViewERM::kHeight);
    });
  }
  Jobs().Start<Reply>(
      CurrentSession().token,
      [url = addresses_.czSfbz](ui::JobContext& job) {
        return GetReply(ServiceClient(job.StopFlag()), url, job.Token());
      },
      [this](Reply reply) {
        // Members that did not arrive leave the skin's text.
        for (const auto& [member, text] : ReadPackages(reply)) {
          if (auto* label = FindControl<QLabel>(LabelFor(member))) label->setText(QString::fromUtf8(text.c_str()));
        }
        loaded_ = true;
      });
}

}  // namespace quillet

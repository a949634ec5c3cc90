#include "ui_test_env.h"

#include "ui/skin.h"

namespace quillet::test {

bool UseBuildSkin() { return ui::RegisterSkinFile(QStringLiteral(QUILLET_TEST_SKIN)); }

ui::WindowOptions MainSkin(ui::SystemClose rule) {
  ui::WindowOptions o;
  o.skin_file = "skin.ui";
  o.class_name = "test";
  o.system_close = rule;
  return o;
}

void RecordingWindow::OnMail(int code, std::unique_ptr<ui::Payload> payload) {
  auto* text = dynamic_cast<ui::PayloadOf<std::string>*>(payload.get());
  mail.emplace_back(code, text ? text->value : std::string());
}

}  // namespace quillet::test

/*
 * Registers the skins and builds the options for windows over them, and records the mail such a
 * window receives. A skin has to be registered before a window over it is created.
 */
#include "ui_test_env.h"

#include <QResource>

#include "ui/skin.h"

namespace quillet::test {

bool UseBuildSkin() { return ui::RegisterSkinFile(QStringLiteral(QUILLET_TEST_SKIN)); }

bool UseTestSkin() {
  // The static is initialised on the first call only, so later calls repeat that first result,
  // even a failure.
  static const bool registered = QResource::registerResource(QStringLiteral(QUILLET_FRAMEWORK_TEST_SKIN));
  return registered;
}

ui::WindowOptions TestSkin(ui::SystemClose rule) {
  ui::WindowOptions o;
  o.skin_file = "test/frame.ui";
  o.class_name = "frametest";
  o.system_close = rule;
  o.log_notifications = false;
  return o;
}

ui::WindowOptions MainSkin(ui::SystemClose rule) {
  ui::WindowOptions o;
  o.skin_file = "skin.ui";
  o.class_name = "test";
  o.system_close = rule;
  return o;
}

void RecordingWindow::OnMail(int code, std::unique_ptr<ui::Payload> payload) {
  // A null payload or one of another type gives null here and is recorded as empty text, keeping
  // the code.
  auto* text = dynamic_cast<ui::PayloadOf<std::string>*>(payload.get());
  mail.emplace_back(code, text ? text->value : std::string());
}

}  // namespace quillet::test

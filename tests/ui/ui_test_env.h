#pragma once
// A window over the main skin that records what the framework hands it.
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "ui/window.h"

namespace quillet::test {

// Registers the build folder's skin archive once; false when it is missing.
bool UseBuildSkin();

// Registers the framework tests' own small skin (":/skin/test/frame.ui"); false when it is missing.
bool UseTestSkin();
// Options of a window over that skin (500 × 400 at its creation in the tests).
ui::WindowOptions TestSkin(ui::SystemClose rule = ui::SystemClose::kCloseWindow);

// Options of a window over the main skin.
ui::WindowOptions MainSkin(ui::SystemClose rule = ui::SystemClose::kCloseWindow);

struct Received {
  QString type;
  QString sender;
  int index;
  QString text;
};

class RecordingWindow : public ui::Window {
 public:
  explicit RecordingWindow(ui::WindowOptions options = MainSkin(), QWidget* owner = nullptr)
      : ui::Window(std::move(options), owner) {}

  std::vector<Received> received;
  std::vector<std::pair<int, std::string>> mail;  // code, payload text
  int stop_job_calls = 0;
  bool on_create_ran = false;

 protected:
  void OnCreate() override { on_create_ran = true; }
  void Notify(const ui::Notification& n) override {
    received.push_back({n.type, n.SenderName(), n.index, n.text});
    HandleCaptionButtons(n);
  }
  void OnMail(int code, std::unique_ptr<ui::Payload> payload) override;
  void StopJob() override { ++stop_job_calls; }
};

}  // namespace quillet::test

#pragma once
// The overlay laid over a window while a request or a job runs: "message_zong" covers the client area,
// "message_ver" is the 320 × 60 box centred in it with "message_progress" and "message_text" inside.
// A long job that can be stopped adds "停止" ("message_stop") under the box; while it can, the overlay
// leaves the window's caption free so that its ✕ can be pressed, and Escape stops as the button does.
#include <QObject>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace quillet::ui {

class Window;

class BusyOverlay : public QObject {
  Q_OBJECT

 public:
  // Binds the four controls of `window` by name; a missing control is left out. Starts hidden.
  // The window owns the overlay (create it with new).
  explicit BusyOverlay(Window* window);

  void Show();  // no-op while shown
  void Hide();  // no-op while hidden
  bool IsShown() const { return shown_; }
  // Covers the parent and centres the box; only while shown. Also follows the parent's resizes.
  void Layout();

  QWidget* overlay() const { return zong_; }
  QWidget* box() const { return ver_; }
  QProgressBar* progress() const { return progress_; }
  QLabel* text() const { return text_; }
  QPushButton* stopButton() const { return stop_button_; }

  // `stop` is called by "停止" and by Escape while the overlay is shown; null takes the button away.
  void SetStop(std::function<void()> stop);
  bool Stoppable() const { return bool(stop_); }
  // The stop was asked for: the button stays, disabled, until the job ends.
  void Stopping();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* zong_ = nullptr;
  QWidget* ver_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* text_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  Window* window_ = nullptr;
  std::function<void()> stop_;
  bool shown_ = false;
};

}  // namespace quillet::ui

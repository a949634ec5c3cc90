#pragma once
// The overlay laid over a window while a request or a job runs: "message_zong" covers the client area,
// "message_ver" is the 320 × 60 box centred in it with "message_progress" and "message_text" inside.
#include <QObject>
#include <QString>

class QLabel;
class QProgressBar;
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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* zong_ = nullptr;
  QWidget* ver_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* text_ = nullptr;
  bool shown_ = false;
};

}  // namespace quillet::ui

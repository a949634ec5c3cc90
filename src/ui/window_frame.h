#pragma once
// The frame of a frameless window, drawn by the skin and worked here: resize borders, moving by the
// caption, double-click to maximise, the rounded-corner mask and the max/restore buttons' visibility.
// It is an event filter on the window and on each of its controls (Watch).
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

namespace quillet::ui {

class WindowFrame : public QObject {
 public:
  enum class Hit { kClient, kCaption, kLeft, kRight, kTop, kBottom, kTopLeft, kTopRight, kBottomLeft, kBottomRight };

  // `window` is the frameless top-level widget; the frame is its child. `is_static` tells whether a
  // control under the caption lets a press move the window (labels, plain containers).
  WindowFrame(QWidget* window, std::function<bool(const QWidget*)> is_static);

  // Skin attributes of the root widget: "caption", "sizebox" and "roundcorner" (see window.h).
  void ReadSkinAttributes(const QWidget* skin_root);
  // The frame's buttons, shown one at a time as the window is maximised or not; either may be null.
  void SetMaxButtons(QWidget* max, QWidget* restore);
  // Mouse handling over `control` (a child of the window), with resize cursors over the borders.
  void Watch(QWidget* control);

  Hit HitTest(QPoint pos) const;
  void Maximize();  // to the screen's available geometry: the task bar stays visible
  void Restore();
  bool IsMaximized() const;

  QMargins caption() const { return caption_; }
  QMargins size_box() const { return size_box_; }
  QSize round_corner() const { return round_corner_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool HandleMouse(QWidget* widget, QEvent* event);
  void UpdateMask();
  void SyncMaxButtons();

  QWidget* window_;
  std::function<bool(const QWidget*)> is_static_;
  QPointer<QWidget> max_button_;
  QPointer<QWidget> restore_button_;
  QMargins caption_{0, 0, 0, 0};
  QMargins size_box_{0, 0, 0, 0};
  QSize round_corner_{0, 0};
  QRect normal_geometry_;
  bool dragging_ = false;  // moving by hand where the platform cannot move windows itself
  QPoint drag_offset_;
};

}  // namespace quillet::ui

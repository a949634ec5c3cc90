#pragma once
// Base of every Quillet window: a frameless top-level widget built from a skin .ui file.
//
// Life of a window: construct it (new, owner as parent), Create() builds the skin, binds the controls and
// runs OnCreate(); the opener centres it and calls ShowModal() (or show() for the main window). Closing
// deletes the window later (deleteLater): the opener must not touch it after ShowModal returns.
//
// Skin attributes read from the root widget of the .ui file (dynamic string properties):
//   caption     "left,top,right,bottom" caption rectangle; bottom -1 means the whole height
//   sizebox     "left,top,right,bottom" widths of the resize borders
//   roundcorner "cx,cy" corner ellipse; "0,0" for square corners
#include <QMargins>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ui/job_runner.h"
#include "ui/mailbox.h"
#include "ui/notification.h"
#include "ui/window_frame.h"

class QAbstractItemView;

namespace quillet::ui {

// What a close request from the system (window manager, Alt+F4) does.
enum class SystemClose {
  kQuitApplication,  // the main window: the program ends
  kCloseWindow,      // stop the window's job (StopJob) and close this window alone
  kIgnore,           // swallowed: only the window's own buttons close it
};

// True when the environment asks for a line per notification (QUILLET_TRACE_NOTIFY=1).
bool NotificationTraceWanted();

struct WindowOptions {
  QString skin_file;   // .ui file in the skin archive, e.g. "skin.ui"
  QString class_name;  // the window class name, e.g. "pdf"
  SystemClose system_close = SystemClose::kCloseWindow;
  // Writes "_______________<type>" to stderr for every notification; a developer's trace, off unless asked
  // for with QUILLET_TRACE_NOTIFY=1.
  bool log_notifications = NotificationTraceWanted();
};

class Window : public QWidget {
  Q_OBJECT

 public:
  // The code ShowModal returns when the system closed the window.
  static constexpr int kSystemCloseCode = 0;

  explicit Window(WindowOptions options, QWidget* owner = nullptr);
  ~Window() override;

  // Builds the skin, binds the controls and runs OnCreate. False when the skin could not be built:
  // the window then has no controls (FindControl gives null everywhere).
  bool Create(const QString& title, int width, int height);
  // Centres on the owner's window, or on the screen without an owner.
  void CenterWindow();
  // Shows the window application-modal and returns its close code once it is closed.
  int ShowModal();
  // Closes the window with `code` (what ShowModal returns); the window deletes itself afterwards.
  void Close(int code = 1);

  void Minimize();
  void Maximize();  // to the screen's available geometry: the task bar stays visible
  void Restore();
  bool IsMaximized() const;

  // The control named `name`, or null when the skin lacks it.
  QWidget* FindControl(const QString& name) const;
  template <typename T>
  T* FindControl(const QString& name) const {
    return qobject_cast<T*>(FindControl(name));
  }

  // Connects the signals of `root` and of its descendants to notifications. Controls of the skin are
  // bound by Create; controls added later are bound when first shown, or at once through this call.
  void BindControls(QWidget* root);
  // Delivers a notification now (for list helpers: "itemlook", "listheaditemchecked", ...): to the handler
  // registered for its type and sender name, else to Notify.
  void Emit(const QString& type, QWidget* sender, int index = -1, const QString& text = {});

  // Dispatch by name, instead of an if chain in Notify:
  //   OnClick("bt_query", [this] { Query(); });
  //   On(kNotifyItemActivate, "tb_rows", [this](const ui::Notification& n) { OpenRow(n.index); });
  // A registered pair no longer reaches Notify; registering the same pair again replaces the handler.
  using Handler = std::function<void(const Notification&)>;
  void On(const QString& type, const QString& name, Handler handler);
  void OnClick(const QString& name, std::function<void()> handler);
  // For families of generated controls ("bt_copy_" + key + row): a handler for every sender whose name
  // starts with `prefix`, asked after the exact names, in registration order.
  void OnPrefix(const QString& type, const QString& prefix, Handler handler);

  // "itemselect" follows the view's current selection model. Binding and setModel are covered (a new
  // model is picked up when the event loop next runs); call this after setModel when the program itself
  // selects a row before returning to the loop. Idempotent.
  void WatchSelection(QAbstractItemView* view);

  // For workers: posts reach OnMail on the UI thread while this window lives.
  std::shared_ptr<Mailbox> mailbox() const { return mailbox_; }
  // The window's jobs (see job_runner.h); stopped and waited for when the window closes or is destroyed.
  JobRunner& Jobs();

  const WindowOptions& options() const { return options_; }
  QWidget* SkinRoot() const { return skin_root_; }
  QMargins CaptionRect() const { return frame_->caption(); }
  QMargins SizeBox() const { return frame_->size_box(); }
  QSize RoundCorner() const { return frame_->round_corner(); }

  using Hit = WindowFrame::Hit;
  // Where a point in window coordinates lies: a resize border, the caption (static controls only) or client.
  Hit HitTest(QPoint pos) const { return frame_->HitTest(pos); }

 protected:
  // The window's own creation steps, after the skin is built and the controls bound.
  virtual void OnCreate() {}
  virtual void Notify(const Notification& notification) {}
  virtual void OnMail(int code, std::unique_ptr<Payload> payload) {}
  // The window is closing (Close or a system close): stop workers of the window's own (clear the run
  // flag, wait for the worker). Jobs() are stopped by the framework right after.
  virtual void StopJob() {}
  // Labels and plain containers (and their ancestors) let a press in the caption move the window.
  virtual bool IsStaticControl(const QWidget* control) const;
  // Handles "minbtn", "maxbtn" and "restorebtn" clicks; true when it did.
  bool HandleCaptionButtons(const Notification& notification);
  // The same as registered handlers (OnClick), for windows without an if chain.
  void BindCaptionButtons();

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // window_binding.cpp: controls' signals and events become notifications.
  void BindOne(QWidget* control);
  // window.cpp: the end of the window's life and of its modal run.
  void Finish();
  void EndModalRun();

  WindowOptions options_;
  QWidget* skin_root_ = nullptr;
  std::shared_ptr<Mailbox> mailbox_;
  WindowFrame* frame_;
  int close_code_ = kSystemCloseCode;
  bool closing_ = false;  // Close() is running: the close event is ours, not the system's
  bool finished_ = false;
  bool init_sent_ = false;
  struct ModalRun;
  std::shared_ptr<ModalRun> modal_;  // shared with ShowModal's frame, which may end before the window
  JobRunner* jobs_ = nullptr;
  std::map<std::pair<QString, QString>, Handler> handlers_;                       // (type, sender name) → handler
  std::vector<std::pair<std::pair<QString, QString>, Handler>> prefix_handlers_;  // (type, prefix) → handler
};

}  // namespace quillet::ui

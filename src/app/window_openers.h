#pragma once
// The one place that says which window each main-window button opens, with the main window's login rule.
//
// A window author adds the window's factory to its line in ButtonWindows() (window_openers.cpp):
//   {"bt_vip", kLoginNeeded, "VIP", AfterClose::kNothing, Make<ViewChong>},
// OpenButtonWindow follows the rule: a window that needs the service, asked for while nobody is logged in, opens the
// login window ("bt_login"'s line) instead; the requested window is not opened (the user clicks again).
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace quillet {

namespace ui {
class Window;
}

enum class AfterClose {
  kNothing,
  kLoginStateIfLoggedIn,  // the login window: show the login state when somebody is logged in now
  kLoginState,            // the account window: the user may have logged out
};

inline constexpr bool kLoginNeeded = true;
inline constexpr bool kNoLogin = false;

struct ButtonWindow {
  const char* button;
  bool login_needed;
  const char* title;  // UTF-8
  AfterClose after;
  // Creates the window (not yet Create'd) owned by `owner`.
  std::function<ui::Window*(QWidget* owner)> create;
};

template <typename W>
ui::Window* Make(QWidget* owner) {
  return new W(owner);
}

// Every main-window button that opens a window, in the order of the main window's table.
const std::vector<ButtonWindow>& ButtonWindows();
// The line of `button`, or null.
const ButtonWindow* FindButtonWindow(const QString& button);

// The window size the main window opens its windows with.
inline constexpr int kOpenedWindowWidth = 500;
inline constexpr int kOpenedWindowHeight = 572;

// Opens the window of `button` modally over `owner` (the login window instead when the rule says so) and
// returns what to do about the login state afterwards; kNothing when nothing was opened.
AfterClose OpenButtonWindow(QWidget* owner, const QString& button, bool logged_in);

// Runs one window the way every opener does: Create with the title at 500 × 572, centre, ShowModal.
int RunModal(ui::Window* window, const QString& title);

}  // namespace quillet

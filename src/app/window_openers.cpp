/*
 * Maps a button's name to a window and runs that window modally. OpenButtonWindow looks the line
 * up, swaps in the login line if needed, creates the window through the line's factory and hands
 * it to RunModal. The table is the one shared state and does not change after it is built.
 */
#include "app/window_openers.h"

#include "app/login_view.h"
#include "app/view_check_extract.h"
#include "app/view_chong.h"
#include "app/view_chong_zhi.h"
#include "app/view_extract.h"
#include "app/view_fp_list.h"
#include "app/view_fpcy_input.h"
#include "app/view_user.h"
#include "service/service_addresses.h"
#include "ui/window.h"

namespace quillet {

// Windows that talk to the service get its addresses as they are when opened.
template <typename W>
ui::Window* MakeWithAddresses(QWidget* owner) {
  return new W(Addresses(), owner);
}

// Built on the first call and kept for the whole run, so the pointers FindButtonWindow returns
// stay valid.
const std::vector<ButtonWindow>& ButtonWindows() {
  // Factories are added here as the windows are built.
  static const std::vector<ButtonWindow> table = {
      {"bt_vip", kLoginNeeded, "VIP", AfterClose::kNothing, MakeWithAddresses<ViewChong>},
      {"bt_cyinput", kLoginNeeded, "发票查验", AfterClose::kNothing, MakeWithAddresses<ViewFpcyInput>},
      {"bt_login", kNoLogin, "用户登录", AfterClose::kLoginStateIfLoggedIn, MakeWithAddresses<LoginView>},
      {"bt_fplist", kLoginNeeded, "我的发票", AfterClose::kNothing, MakeWithAddresses<ViewFPList>},
      {"bt_ls", kLoginNeeded, "我的发票", AfterClose::kNothing, MakeWithAddresses<ViewFPList>},
      {"bt_chongzhilist", kLoginNeeded, "充值记录", AfterClose::kNothing, MakeWithAddresses<ViewChongZhi>},
      {"bt_import", kNoLogin, "导出发票信息", AfterClose::kNothing, Make<ViewExtract>},
      {"bt_xxtq", kLoginNeeded, "发票信息提取", AfterClose::kNothing, MakeWithAddresses<ViewCheckExtract>},
      {"bt_user", kNoLogin, "导出发票信息", AfterClose::kLoginState, MakeWithAddresses<ViewUser>},
  };
  return table;
}

const ButtonWindow* FindButtonWindow(const QString& button) {
  for (const ButtonWindow& line : ButtonWindows()) {
    if (button == QLatin1String(line.button)) return &line;
  }
  return nullptr;
}

// The window must come from new, and its pointer must not be used after ShowModal.
int RunModal(ui::Window* window, const QString& title) {
  window->Create(title, kOpenedWindowWidth, kOpenedWindowHeight);
  window->CenterWindow();
  return window->ShowModal();  // the window deletes itself
}

AfterClose OpenButtonWindow(QWidget* owner, const QString& button, bool logged_in) {
  const ButtonWindow* line = FindButtonWindow(button);
  if (!line) return AfterClose::kNothing;
  // The swap replaces the whole line, title and after-close action included: "bt_vip" while logged
  // out shows the login window and returns kLoginStateIfLoggedIn.
  if (line->login_needed && !logged_in) line = FindButtonWindow(QStringLiteral("bt_login"));
  if (!line || !line->create) return AfterClose::kNothing;
  RunModal(line->create(owner), QString::fromUtf8(line->title));
  return line->after;
}

}  // namespace quillet

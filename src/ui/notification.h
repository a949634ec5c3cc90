#pragma once
// What a window's Notify receives: DuiLib's notification type texts over Qt signals.
#include <QString>
#include <QWidget>

namespace quillet::ui {

// Type texts, as the window handlers compare them.
inline constexpr char kNotifyClick[] = "click";
inline constexpr char kNotifyTextChanged[] = "textchanged";
inline constexpr char kNotifyKillFocus[] = "killfocus";
inline constexpr char kNotifyItemSelect[] = "itemselect";
inline constexpr char kNotifyItemActivate[] = "itemactivate";
inline constexpr char kNotifyItemLook[] = "itemlook";
inline constexpr char kNotifyItemLookYwj[] = "itemlookywj";
inline constexpr char kNotifyListHeadItemChecked[] = "listheaditemchecked";
inline constexpr char kNotifyLink[] = "link";
inline constexpr char kNotifyWindowInit[] = "windowinit";

struct Notification {
  QString type;               // one of the texts above
  QWidget* sender = nullptr;  // the control; valid while the handler runs
  int index = -1;             // row for item notifications, column for header checks
  QString text;               // the link target for "link"

  QString SenderName() const { return sender ? sender->objectName() : QString(); }
  bool Is(const char* type_text, const char* name) const { return type == type_text && SenderName() == name; }
};

}  // namespace quillet::ui

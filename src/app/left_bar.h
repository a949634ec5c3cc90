#pragma once
// The collapsible left bar of the main window: 300 pixels open, 30 collapsed, and the toggle button's
// images pointing the way the next click moves the bar.
#include <string>

namespace quillet {

inline constexpr int kLeftBarOpenWidth = 300;
inline constexpr int kLeftBarCollapsedWidth = 30;

struct LeftBarLook {
  int width;           // fixed and maximum width of "ly_left"
  std::string normal;  // images of "bt_bar"
  std::string hot;
  std::string pushed;
};

// The look after a click, from the bar's current maximum width: a collapsed bar opens, any other
// width collapses.
LeftBarLook ToggleLeftBar(int currentMaximumWidth);

}  // namespace quillet

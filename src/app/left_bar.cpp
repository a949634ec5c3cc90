/*
 * Picks the bar's next width and images from its current width alone, so no state is kept.
 */
#include "app/left_bar.h"

namespace quillet {

LeftBarLook ToggleLeftBar(int currentMaximumWidth) {
  if (currentMaximumWidth == kLeftBarCollapsedWidth)
    return {kLeftBarOpenWidth, "main/right_bar1.png", "main/right_bar.png", "main/right_bar.png"};
  return {kLeftBarCollapsedWidth, "main/left_bar1.png", "main/left_bar.png", "main/left_bar.png"};
}

}  // namespace quillet

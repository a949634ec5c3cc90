#pragma once
// A slider that goes where it is clicked: a press on its groove moves the handle under the pointer (and
// a drag goes on from there), instead of stepping a page towards it.
class QSlider;

namespace quillet::ui {

void JumpToClicks(QSlider* slider);

}  // namespace quillet::ui

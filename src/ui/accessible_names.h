#pragma once
// Names for screen readers (Orca reads them over AT-SPI): every control a user can reach gets a Chinese
// accessible name from what the skin already says about it, so that no window has to name its
// controls one by one.
class QWidget;

namespace quillet::ui {

// Names each control below `root` that takes the focus or acts on input and has no accessible name
// yet: from its label (buddy), its caption, its placeholder, its tool tip, or, for the window buttons
// that show only a picture, their usual names. A control with its own text keeps it as its name, so a
// text that changes later (the user's name) is read as it is then.
void NameControls(QWidget* root);

}  // namespace quillet::ui

#pragma once
// Opening a dialog the way every window of the program opens one: created with its title and size,
// centred on its owner, run modally. The window deletes itself once closed.
#include <QString>

#include "ui/window.h"

namespace quillet {

// Runs `window` (created with new, owner as parent) and returns its close code; 0 when its skin could
// not be built (the window is then deleted at once).
int RunModal(ui::Window* window, const QString& title, int width, int height);

}  // namespace quillet

/*
 * Creates, centres and runs a dialog in that order; a window that cannot be created is deleted
 * here, never shown.
 */
#include "app/modal_window.h"

namespace quillet {

int RunModal(ui::Window* window, const QString& title, int width, int height) {
  if (!window->Create(title, width, height)) {
    delete window;
    return 0;
  }
  window->CenterWindow();
  return window->ShowModal();
}

}  // namespace quillet

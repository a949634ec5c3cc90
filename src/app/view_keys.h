#pragma once
// The main window's keyboard and mouse wheel, as users of document viewers expect them.
#include <QKeySequence>
#include <vector>

class QScrollArea;

namespace quillet {

class View;

enum class KeyAction {
  kOpen,
  kCheckFolder,
  kPrint,
  kZoomIn,
  kZoomOut,
  kActualSize,
  kPreviousPage,
  kNextPage,
  kFirstPage,
  kLastPage,
  kFullScreen,
  kQuit
};

struct ViewKey {
  QKeySequence keys;
  KeyAction action;
  const char* what;  // in the user's words, for the key list
};

// Ctrl+O open, Ctrl+Shift+F verify a folder, Ctrl+P print, Ctrl+plus / Ctrl+minus / Ctrl+0 zoom, Page Up / Page Down /
// Home / End pages, F11 full screen, Ctrl+Q quit.
const std::vector<ViewKey>& ViewKeys();

// Installs the keys on the window, and on its page area: Ctrl+wheel zooms, the wheel past the end of a
// page goes to the next (past its top to the previous). Page keys scroll a page taller than the area
// first and turn the page at its end.
void InstallViewKeys(View& view, QScrollArea* pageArea);

// What a key does (the shortcuts call this; tests too).
void RunKeyAction(View& view, QScrollArea* pageArea, KeyAction action);

}  // namespace quillet

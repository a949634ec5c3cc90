#pragma once
// The keyboard and mouse wheel of the document windows (the main window and the invoice file window), as
// users of document viewers expect them: both answer one key table through the same code.
#include <QKeySequence>
#include <vector>

class QScrollArea;

namespace quillet {

class DocumentController;

namespace ui {
class Window;
}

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
  kLeaveFullScreen,
  kCloseWindow,
  kQuit
};

// Which document windows answer a key.
enum class KeyWindows { kBoth, kMainOnly, kFileOnly };

struct ViewKey {
  QKeySequence keys;
  KeyAction action;
  const char* what;  // in the user's words, for the key list
  KeyWindows windows = KeyWindows::kBoth;
};

// Ctrl+O open, Ctrl+Shift+F verify a folder and Ctrl+Q quit (main window); Ctrl+W close (invoice file
// window); in both: Ctrl+P print, Ctrl+plus / Ctrl+minus / Ctrl+0 and + / − zoom, Page Up / Page Down /
// Home / End pages, F11 full screen, Escape back from full screen.
const std::vector<ViewKey>& ViewKeys();

// The window's side of the keys: its document, its page area and which of the table's keys it answers.
struct DocumentKeysTarget {
  ui::Window* window = nullptr;
  DocumentController* document = nullptr;
  QScrollArea* pageArea = nullptr;
  bool mainWindow = true;
};

// Installs the table's keys on the window, and on its page area: Ctrl+wheel zooms, the wheel past the
// end of a page goes to the next (past its top to the previous). Page keys scroll a page taller than
// the area first and turn the page at its end. Escape is taken only in full screen, so that it still
// stops a job otherwise.
void InstallViewKeys(const DocumentKeysTarget& target);

// What a key does (the shortcuts call this; tests too).
void RunKeyAction(const DocumentKeysTarget& target, KeyAction action);

}  // namespace quillet

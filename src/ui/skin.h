#pragma once
// The skin archive (skin.rcc): .ui layouts, one style sheet and images under the resource root ":/skin".
#include <QFont>
#include <QString>

class QWidget;

namespace quillet::ui {

// Registers skin.rcc from the program folder, else from share/quillet of the prefix the program is
// installed in (found from the program's own path), else from the configured <prefix>/share/quillet.
// False when neither holds a usable archive. Call once at start, after the QApplication exists.
bool RegisterSkin();
// Registers the archive at `path` (tests use the build folder's). Registering twice is harmless.
bool RegisterSkinFile(const QString& path);
bool SkinRegistered();

// Resource path of a skin file: SkinPath("main/lb.png") is ":/skin/main/lb.png".
QString SkinPath(const QString& file);
// The skin's one style sheet; empty when no skin is registered.
QString SkinStyleSheet();
// The text font of the skin's windows (style.qss: Noto Sans CJK SC, 13 pixels), for the boxes and
// dialogs that the style sheet does not reach, so that their Chinese looks like the windows'.
QFont SkinTextFont();
// Builds the .ui file `name` of the skin as a child of `parent`; null when it is missing or broken.
QWidget* LoadSkinFile(const QString& name, QWidget* parent);

}  // namespace quillet::ui

#pragma once
// Small control operations the windows use the way the skin library offered them.
#include <QString>

class QAbstractButton;
class QWidget;

namespace quillet::ui {

// Appends `control` to a container (a widget with a box layout, or a scroll area around one), before
// the trailing stretch that keeps the entries at the top.
void ContainerAdd(QWidget* container, QWidget* control);
// Removes and deletes every control of the container.
void ContainerRemoveAll(QWidget* container);
// The button's images by skin path (e.g. "main/left_bar.png"): normal, hot (hover) and pushed.
void SetButtonImages(QAbstractButton* button, const QString& normal, const QString& hot, const QString& pushed);

}  // namespace quillet::ui

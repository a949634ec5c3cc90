#include "app/view_extract.h"

#include <QComboBox>
#include <QLabel>

namespace quillet {

ViewExtract::ViewExtract(QWidget* owner) : LibraryWindow(false, owner) {}

void ViewExtract::OnCreate() {
  // The shared skin carries the extraction window's controls; this window has no jobs.
  for (const char* name : {"bt_checkextract", "bt_extract"}) {
    if (QWidget* button = FindControl(name)) button->hide();
  }
  if (auto* title = FindControl<QLabel>("lb_title")) title->setText(QStringLiteral("导出发票信息"));
  // Here the box asks whether a file was extracted at all.
  if (auto* label = FindControl<QLabel>("lb_isload")) label->setText(QStringLiteral("已提取"));
  if (auto* state = FindControl<QComboBox>("cb_isload")) {
    state->clear();
    state->addItems({QStringLiteral("全部"), QStringLiteral("是"), QStringLiteral("否")});
  }
  LibraryWindow::OnCreate();
}

int ViewExtract::LoadStateFilter(const QString& choice) const {
  if (choice == QStringLiteral("是")) return 1;
  if (choice == QStringLiteral("否")) return 0;
  return -1;
}

}  // namespace quillet

/*
 * Remembers column widths by key in one map that lasts as long as the program, so views with the
 * same key share them. KeepColumnWidths comes first: it records the user's resizes and leaves the
 * width cap on the view for RestoreColumnWidths. RowsChanging flags the view meanwhile, so that
 * resizes made by code are not recorded.
 */
#include "app/column_widths.h"

#include <QHeaderView>
#include <QTableView>
#include <map>
#include <vector>

namespace quillet {
namespace {

constexpr const char* kChanging = "quilletRowsChanging";
constexpr const char* kWidest = "quilletWidestColumn";

std::map<QString, std::vector<int>>& Kept() {
  static std::map<QString, std::vector<int>> kept;  // UI thread only
  return kept;
}

}  // namespace

void KeepColumnWidths(QTableView* view, const QString& key, int widest) {
  if (!view) return;
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view->setTextElideMode(Qt::ElideMiddle);
  view->setProperty(kWidest, widest);
  QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, view, [view, key] {
    // Resizes of a hidden view are layout, not the user's.
    if (view->property(kChanging).toBool() || !view->isVisible()) return;
    std::vector<int>& widths = Kept()[key];
    widths.clear();
    for (int c = 0; c < view->horizontalHeader()->count(); ++c)
      widths.push_back(view->horizontalHeader()->sectionSize(c));
  });
}

void RestoreColumnWidths(QTableView* view, const QString& key) {
  if (!view) return;
  RowsChanging changing(view);
  QHeaderView* header = view->horizontalHeader();
  auto kept = Kept().find(key);
  // Widths kept for another number of columns are ignored and the contents decide.
  if (kept != Kept().end() && int(kept->second.size()) == header->count()) {
    for (int c = 0; c < header->count(); ++c) header->resizeSection(c, kept->second[size_t(c)]);
    return;
  }
  view->resizeColumnsToContents();
  const int widest = view->property(kWidest).toInt();
  // A `widest` of 0, also read when the property was never set, means no cap.
  for (int c = 0; widest > 0 && c < header->count(); ++c) {
    if (header->sectionSize(c) > widest) header->resizeSection(c, widest);
  }
}

RowsChanging::RowsChanging(QTableView* view) : view_(view) {
  if (view_) view_->setProperty(kChanging, true);
}

RowsChanging::~RowsChanging() {
  if (view_) view_->setProperty(kChanging, false);
}

}  // namespace quillet

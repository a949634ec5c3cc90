// The main window's history list (HistoryModel, its filter and HistoryDelegate in a QListView) with
// 10,000 and 100,000 entries: the time to list them and draw the list, to scroll from top to bottom a
// page at a time (drawing each), and to filter by a name and clear the filter. Run by hand:
//   build/bench/history_list_bench [runs = 5]
#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/history_delegate.h"
#include "app/history_model.h"
#include "median_time.h"

namespace {

std::vector<quillet::HistoryEntry> Entries(int count) {
  std::vector<quillet::HistoryEntry> out;
  out.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const std::string name = (i % 3 ? "dzfp_2544200000012345" : "上海某某科技有限公司_发票_") + std::to_string(i) +
                             (i % 2 ? ".ofd" : ".pdf");
    out.push_back({"file_" + std::to_string(i + 1), name, "/home/user/发票/2024/" + name});
  }
  return out;
}

struct List {
  quillet::HistoryModel model;
  QSortFilterProxyModel filter;
  QListView view;
  // As the main window holds it: the entries straight in the view, the filter model only while filtering.
  List() {
    filter.setFilterCaseSensitivity(Qt::CaseInsensitive);
    view.setModel(&model);
    view.setItemDelegate(new quillet::HistoryDelegate(&view));
    view.setUniformItemSizes(true);
    view.resize(300, 600);
    view.show();
  }
  void Draw() {
    QCoreApplication::processEvents();  // the view's delayed layout
    view.viewport()->repaint();
  }
  void Filter(const QString& text) {
    if (text.isEmpty()) {
      view.setModel(&model);
      filter.setSourceModel(nullptr);
    } else {
      filter.setFilterFixedString(text);
      filter.setSourceModel(&model);
      view.setModel(&filter);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  for (int count : {10000, 100000}) {
    const std::vector<quillet::HistoryEntry> entries = Entries(count);
    const double fill = MedianMs(runs, [&] {
      List list;
      list.model.Append(entries);
      list.model.SetCurrent(QString::fromStdString(entries.back().path));
      list.view.scrollToBottom();
      list.Draw();
    });
    // One entry at a time, as files opened one by one come in.
    const double oneByOne = MedianMs(runs, [&] {
      List list;
      for (const quillet::HistoryEntry& e : entries) list.model.Append({e});
      list.Draw();
    });
    List list;
    list.model.Append(entries);
    list.Draw();
    const double scroll = MedianMs(runs, [&] {
      QScrollBar* bar = list.view.verticalScrollBar();
      for (int at = 0; at <= bar->maximum(); at += bar->pageStep()) {
        bar->setValue(at);
        list.Draw();
      }
    });
    int pages = list.view.verticalScrollBar()->maximum() / std::max(1, list.view.verticalScrollBar()->pageStep()) + 1;
    const double filter = MedianMs(runs, [&] {
      list.Filter(QStringLiteral("科技有限公司_发票_99"));
      list.Draw();
      list.Filter(QString());
      list.Draw();
    });
    std::printf(
        "%6d entries: fill and draw %.1f ms, one by one %.1f ms, scroll %d pages %.1f ms (%.3f ms a page), "
        "filter and clear %.1f ms (median of %d)\n",
        count, fill, oneByOne, pages, scroll, scroll / pages, filter, runs);
  }
  return 0;
}

#include "app/natural_order.h"

#include <QCollator>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <numeric>

namespace quillet {

void SortNaturally(std::vector<std::string>& paths) {
  // The Chinese collation orders Latin names as any other would and Chinese ones by pinyin; the C
  // locale's collator would ignore the numeric mode.
  QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::vector<QStringList> parts;
  parts.reserve(paths.size());
  for (const std::string& path : paths) parts.push_back(QString::fromUtf8(path.c_str()).split(QLatin1Char('/')));
  std::vector<size_t> order(paths.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const QStringList& x = parts[a];
    const QStringList& y = parts[b];
    for (qsizetype i = 0; i < x.size() && i < y.size(); ++i) {
      if (const int c = collator.compare(x[i], y[i])) return c < 0;
    }
    if (x.size() != y.size()) return x.size() < y.size();
    return paths[a] < paths[b];
  });
  std::vector<std::string> sorted;
  sorted.reserve(paths.size());
  for (size_t i : order) sorted.push_back(std::move(paths[i]));
  paths = std::move(sorted);
}

}  // namespace quillet

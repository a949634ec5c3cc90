#pragma once
// PrintPreview: one sheet as it will come out of the printer, drawn small: the paper in its orientation,
// the printer's printable area (dashed) and the page placed on it the way the job places it
// (page_placement.h), scaled down to fit the control.
#include <QImage>
#include <QSizeF>
#include <QWidget>

#include "print/page_placement.h"

namespace quillet {

class PrintPreview : public QWidget {
  Q_OBJECT

 public:
  explicit PrintPreview(QWidget* parent = nullptr);

  // `paper` and `printable` in pixels at the page image's resolution; `place` as PlacePage gives it.
  void Show(const QSizeF& paper, const PrintRect& printable, const QImage& page, const PagePlacement& place);

  const QSizeF& Paper() const { return paper_; }
  const PagePlacement& Placement() const { return place_; }
  bool HasPage() const { return !page_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSizeF paper_;
  PrintRect printable_;
  QImage page_;
  PagePlacement place_;
};

}  // namespace quillet

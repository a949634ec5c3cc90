#pragma once
// The page control of the document windows: a rendered page on the grey page area, drawn 1:1 on white
// with a soft shadow around it. An image drawn for a high-density screen (its device pixel ratio above 1)
// takes its logical size, and its pixels go to the screen one for one.
#include <QImage>
#include <QWidget>

#include "ui/page_image_wrap.h"

namespace quillet::ui {

class PageView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 12;  // room around the page for its shadow

  // `image` may wrap pixels owned elsewhere; its cleanup function then keeps them alive (WrapPageImage).
  explicit PageView(QImage image, QWidget* parent = nullptr);

  const QImage& image() const { return image_; }
  // The page's size in logical pixels.
  QSize PageSize() const { return image_.deviceIndependentSize().toSize(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

}  // namespace quillet::ui

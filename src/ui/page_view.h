#pragma once
// The page control of the document windows: a rendered page on the grey page area, drawn 1:1 on white
// with a soft shadow around it.
#include <QImage>
#include <QWidget>
#include <memory>

namespace quillet {
class PageImage;
}

namespace quillet::ui {

class PageView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 12;  // room around the page for its shadow

  // `image` may wrap pixels owned elsewhere; its cleanup function then keeps them alive (WrapPageImage).
  explicit PageView(QImage image, QWidget* parent = nullptr);

  const QImage& image() const { return image_; }
  QSize PageSize() const { return image_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

// The engine's BGRA page image as a QImage over the same pixels (no copy). Every copy of the QImage
// holds a reference to the page image, so the pixels outlive the engine's next draw while shown.
QImage WrapPageImage(std::shared_ptr<const PageImage> image);

}  // namespace quillet::ui

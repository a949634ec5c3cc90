// Stand-in until the ui page widgets land: paints the composed page.
#include "app/page_widgets.h"

#include <QPainter>

namespace quillet {
namespace {

class ImageWidget : public QWidget {
 public:
  ImageWidget(QImage image, std::shared_ptr<const void> keep) : image_(std::move(image)), keep_(std::move(keep)) {}
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage((width() - image_.width()) / 2, (height() - image_.height()) / 2, image_);
  }
  QImage image_;
  std::shared_ptr<const void> keep_;
};

QImage Wrap(const PageImage& image) {
  return QImage(image.Data(), image.Width(), image.Height(), image.Stride(), QImage::Format_ARGB32);
}

}  // namespace

QWidget* NewPdfPageWidget(std::shared_ptr<const PageImage> image) {
  QImage wrapped = Wrap(*image);
  return new ImageWidget(wrapped, image);
}

QWidget* NewOfdPageWidget(OfdPageImages images, std::shared_ptr<const PageImage> qr) {
  QImage q = qr ? Wrap(*qr) : QImage();
  QImage composed = ComposeOfdPage(images.page, images.seal, qr ? &q : nullptr, images.scale);
  return new ImageWidget(composed, nullptr);
}

}  // namespace quillet

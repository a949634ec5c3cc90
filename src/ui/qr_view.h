#pragma once
// The payment QR control: the symbol's image drawn at a whole number of pixels per module, without
// smoothing, centred on white with a quiet zone around it so that phones read it.
#include <QImage>
#include <QWidget>

namespace quillet::ui {

class QrView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kQuietModules = 2;  // the least white border, in modules

  QrView(int modules, QImage image, QWidget* parent = nullptr);

  int modules() const { return modules_; }
  const QImage& image() const { return image_; }
  // Where the symbol is drawn at the current size.
  QRect SymbolRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int modules_;
  QImage image_;
};

}  // namespace quillet::ui

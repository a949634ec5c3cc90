/*
 * Makes a left press on a slider's groove move the handle to the pointer at once: JumpToClicks
 * installs a filter that works out the value under the pointer, sets it and lets the press go on
 * to the slider.
 */
#include "ui/slider_clicks.h"

#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace quillet::ui {
namespace {

class ClickFilter : public QObject {
 public:
  // The slider is also the parent, so the filter is deleted with it and does not outlive slider_.
  explicit ClickFilter(QSlider* slider) : QObject(slider), slider_(slider) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton || !slider_->isEnabled()) return false;
    QStyleOptionSlider option;
    option.initFrom(slider_);
    option.orientation = slider_->orientation();
    option.minimum = slider_->minimum();
    option.maximum = slider_->maximum();
    option.sliderPosition = slider_->sliderPosition();
    option.sliderValue = slider_->value();
    // Pixel y grows downwards while a vertical slider's values grow upwards, so that case counts
    // as upside down unless the appearance is inverted.
    option.upsideDown = slider_->invertedAppearance() != (slider_->orientation() == Qt::Vertical);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    QStyle* style = slider_->style();
    const QRect handle = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider_);
    const QPoint at = press->position().toPoint();
    if (handle.contains(at)) return false;  // an ordinary drag
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider_);
    const bool horizontal = slider_->orientation() == Qt::Horizontal;
    const int length = horizontal ? handle.width() : handle.height();
    const int start = horizontal ? groove.x() : groove.y();
    const int span = (horizontal ? groove.width() : groove.height()) - length;
    // Leading edge of a handle centred on the pointer. With a groove at 0, 210 wide, and a handle
    // of 10, span is 200 and a press at 105 gives 100, the middle of the range; positions outside
    // the span give an end value.
    const int pos = (horizontal ? at.x() : at.y()) - start - length / 2;
    slider_->setValue(
        QStyle::sliderValueFromPosition(slider_->minimum(), slider_->maximum(), pos, span, option.upsideDown));
    return false;  // the press now lands on the handle, which a drag moves on
  }

 private:
  QSlider* slider_;
};

}  // namespace

void JumpToClicks(QSlider* slider) {
  if (slider) slider->installEventFilter(new ClickFilter(slider));
}

}  // namespace quillet::ui

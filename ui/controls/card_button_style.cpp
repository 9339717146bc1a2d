#include "ui/controls/card_button_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QVBoxLayout>

#include "ui/controls/focus_ring.h"
#include "ui/controls/group_box.h"
#include "ui/controls/pressable_style.h"

namespace card_button_style_detail {

// The content's own widgets paint themselves, so the scale and fade are applied to the drawn
// card as a whole.
class PressEffect : public QGraphicsEffect {
 public:
  PressEffect(const QelPressFeedback& feedback, QObject* parent) : QGraphicsEffect(parent), feedback_(feedback) {}

 protected:
  void draw(QPainter* painter) override {
    if (feedback_.progress() == 0) {
      drawSource(painter);
      return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    painter->setWorldTransform(QTransform());
    const QRectF box(offset, pixmap.deviceIndependentSize());
    feedback_.apply(*painter, box);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(box.topLeft(), pixmap);
    painter->restore();
  }

 private:
  const QelPressFeedback& feedback_;
};

}  // namespace card_button_style_detail

QelCardButton::QelCardButton(QWidget* parent)
    : QAbstractButton(parent),
      layout_(new QVBoxLayout(this)),
      feedback_(new QelPressFeedback(this, QelCardButtonStyle::pressedScale, QelCardButtonStyle::pressedOpacity)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  setGraphicsEffect(new card_button_style_detail::PressEffect(*feedback_, this));
  setProperty(QelFocusRing::kRadiusProperty, QelGroupBox::cornerRadius);
}

void QelCardButton::addWidget(QWidget* widget) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout_->addWidget(widget);
}

QSize QelCardButton::sizeHint() const { return layout_->sizeHint(); }
QSize QelCardButton::minimumSizeHint() const { return layout_->minimumSize(); }

// The card itself draws nothing: its content does, and the effect scales and fades the result.
void QelCardButton::paintEvent(QPaintEvent*) {}

/*
 * Turns a button's press and release into one animated progress value, from which scale and
 * opacity follow. Each animation step stores the progress and asks the button to repaint; the
 * button's painting code is expected to call apply() before it draws.
 */
#include "ui/controls/pressable_style.h"

#include <QtCore/QRectF>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>

#include "ui/controls/spring.h"

QelPressFeedback::QelPressFeedback(QAbstractButton* button, double pressedScale, double pressedOpacity)
    : QObject(button),
      button_(button),
      animation_(new QVariantAnimation(this)),
      pressedScale_(pressedScale),
      pressedOpacity_(pressedOpacity) {
  animation_->setDuration(kQelPressSpring.durationMs);
  animation_->setEasingCurve(qelSpringCurve<kQelPressSpring>());
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    progress_ = value.toDouble();
    if (button_) button_->update();
  });
  connect(button, &QAbstractButton::pressed, this, [this] { animateTo(1); });
  connect(button, &QAbstractButton::released, this, [this] { animateTo(0); });
}

// Starting from the current progress avoids a jump: a release at 0.6 runs from 0.6 back to 0, over
// the same duration as a full one.
void QelPressFeedback::animateTo(double target) {
  animation_->stop();
  animation_->setStartValue(progress_);
  animation_->setEndValue(target);
  animation_->start();
}

// The painter is left changed, so the caller saves and restores it. Opacities multiply: a painter
// at 0.5 with a fully pressed 0.75 draws at 0.375.
void QelPressFeedback::apply(QPainter& painter, const QRectF& rect, double baseOpacity) const {
  const QPointF centre = rect.center();
  painter.translate(centre);
  painter.scale(scale(), scale());
  painter.translate(-centre);
  painter.setOpacity(painter.opacity() * baseOpacity * opacity());
}

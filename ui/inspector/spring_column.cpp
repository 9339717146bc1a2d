/*
 * Keeps a body at its content's full height and reports to the parent's layout a height that
 * travels from the old value to the new one. springNextChange() records the height shown and
 * starts the animation; each step stores the way and calls updateGeometry(), and heightForWidth()
 * answers with the height in between. Content has to change after springNextChange(), not before
 * it.
 */
#include "ui/inspector/spring_column.h"

#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include "ui/controls/spring.h"

QelSpringColumn::QelSpringColumn(int spacing, QWidget* parent)
    : QWidget(parent), body_(new QWidget(this)), column_(new QVBoxLayout(body_)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(spacing);
}

int QelSpringColumn::naturalHeight(int width) const {
  return column_->hasHeightForWidth() ? column_->totalHeightForWidth(width) : column_->totalSizeHint().height();
}

bool QelSpringColumn::isSpringing() const { return spring_ && spring_->state() == QAbstractAnimation::Running; }

int QelSpringColumn::heightForWidth(int width) const {
  const int natural = naturalHeight(width);
  if (!isSpringing()) return natural;
  // From 100 towards 200, a way of 0.5 gives 150 and an overshooting way of 1.02 gives 202.
  return int(std::lround(springFrom_ + (natural - springFrom_) * springWay_));
}

QSize QelSpringColumn::sizeHint() const {
  const int width = column_->totalSizeHint().width();
  return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

// While the spring runs the minimum is 0; the body's own minimum would keep the column from
// showing less than that.
QSize QelSpringColumn::minimumSizeHint() const {
  const QSize body = column_->totalMinimumSize();
  return {body.width(), isSpringing() ? 0 : body.height()};
}

void QelSpringColumn::placeBody() { body_->setGeometry(0, 0, width(), std::max(naturalHeight(width()), 0)); }

void QelSpringColumn::contentChanged() {
  placeBody();
  updateGeometry();
}

void QelSpringColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBody();
}

bool QelSpringColumn::event(QEvent* event) {
  // The body's widgets changed what they need: place it again and tell the parent's layout.
  if (event->type() == QEvent::LayoutRequest) contentChanged();
  return QWidget::event(event);
}

void QelSpringColumn::springNextChange() {
  if (!isVisible()) return;
  if (!spring_) {
    spring_ = new QVariantAnimation(this);
    spring_->setDuration(kQelFoldSpring.durationMs);
    spring_->setEasingCurve(qelSpringCurve<kQelFoldSpring>());
    spring_->setStartValue(0.0);
    spring_->setEndValue(1.0);
    connect(spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& way) {
      springWay_ = way.toDouble();
      updateGeometry();
      springStepped(springWay_);
    });
    connect(spring_, &QAbstractAnimation::finished, this, [this] {
      updateGeometry();
      springStepped(1);
    });
  }
  // From where it stands, also when an earlier spring has not come to rest yet.
  springFrom_ = heightForWidth(width());
  // Reset only after springFrom_ was read, because heightForWidth() still needs the old way.
  // stop() is there because start() does nothing on a running animation.
  springWay_ = 0;
  spring_->stop();
  spring_->start();
}

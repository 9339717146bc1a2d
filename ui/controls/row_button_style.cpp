/*
 * Paints a press highlight that fades in and out behind a row's content. The pressed and released
 * signals start one shared animation towards 1 or 0; its steps store the progress and ask for a
 * repaint, and paintEvent() turns the progress into a wash of the text colour.
 */
#include "ui/controls/row_button_style.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include "ui/controls/settings_fonts.h"

// Opacity grows linearly with progress and is capped at the pressed value: progress 0.5 gives
// 0.035, and anything above 1 still gives 0.07.
void QelRowButtonStyle::paintHighlight(QPainter& painter, const QRectF& rect, double progress,
                                       const QPalette& palette) {
  if (progress <= 0) return;
  painter.fillRect(rect, QelSettingsFonts::primary(palette, pressedOpacity * std::min(1.0, progress)));
}

QelRowButton::QelRowButton(QWidget* parent)
    : QAbstractButton(parent), layout_(new QHBoxLayout(this)), animation_(new QVariantAnimation(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  animation_->setDuration(QelRowButtonStyle::easeOutMilliseconds);
  animation_->setEasingCurve(QEasingCurve::OutQuad);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    progress_ = value.toDouble();
    update();
  });
  connect(this, &QAbstractButton::pressed, this, [this] { animateTo(1); });
  connect(this, &QAbstractButton::released, this, [this] { animateTo(0); });
}

void QelRowButton::addWidget(QWidget* widget, int stretch) {
  // Without this the child would receive the press itself, and the row under it would neither
  // highlight nor click.
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout_->addWidget(widget, stretch);
}

QSize QelRowButton::sizeHint() const { return layout_->sizeHint(); }
QSize QelRowButton::minimumSizeHint() const { return layout_->minimumSize(); }

// Starts from the progress now on screen, so a release in the middle of the fade does not jump: at
// 0.4 it runs from 0.4 to 0, still over the full duration.
void QelRowButton::animateTo(double target) {
  animation_->stop();
  animation_->setStartValue(progress_);
  animation_->setEndValue(target);
  animation_->start();
}

void QelRowButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QelRowButtonStyle::paintHighlight(painter, QRectF(rect()), progress_, palette());
}

/*
 * Shows activity over a time span with a marker at the current time, and turns clicks and drags
 * into times. canvas_ draws the bars into the image bars_, which paintEvent() reuses until new
 * activity, span, size or palette clears barsValid_. Moving the marker only repaints on top of
 * that image. Seeking reports a time through onSeek and leaves time_ alone, so the marker moves
 * when setTime() is called.
 */
#include "ui/history/density_strip.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

#include "ui/theme/theme.h"

QelHistoryDensityStrip::QelHistoryDensityStrip(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Activity"));
  setAccessibleDescription(helpText(canvas_.activity));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void QelHistoryDensityStrip::setActivity(std::optional<QelHistoryActivity> activity) {
  if (activity == canvas_.activity) return;
  canvas_.activity = std::move(activity);
  setAccessibleDescription(helpText(canvas_.activity));
  invalidateBars();
}

void QelHistoryDensityStrip::setSpan(int64_t lower, int64_t upper) {
  if (lower == canvas_.lower && upper == canvas_.upper) return;
  canvas_.lower = lower;
  canvas_.upper = upper;
  invalidateBars();
}

void QelHistoryDensityStrip::setTime(int64_t time) {
  if (time == time_) return;
  time_ = time;
  update();
}

std::optional<double> QelHistoryDensityStrip::markerX() const {
  if (time_ < canvas_.lower || time_ > canvas_.upper) return std::nullopt;
  const double span = double(std::max<int64_t>(canvas_.upper - canvas_.lower, 1));
  // The -1 centres the marker, which is 2 wide: halfway through the span at width 200 gives 99,
  // covering 99 to 101.
  return width() * double(time_ - canvas_.lower) / span - 1;
}

// A drag can leave the strip, so the fraction is held to 0 to 1. At width 200 and a span of 1000
// to 5000, x = 50 gives 0.25 and so 2000.
int64_t QelHistoryDensityStrip::seekTime(double x, double width, int64_t lower, int64_t upper) {
  double fraction = width <= 1 ? x : x / width;
  // The negated test is also true for NaN, which `fraction < 0` would let through to the integer
  // cast.
  if (!(fraction >= 0)) fraction = 0;  // NaN too
  fraction = std::min(fraction, 1.0);
  return lower + int64_t(fraction * double(upper - lower));
}

QString QelHistoryDensityStrip::helpText(const std::optional<QelHistoryActivity>& activity) {
  if (!activity) return tr("Loading");
  return QStringLiteral("Busiest: %1 at once").arg(activity->peak());
}

void QelHistoryDensityStrip::invalidateBars() {
  barsValid_ = false;
  update();
}

void QelHistoryDensityStrip::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  // The image is measured in device pixels, so the size test also catches a change of the pixel
  // ratio.
  if (!barsValid_ || bars_.size() != size() * ratio) {
    bars_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    bars_.setDevicePixelRatio(ratio);
    bars_.fill(Qt::transparent);
    QPainter painter(&bars_);
    canvas_.draw(painter, QSizeF(size()), palette());
    barsValid_ = true;
    ++barPaints_;
  }
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), bars_);
  if (const auto x = markerX())
    painter.fillRect(QRectF(*x, 0, 2, height()), QelTheme::aircraftTint.resolved(palette()));
}

void QelHistoryDensityStrip::seek(double x) {
  if (onSeek) onSeek(seekTime(x, width(), canvas_.lower, canvas_.upper));
}

void QelHistoryDensityStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) seek(event->position().x());
}

void QelHistoryDensityStrip::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) seek(event->position().x());
}

void QelHistoryDensityStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  invalidateBars();
}

void QelHistoryDensityStrip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The palette's colours are part of the stored image, so a new palette needs new bars.
  if (event->type() == QEvent::PaletteChange) invalidateBars();
}

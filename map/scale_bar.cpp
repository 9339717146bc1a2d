/*
 * Works out how much ground one screen point covers at the centre of the view, picks a round
 * distance in metres that fits the widest allowed bar, and paints it as a labelled capsule. The
 * result of measure() feeds both size() and paint(), and paint() calls size() again, so layout and
 * drawing agree only for the same measure and font. Nothing is stored between calls.
 */
#include "map/scale_bar.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scale_bar_detail {

constexpr double quarterMileMeters = 402.336;
constexpr double footMeters = 0.3048;
constexpr double mileMeters = 1609.344;

}  // namespace scale_bar_detail

QelMapScaleBar::Measure QelMapScaleBar::measure(const QLocale& locale) const {
  Measure result;
  // A zero or negative zoom would divide by zero below.
  const double z = camera.zoom <= 1e-6 ? 1e-6 : camera.zoom;
  // The view's centre taken back through offset and zoom into map coordinates, since the scale
  // holds for that latitude only.
  const double x = (camera.viewSize.width() / 2 + camera.offset.x()) / z;
  const double y = (camera.viewSize.height() / 2 + camera.offset.y()) / z;

  // Stays 0 when the centre has no location; distance and bar width then come out 0 and the label
  // reads "0 ft".
  double metersPerMapPoint = 0;
  if (const std::optional<QelLocation> centre = projection.location(x, y)) {
    // At latitude 60° a map point covers half the ground it does at the equator; the floor keeps
    // the scale above zero at the poles.
    const double cosine = std::max(std::cos(centre->latitude * std::numbers::pi / 180.0), 1e-6);
    const double perRatio = projection.xRatio == 0 ? 0 : 1.0 / projection.xRatio;
    metersPerMapPoint = cosine * projection.zoom * perRatio;
  }
  result.metersPerPoint = metersPerMapPoint / z;
  double target = maxBarWidth * result.metersPerPoint;
  // NaN (an unusable projection) falls through as no distance, like a negative one.
  if (!(target > 0)) target = 0;
  result.meters = stepDistance(target);
  result.barWidth = result.metersPerPoint > 0 ? std::max(result.meters / result.metersPerPoint, 0.0)
                                              : 0;
  result.label = label(result.meters, locale);
  return result;
}

double QelMapScaleBar::stepDistance(double target) {
  if (!(target > 0) || !std::isfinite(target)) return 0;
  // For a target of 340 the base is 100: 500 is too long, so the step is 200.
  double base = std::pow(10.0, std::floor(std::log10(target)));
  // log10 may round across a power of ten; the step must be the power at or below the target.
  if (base * 10 <= target) base *= 10;
  for (const double candidate : {5 * base, 2 * base, base})
    if (candidate <= target) return candidate;
  // Reached only if rounding left the base above the target: the next step down, 500 for a base of
  // 1000.
  return base / 10 * 5;
}

QString QelMapScaleBar::label(double meters, const QLocale& locale) {
  // Steps are round in metres, not in the units shown: 200 m reads "656 ft", 500 m "0.31 mi".
  if (meters < scale_bar_detail::quarterMileMeters) {
    const double feet = std::round(meters / scale_bar_detail::footMeters);
    return locale.toString(feet, 'f', 0) + QStringLiteral(" ft");
  }
  const double miles = meters / scale_bar_detail::mileMeters;
  return locale.toString(miles, 'f', miles < 10 ? 2 : 0) + QStringLiteral(" mi");
}

QSizeF QelMapScaleBar::size(const Measure& measure, const QFont& font) {
  const double labelWidth = QFontMetricsF(font).horizontalAdvance(measure.label);
  return QSizeF(horizontalPadding * 2 + measure.barWidth + spacing + labelWidth, height);
}

void QelMapScaleBar::paint(QPainter& painter, QPointF origin, const Measure& measure,
                           const Style& style) {
  const QSizeF capsule = size(measure, style.font);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);

  painter.setBrush(style.surface);
  painter.drawRoundedRect(QRectF(origin, capsule), height / 2, height / 2);

  const double w = measure.barWidth;
  const double left = origin.x() + horizontalPadding;
  const double middle = origin.y() + height / 2;
  QColor ink = style.foreground;
  // Scales the colour's own alpha, so a translucent foreground stays translucent; the label keeps
  // the full colour.
  ink.setAlphaF(ink.alphaF() * 0.85f);
  painter.setBrush(ink);
  painter.drawRoundedRect(QRectF(left, middle - barHeight / 2, w, barHeight), barHeight / 2,
                          barHeight / 2);
  if (w > 0) {
    const double top = middle - tickHeight / 2;
    painter.drawRoundedRect(QRectF(left, top, tickWidth, tickHeight), tickWidth / 2, tickWidth / 2);
    // Ends flush with the bar, but never starts left of it when the bar is narrower than a tick.
    painter.drawRoundedRect(QRectF(left + std::max(w - tickWidth, 0.0), top, tickWidth, tickHeight),
                            tickWidth / 2, tickWidth / 2);
  }

  painter.setPen(style.foreground);
  painter.setFont(style.font);
  const QRectF text(left + w + spacing, origin.y(), capsule.width() - horizontalPadding * 2 - w - spacing,
                    height);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, measure.label);
  painter.restore();
}

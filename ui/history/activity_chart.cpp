/*
 * Turns hourly counts per kind into stacked bars and paints them over a faint rounded ground. The
 * geometry is a static function of counts and size, separate from painting. Each paint recomputes
 * it for the current size and resolves colours against the current palette, so nothing is cached.
 */
#include "ui/history/activity_chart.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

#include "ui/theme/theme.h"

QelHistoryActivityChart::QelHistoryActivityChart(Hourly hourly, QWidget* parent)
    : QWidget(parent), hourly_(std::move(hourly)) {
  setFixedHeight(56);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("Activity by hour"));
}

const std::vector<QelTrackKind>& QelHistoryActivityChart::stackOrder() {
  using K = QelTrackKind;
  static const std::vector<K> order{K::aircraft, K::glider, K::station, K::vessel, K::transit, K::drone, K::balloon};
  return order;
}

std::vector<QelHistoryActivityChart::Segment> QelHistoryActivityChart::segments(const Hourly& hourly, double width,
                                                                                double height) {
  auto countOf = [](const std::map<QelTrackKind, int64_t>& hour, QelTrackKind kind) {
    const auto found = hour.find(kind);
    return found == hour.end() ? int64_t{0} : found->second;
  };
  // Starting at 1 keeps the divisor below above zero when no hour has a count.
  int64_t peak = 1;
  for (const auto& hour : hourly) {
    int64_t total = 0;
    // Only stacked kinds count towards the peak, so an undrawn kind cannot shrink the bars.
    for (const QelTrackKind kind : stackOrder()) total += countOf(hour, kind);
    peak = std::max(peak, total);
  }
  std::vector<Segment> out;
  if (hourly.empty()) return out;
  const double slot = width / static_cast<double>(hourly.size());
  // With 24 hours over 240 points, a slot is 10 and a bar 8, one point clear on each side.
  const double barWidth = std::max(slot - 2, 1.0);
  for (size_t i = 0; i < hourly.size(); ++i) {
    double top = height;
    for (const QelTrackKind kind : stackOrder()) {
      const int64_t count = countOf(hourly[i], kind);
      if (count < 1) continue;
      // At height 56 and peak 9, counts of 6 and 3 give heights 36 and 18, with tops at 20 and
      // then 2.
      const double h = (height - 2) * static_cast<double>(count) / static_cast<double>(peak);
      top -= h;
      out.push_back({QRectF(static_cast<double>(i) * slot + 1, top, barWidth, h), kind});
    }
  }
  return out;
}

void QelHistoryActivityChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor ground = palette().color(QPalette::WindowText);
  ground.setAlphaF(0.04f);
  QPainterPath background;
  background.addRoundedRect(QRectF(rect()), 6, 6);
  painter.fillPath(background, ground);
  for (const Segment& segment : segments(hourly_, width(), height())) {
    QColor colour = QelTheme::tint(segment.kind).resolved(palette());
    colour.setAlphaF(0.85f);
    QPainterPath path;
    path.addRoundedRect(segment.rect, 1.5, 1.5);
    painter.fillPath(path, colour);
  }
}

/*
 * Turns counts per time bucket into a strip of one-pixel columns, each a stack of coloured pieces,
 * one per kind present. `segments` does the arithmetic without painting, and `draw` fills its
 * rectangles over a rounded background. Heights are relative to the activity's peak.
 */
#include "ui/history/strip_canvas.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>
#include <algorithm>

#include "ui/theme/theme.h"

const std::vector<QelTrackKind>& QelHistoryStripCanvas::stackOrder() {
  using K = QelTrackKind;
  // Listed from the bottom up, as `segments` starts each stack at the lower edge.
  static const std::vector<QelTrackKind> order{K::aircraft, K::glider, K::station, K::vessel,
                                               K::transit,  K::drone,  K::balloon, K::gps};
  return order;
}

std::vector<QelHistoryStripCanvas::Segment> QelHistoryStripCanvas::segments(QSizeF size) const {
  std::vector<Segment> result;
  if (!activity || activity->buckets < 1 || activity->bucket <= 0) return result;
  const double peak = double(std::max<int64_t>(activity->peak(), 1));
  const int columns = std::max(int(size.width()), 1);
  const int64_t length = std::max<int64_t>(upper - lower, 1);
  const double height = size.height();
  for (int col = 0; col < columns; ++col) {
    const int64_t t0 = lower + int64_t(double(col) / double(columns) * double(length));
    const int64_t t1 = lower + int64_t(double(col + 1) / double(columns) * double(length));
    const int64_t first = (std::max(t0, activity->from) - activity->from) / activity->bucket;
    if (first >= activity->buckets) continue;
    // The column ends just before `t1`, so a bucket that starts at `t1` is left to the next
    // column.
    int64_t last = (std::max(t1 - 1, activity->from) - activity->from) / activity->bucket;
    last = std::max(std::min(last, activity->buckets - 1), first);
    // One bucket per column, the busiest it covers; the earliest among equals.
    int64_t best = first;
    int64_t bestTotal = -1;
    for (int64_t b = first; b <= last; ++b) {
      const int64_t total = activity->total(b);
      if (total > bestTotal) {
        bestTotal = total;
        best = b;
      }
    }
    // A column whose buckets are all empty gets no segments, and the background shows.
    if (bestTotal <= 0) continue;
    double y = height;
    for (QelTrackKind kind : stackOrder()) {
      const auto found = activity->active.find(kind);
      if (found == activity->active.end() || best >= int64_t(found->second.size())) continue;
      const int64_t n = found->second[size_t(best)];
      if (n <= 0) continue;
      // With height 40 and peak 10, a count of 3 is 12 high and moves `y` from 40 to 28.
      const double segment = height * double(n) / peak;
      y -= segment;
      result.push_back({col, kind, QRectF(col, y, 1, segment)});
    }
  }
  return result;
}

void QelHistoryStripCanvas::draw(QPainter& painter, QSizeF size, const QPalette& palette) const {
  painter.setRenderHint(QPainter::Antialiasing);
  QColor background = palette.color(QPalette::WindowText);
  background.setAlphaF(0.05f);
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), size), 4, 4);
  painter.fillPath(path, background);
  // Smoothing is for the rounded corners only; the one-pixel columns keep hard edges.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const Segment& segment : segments(size)) {
    QColor color = QelTheme::tint(segment.kind).resolved(palette);
    color.setAlphaF(0.85f);
    painter.fillRect(segment.rect, color);
  }
}

#include "ui/history/density_strip.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/theme/theme.h"

QelHistoryDensityStrip::QelHistoryDensityStrip(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Activity"));
  setAccessibleDescription(helpText(activity_));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void QelHistoryDensityStrip::setActivity(std::optional<QelHistoryActivity> activity) {
  if (activity == activity_) return;
  activity_ = std::move(activity);
  setAccessibleDescription(helpText(activity_));
  invalidateBars();
}

void QelHistoryDensityStrip::setSpan(int64_t lower, int64_t upper) {
  if (lower == lower_ && upper == upper_) return;
  lower_ = lower;
  upper_ = upper;
  invalidateBars();
}

void QelHistoryDensityStrip::setTime(int64_t time) {
  if (time == time_) return;
  time_ = time;
  update();
}

std::optional<double> QelHistoryDensityStrip::markerX() const {
  if (time_ < lower_ || time_ > upper_) return std::nullopt;
  return width() * double(time_ - lower_) / double(std::max<int64_t>(upper_ - lower_, 1)) - 1;
}

const std::vector<QelTrackKind>& QelHistoryDensityStrip::stackOrder() {
  using K = QelTrackKind;
  static const std::vector<QelTrackKind> order{K::aircraft, K::glider,  K::station, K::vessel,
                                               K::transit,  K::drone,   K::balloon, K::gps};
  return order;
}

int64_t QelHistoryDensityStrip::seekTime(double x, double width, int64_t lower, int64_t upper) {
  double fraction = width <= 1 ? x : x / width;
  if (!(fraction >= 0)) fraction = 0;  // NaN too
  fraction = std::min(fraction, 1.0);
  return lower + int64_t(fraction * double(upper - lower));
}

QString QelHistoryDensityStrip::helpText(const std::optional<QelHistoryActivity>& activity) {
  if (!activity) return tr("Loading");
  return QStringLiteral("Busiest: %1 at once").arg(activity->peak());
}

std::vector<QelHistoryDensityStrip::Segment> QelHistoryDensityStrip::segments(const QelHistoryActivity& activity,
                                                                              int64_t lower, int64_t upper,
                                                                              QSizeF size) {
  std::vector<Segment> result;
  if (activity.buckets < 1 || activity.bucket <= 0) return result;
  const double peak = double(std::max<int64_t>(activity.peak(), 1));
  const int columns = std::max(int(size.width()), 1);
  const int64_t length = std::max<int64_t>(upper - lower, 1);
  const double height = size.height();
  for (int col = 0; col < columns; ++col) {
    const int64_t t0 = lower + int64_t(double(col) / double(columns) * double(length));
    const int64_t t1 = lower + int64_t(double(col + 1) / double(columns) * double(length));
    const int64_t first = (std::max(t0, activity.from) - activity.from) / activity.bucket;
    if (first >= activity.buckets) continue;
    int64_t last = (std::max(t1 - 1, activity.from) - activity.from) / activity.bucket;
    last = std::max(std::min(last, activity.buckets - 1), first);
    // One bucket per column, the busiest it covers; the earliest among equals.
    int64_t best = first;
    int64_t bestTotal = -1;
    for (int64_t b = first; b <= last; ++b) {
      const int64_t total = activity.total(b);
      if (total > bestTotal) {
        bestTotal = total;
        best = b;
      }
    }
    if (bestTotal <= 0) continue;
    double y = height;
    for (QelTrackKind kind : stackOrder()) {
      const auto found = activity.active.find(kind);
      if (found == activity.active.end() || best >= int64_t(found->second.size())) continue;
      const int64_t n = found->second[size_t(best)];
      if (n <= 0) continue;
      const double segment = height * double(n) / peak;
      y -= segment;
      result.push_back({col, kind, QRectF(col, y, 1, segment)});
    }
  }
  return result;
}

void QelHistoryDensityStrip::invalidateBars() {
  barsValid_ = false;
  update();
}

void QelHistoryDensityStrip::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  if (!barsValid_ || bars_.size() != size() * ratio) {
    bars_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    bars_.setDevicePixelRatio(ratio);
    bars_.fill(Qt::transparent);
    QPainter painter(&bars_);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = palette().color(QPalette::WindowText);
    background.setAlphaF(0.05f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(path, background);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (activity_) {
      for (const Segment& segment : segments(*activity_, lower_, upper_, QSizeF(size()))) {
        QColor color = QelTheme::tint(segment.kind).resolved(palette());
        color.setAlphaF(0.85f);
        painter.fillRect(segment.rect, color);
      }
    }
    barsValid_ = true;
    ++barPaints_;
  }
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), bars_);
  if (const auto x = markerX())
    painter.fillRect(QRectF(*x, 0, 2, height()), QelTheme::aircraftTint.resolved(palette()));
}

void QelHistoryDensityStrip::seek(double x) {
  if (onSeek) onSeek(seekTime(x, width(), lower_, upper_));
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
  if (event->type() == QEvent::PaletteChange) invalidateBars();
}

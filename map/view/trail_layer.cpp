#include "map/view/trail_layer.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "map/view/painter_pixels.h"

namespace trail_layer_detail {

// The thinning of appendTrail for the trail rasteriser, fed point by point in device pixels: a
// NaN point where one run ends and the next begins, and a point closer than `minStep` to the last
// one kept held back (the run's last point is always drawn).
class Thinning {
 public:
  Thinning(std::vector<QPointF>& out, double minStep) : out(out), minStep(minStep) {}
  ~Thinning() { flush(); }

  void move(QPointF q) {
    flush();
    out.emplace_back(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
    out.push_back(q);
    kept = q;
  }
  void line(QPointF q) {
    if (std::abs(q.x() - kept.x()) + std::abs(q.y() - kept.y()) >= minStep) {
      out.push_back(q);
      kept = q;
      pending = false;
    } else {
      last = q;
      pending = true;
    }
  }

 private:
  void flush() {
    if (pending) out.push_back(last);
    pending = false;
  }

  std::vector<QPointF>& out;
  const double minStep;
  QPointF kept, last;
  bool pending = false;
};

// A trail's points (map coordinates, NaN before each run: an entry's path or its merged form),
// moved by p × scale − shift and thinned.
void appendTrailPoints(std::vector<QPointF>& out, std::span<const QPointF> points, double scale, QPointF shift,
                       double minStep) {
  Thinning thinning(out, minStep);
  bool runStarts = true;
  for (const QPointF& p : points) {
    if (std::isnan(p.x())) {
      runStarts = true;
      continue;
    }
    const QPointF q(p.x() * scale - shift.x(), p.y() * scale - shift.y());
    if (runStarts) thinning.move(q);
    else thinning.line(q);
    runStarts = false;
  }
}

std::atomic<bool> merging{true};

}  // namespace trail_layer_detail

void QelTrailLayer::setMerging(bool on) { trail_layer_detail::merging = on; }

void QelTrailLayer::appendTrail(QPainterPath& out, std::span<const QPointF> path, double zoom, QPointF offset) {
  constexpr double kMinStep = 0.5;
  QPointF kept, last;
  bool pending = false, runStarts = true;
  for (const QPointF& p : path) {
    if (std::isnan(p.x())) {
      runStarts = true;
      continue;
    }
    const QPointF q(p.x() * zoom - offset.x(), p.y() * zoom - offset.y());
    if (runStarts) {
      if (pending) out.lineTo(last);
      out.moveTo(q);
      kept = q;
      pending = false;
      runStarts = false;
    } else if (std::abs(q.x() - kept.x()) + std::abs(q.y() - kept.y()) >= kMinStep) {
      out.lineTo(q);
      kept = q;
      pending = false;
    } else {
      last = q;  // kept back; the run's last point is always drawn
      pending = true;
    }
  }
  if (pending) out.lineTo(last);
}

bool QelTrailLayer::begin(QPainter& painter, QSizeF size) {
  const std::optional<QTransform> toDevice = QelPainterPixels::plainToDevice(painter);
  if (!toDevice) return false;
  const qreal deviceRatio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
  QSize pixels = (size * deviceRatio).toSize();
  if (painter.device() && painter.device()->devType() == QInternal::Image)
    pixels = static_cast<const QImage*>(painter.device())->size();
  if (pixels.isEmpty()) return false;
  // Made by the first pass with trails to draw: a layer without any (the expired tracks while
  // none have expired) holds no image of the canvas's size.
  if (scratch.size() != pixels) scratch = QImage();
  scratchSize = pixels;
  scale = toDevice->m11();
  shift = QPointF(-toDevice->dx(), -toDevice->dy());
  ratio = deviceRatio;
  batch.clear();
  trails.clear();
  return true;
}

void QelTrailLayer::add(const QelTrackPath::Entry& entry, const QColor& colour) {
  trails.push_back(Trail{&entry, colour});
}

void QelTrailLayer::finish(QPainter& painter, double zoom, QPointF offset, double opacity) {
  namespace d = trail_layer_detail;
  if (trails.empty()) return;
  if (scratch.isNull()) {
    scratch = QImage(scratchSize, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
  }
  const double pixelScale = zoom * scale;
  const QPointF pixelShift = offset * scale + shift;
  const int level = d::merging ? QelMergedTrail::levelOf(pixelScale) : QelMergedTrail::kNoLevel;
  if (level != QelMergedTrail::kNoLevel) merged.resize(trails.size());
  batch.addMade(trails.size(), [&](size_t i, std::vector<QPointF>& out) {
    const QelTrackPath::Entry& entry = *trails[i].entry;
    const QelMergedTrail* form = nullptr;
    if (level != QelMergedTrail::kNoLevel) {
      // The entry's own, the last drawn or the one before it, while it read the whole path;
      // merged on from it when the path only grew or lost its front.
      const std::span<const QPointF> path = entry.path();
      const QelMergedTrail& kept = entry.formAt(level);
      const bool current = kept.isFormOf(path, level);
      if (!current) merged[i] = kept.formFor(path, level);
      form = current ? &kept : &merged[i];
    }
    d::appendTrailPoints(out, form && !form->whole ? std::span<const QPointF>(form->points) : entry.path(),
                         pixelScale, pixelShift, 0.5 * scale);
    return trails[i].colour;
  });
  // No worker reads the entries now: the new forms go to them, the level drawn before kept
  // beside.
  if (level != QelMergedTrail::kNoLevel)
    for (size_t i = 0; i < trails.size(); ++i) {
      trails[i].entry->keepDrawn(level, std::move(merged[i]));
      merged[i] = QelMergedTrail();
    }
  trails.clear();
  // Straight onto the painter's image from each band, when the painter draws straight into it.
  QImage* target = QelPainterPixels::directImage(painter);
  if (target && target->size() == scratch.size()) {
    const QelTrailBatch::Composite composite{target->bits(), target->bytesPerLine(), painter.opacity() * opacity};
    batch.draw(scratch, 1.75 * scale, 0, &composite);
    batch.clear();
    return;
  }
  const auto [from, to] = batch.draw(scratch, 1.75 * scale);
  batch.clear();
  if (from >= to) return;
  painter.save();
  painter.resetTransform();
  painter.setOpacity(painter.opacity() * opacity);
  const QRectF source(0, from, scratch.width(), to - from);
  painter.drawImage(QRectF(0, from / ratio, scratch.width() / ratio, (to - from) / ratio), scratch, source);
  painter.restore();
  QelTrailRasterizer::clearRows(scratch, from, to);
}

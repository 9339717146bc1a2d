#pragma once
// One cached layer of the map view: the image of a canvas as last drawn, redrawn only when the
// canvas's snapshot, its size or the device pixel ratio changes. Everything else (a hover over
// another layer, an unrelated repaint) composes the stored image.
//
// While the camera glides the layer is drawn with a margin beyond each edge, so that the next
// frames of a pan can show the stored image shifted instead of redrawing it. A stored image is
// reused only when it is exact: the same zoom (a scaled image would blur and grow heads and labels),
// no other input changed, the shifted image still covers the whole view, and it is young enough
// that tracks moving into view are not missed for long.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "common/clock.h"

// How one paint asks for a layer.
struct QelCanvasFrame {
  QelClock::TimePoint now;
  // Points drawn beyond each edge on a redraw; zero when the camera is still.
  int margin = 0;
  // Shifted images may stand in for a redraw (camera glides only).
  bool mayShift = false;
  // The oldest a shifted image may be.
  std::chrono::milliseconds maxShiftAge{100};
};

template <class Snapshot>
class QelCanvasCache {
 public:
  // Paints the layer for `snapshot` into `target`, whose top left is the view's. `render(painter,
  // snapshot, size)` paints a fresh image on a transparent background when the stored one cannot
  // serve.
  template <class Render>
  void draw(QPainter& target, const Snapshot& snapshot, QSize size, qreal devicePixelRatio, const QelCanvasFrame& frame,
            Render&& render) {
    if (const std::optional<QPointF> at = reusableAt(snapshot, size, devicePixelRatio, frame)) {
      target.drawImage(*at, stored);
      return;
    }
    redraw(snapshot, size, devicePixelRatio, frame, render);
    target.drawImage(QPointF(-storedMargin, -storedMargin), stored);
  }

  // Where the stored image goes in the view to show `snapshot`, or nothing when it must be redrawn.
  std::optional<QPointF> reusableAt(const Snapshot& snapshot, QSize size, qreal devicePixelRatio,
                                    const QelCanvasFrame& frame) const {
    if (!last || size != lastSize || devicePixelRatio != lastRatio) return std::nullopt;
    const QPointF origin(-storedMargin, -storedMargin);
    // An unchanged layer is never stale; a still camera wants the image without a margin back
    // (the landing of a glide redraws).
    if (snapshot == *last && (frame.mayShift || storedMargin == frame.margin)) return origin;
    if (!frame.mayShift || snapshot.zoom != last->zoom) return std::nullopt;
    if (frame.now - drawnAt >= frame.maxShiftAge) return std::nullopt;
    Snapshot moved = snapshot;
    moved.offset = last->offset;
    if (!(moved == *last)) return std::nullopt;
    // A map point p stored at p × z − o0 (plus the margin) belongs at p × z − o1; the image is
    // placed to the nearest pixel, never scaled.
    const QPointF shift = last->offset - snapshot.offset;
    if (std::abs(shift.x()) > storedMargin || std::abs(shift.y()) > storedMargin) return std::nullopt;
    return origin + shift;
  }

  // How often the layer has been drawn; tests watch it to see what redrew.
  int renderCount() const { return renders; }

 private:
  template <class Render>
  void redraw(const Snapshot& snapshot, QSize size, qreal devicePixelRatio, const QelCanvasFrame& frame,
              Render& render) {
    const int margin = frame.margin > 0 ? frame.margin : 0;
    const QSize area = size + QSize(2 * margin, 2 * margin);
    const QSize pixels = (QSizeF(area) * devicePixelRatio).toSize();
    if (stored.size() != pixels) stored = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    stored.setDevicePixelRatio(devicePixelRatio);
    stored.fill(Qt::transparent);
    {
      QPainter painter(&stored);
      render(painter, widened(snapshot, margin), QSizeF(area));
    }
    last = snapshot;
    lastSize = size;
    lastRatio = devicePixelRatio;
    storedMargin = margin;
    drawnAt = frame.now;
    ++renders;
  }

  // The snapshot as seen by a canvas whose origin lies `margin` points above and left of the view.
  static Snapshot widened(const Snapshot& snapshot, int margin) {
    Snapshot s = snapshot;
    if (margin == 0) return s;
    const QPointF by(margin, margin);
    s.offset -= by;
    if constexpr (requires { s.obstacles; })
      for (QRectF& rect : s.obstacles) rect.translate(by);
    return s;
  }

  std::optional<Snapshot> last;
  QSize lastSize;
  qreal lastRatio = 0;
  int storedMargin = 0;
  QelClock::TimePoint drawnAt;
  QImage stored;
  int renders = 0;
};

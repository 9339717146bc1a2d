#pragma once
// One cached layer of the map view: the image of a canvas as last drawn, redrawn only when the
// canvas's snapshot, its size or the device pixel ratio changes. Everything else (a hover over
// another layer, an unrelated repaint) composes the stored image.

#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <optional>
#include <utility>

template <class Snapshot>
class QelCanvasCache {
 public:
  // The layer's image for this snapshot; `render(painter, snapshot, size)` paints a fresh one on
  // a transparent image when the stored one is out of date.
  template <class Render>
  const QImage& image(const Snapshot& snapshot, QSize size, qreal devicePixelRatio, Render&& render) {
    if (last && *last == snapshot && size == lastSize && devicePixelRatio == lastRatio) return stored;
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    if (stored.size() != pixels) stored = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    stored.setDevicePixelRatio(devicePixelRatio);
    stored.fill(Qt::transparent);
    {
      QPainter painter(&stored);
      render(painter, snapshot, QSizeF(size));
    }
    last = snapshot;
    lastSize = size;
    lastRatio = devicePixelRatio;
    ++renders;
    return stored;
  }

  // How often the layer has been drawn; tests watch it to see what redrew.
  int renderCount() const { return renders; }

 private:
  std::optional<Snapshot> last;
  QSize lastSize;
  qreal lastRatio = 0;
  QImage stored;
  int renders = 0;
};

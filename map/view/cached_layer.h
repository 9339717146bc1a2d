#pragma once
// A map view layer drawn from an equatable snapshot into a cached image (QelCanvasCache): each
// paint asks the layer's owner for the snapshot of the viewport, and the image is redrawn only
// when the snapshot, the size or the pixel ratio changed, or a camera glide cannot reuse it.
// A layer without a snapshot source paints nothing; it can still be drawn directly.

#include <QtGui/QPainter>

#include <functional>
#include <utility>

#include "map/view/canvas_cache.h"
#include "map/view/map_view_layer.h"

template <class Snapshot>
class QelCachedLayer : public QelMapViewLayer {
 public:
  using SnapshotSource = std::function<Snapshot(const QelMapViewport& viewport)>;

  explicit QelCachedLayer(int zOrder, SnapshotSource source = {}) : order(zOrder), source(std::move(source)) {}

  int zOrder() const override { return order; }

  void paint(QPainter& painter, const QelMapViewport& viewport, const QelCanvasFrame& frame) override {
    if (!source) return;
    const Snapshot snapshot = source(viewport);
    if (!drawsAnything(snapshot)) return;
    cache.draw(painter, snapshot, viewport.camera.viewSize.toSize(), viewport.devicePixelRatio, frame,
               [this](QPainter& p, const Snapshot& s, QSizeF size) { render(p, s, size); });
  }

  // How often the layer has drawn its image; tests watch it to see what redrew.
  int renderCount() const { return cache.renderCount(); }

 protected:
  // Draws the snapshot onto a transparent image of `size` points.
  virtual void render(QPainter& painter, const Snapshot& snapshot, QSizeF size) = 0;
  // False: the snapshot shows nothing, and neither the cache nor the view is drawn into.
  virtual bool drawsAnything(const Snapshot&) const { return true; }

 private:
  int order;
  SnapshotSource source;
  QelCanvasCache<Snapshot> cache;
};

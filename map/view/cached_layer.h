#pragma once
// A map view layer drawn from an equatable snapshot into a cached image (QelCanvasCache): each
// paint asks the layer's owner for the snapshot of the viewport, and the image is redrawn only
// when the snapshot, the size or the pixel ratio changed. In a view the exact image is drawn on a
// render pool and the paint composes the newest finished one; alone, the layer draws where it is
// painted. A layer without a snapshot source paints nothing; it can still be drawn directly.
//
// The drawing job calls the derived layer's render(), which reads the derived layer's members:
// every derived layer stops its workers in its own destructor (stopWorkers()), before those go.
// The cache stops them again in its own, too late for anything but this class's members.

#include <QtGui/QPainter>

#include <functional>
#include <utility>

#include "map/view/canvas_cache.h"
#include "map/view/map_view_layer.h"

template <class Snapshot>
class QelCachedLayer : public QelMapViewLayer {
 public:
  using SnapshotSource = std::function<Snapshot(const QelMapViewport& viewport)>;
  // Turns the view's snapshot into the one the layer's own drawing thread reads (for state that
  // only that thread may touch); runs where the image is drawn.
  using RenderInput = std::function<void(Snapshot& snapshot)>;

  explicit QelCachedLayer(int zOrder, SnapshotSource source = {}) : order(zOrder), source(std::move(source)) {}

  int zOrder() const override { return order; }

  void paint(QPainter& painter, const QelMapViewport& viewport, const QelCanvasFrame& frame) override {
    exact = true;
    if (!source) return;
    const Snapshot snapshot = source(viewport);
    if (!drawsAnything(snapshot)) return cache.fillBackground(painter, snapshot, viewport.camera.viewSize.toSize());
    cache.draw(painter, snapshot, viewport.camera.viewSize.toSize(), viewport.devicePixelRatio, frame,
               [this](QPainter& p, const Snapshot& s, QSizeF size) { renderInput(p, s, size); });
    exact = cache.showedExact();
  }

  std::optional<QelPlacedImage> placeAtRest(const QelMapViewport& viewport, const QelCanvasFrame& frame) override {
    exact = true;
    if (!source) return QelPlacedImage{};
    if (frame.inMotion) return std::nullopt;
    const Snapshot snapshot = source(viewport);
    if (!drawsAnything(snapshot)) {
      if (cache.hasBackground()) return std::nullopt;
      return QelPlacedImage{};
    }
    std::optional<QelPlacedImage> placed =
        cache.placeAtRest(snapshot, viewport.camera.viewSize.toSize(), viewport.devicePixelRatio, frame,
                          [this](QPainter& p, const Snapshot& s, QSizeF size) { renderInput(p, s, size); });
    exact = cache.showedExact();
    return placed;
  }

  void seeFinishedImages(std::function<void(const QelFinishedImage&)> finishing) override {
    cache.setFinishing(std::move(finishing));
  }

  void drawOnWorkers(QThreadPool& pool, std::function<void()> finished) override {
    cache.setRenderPool(
        &pool, [this](QPainter& p, const Snapshot& s, QSizeF size) { renderInput(p, s, size); },
        std::move(finished));
  }
  void stopWorkers() override { cache.stopRenders(); }
  bool showedExact() const override { return exact; }
  bool isDrawing() const override { return cache.isDrawing(); }
  bool coversView() const override { return source && cache.hasBackground(); }

  // The layer covers the view from now on, its images made opaque over `background(snapshot)`
  // (QelCanvasCache::setBackground); for the lowest layer of a view.
  void setBackground(std::function<QColor(const Snapshot&)> background) { cache.setBackground(std::move(background)); }

  // The snapshot of the newest image the layer has composed or can compose, or null.
  const Snapshot* shownSnapshot() const { return cache.shownSnapshot(); }

  void setRenderInput(RenderInput input) { renderInputFn = std::move(input); }

  // How often the layer has drawn its image; tests watch it to see what redrew.
  int renderCount() const { return cache.renderCount(); }
  // How many of its images stopped before they were done, superseded.
  int stoppedRenderCount() const { return cache.stoppedRenderCount(); }

 protected:
  // Draws the snapshot onto a transparent image of `size` points.
  virtual void render(QPainter& painter, const Snapshot& snapshot, QSizeF size) = 0;
  // False: the snapshot shows nothing, and neither the cache nor the view is drawn into.
  virtual bool drawsAnything(const Snapshot&) const { return true; }

 private:
  void renderInput(QPainter& painter, const Snapshot& snapshot, QSizeF size) {
    if (!renderInputFn) return render(painter, snapshot, size);
    Snapshot own = snapshot;
    renderInputFn(own);
    render(painter, own, size);
  }

  int order;
  SnapshotSource source;
  RenderInput renderInputFn;
  QelCanvasCache<Snapshot> cache;
  bool exact = true;
};

#pragma once
// One layer of the map view: the view fills the water colour (unless the lowest layer covers the
// view) and then has each layer paint itself for the paint's viewport, from the lowest z-order up; a layer whose content changed asks
// the view to paint again. The base map, the expired and
// current tracks and the user's position are layers; a new overlay is one more layer added to
// the view (QelMapView::addLayer), between two of those by its order.

#include <functional>
#include <optional>

#include "map/view/canvas_cache.h"
#include "map/view/map_viewport.h"
#include "map/view/placed_image.h"

class QPainter;
class QThreadPool;

class QelMapViewLayer {
 public:
  // The orders of the view's own layers, lowest first.
  static constexpr int kBaseMapOrder = 100;
  static constexpr int kExpiredTracksOrder = 200;
  static constexpr int kCurrentTracksOrder = 300;
  static constexpr int kPositionOrder = 400;

  virtual ~QelMapViewLayer() = default;

  // Lower orders are drawn first, beneath; layers of one order in the order they were added.
  virtual int zOrder() const = 0;
  // Paints the layer into `painter`, whose top left is the view's, for `viewport`; `frame` says
  // how far the paint may reuse an image drawn before (during camera glides).
  virtual void paint(QPainter& painter, const QelMapViewport& viewport, const QelCanvasFrame& frame) = 0;

  // A layer that can draw its exact image off the GUI thread does so on `pool` from now on, and
  // calls `finished` (on the worker) whenever an image is done. The others ignore it.
  virtual void drawOnWorkers(QThreadPool& pool, std::function<void()> finished) {
    (void)pool;
    (void)finished;
  }
  // From now on `finishing` sees each exact image the layer's workers draw, on the worker, before
  // any paint can show it; right after drawOnWorkers. Layers that draw no images ignore it.
  virtual void seeFinishedImages(std::function<void(const QelFinishedImage&)> finishing) { (void)finishing; }
  // At rest: when this frame's paint of the layer comes down to one stored image drawn unmoved and
  // unscaled, or to nothing, does the paint's work but the drawing (its snapshot made, a new image
  // asked for) and returns that image, which the view then draws or composes with the others.
  // Otherwise nothing, and the view calls paint() as for any other layer.
  virtual std::optional<QelPlacedImage> placeAtRest(const QelMapViewport& viewport, const QelCanvasFrame& frame) {
    (void)viewport;
    (void)frame;
    return std::nullopt;
  }
  // Cancels what waits to be drawn and waits for what is being drawn; before the layer goes.
  virtual void stopWorkers() {}
  // Whether an image of the layer is waiting to be drawn or being drawn.
  virtual bool isDrawing() const { return false; }
  // Whether every paint covers the whole view with opaque pixels, so that nothing beneath shows.
  virtual bool coversView() const { return false; }
  // Whether the last paint showed the layer's exact image for its inputs (not a moved one).
  virtual bool showedExact() const { return true; }

  // What the layer shows changed: the view paints again (once, however many layers ask).
  void needsRepaint() const {
    if (needsRepaintHandler) needsRepaintHandler();
  }
  // Set by the view that shows the layer.
  void setNeedsRepaintHandler(std::function<void()> handler) { needsRepaintHandler = std::move(handler); }

 private:
  std::function<void()> needsRepaintHandler;
};

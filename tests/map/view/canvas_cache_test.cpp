// A layer's cached image composed for another camera: during motion the last image is moved and
// scaled so that map points line up, and only the part of it that holds pixels is blended. A
// square drawn at a known map place must land where the new camera shows that place, at pixel
// ratios 1 and 2, shifted and scaled, and nothing else may change in the frame.
#include <gtest/gtest.h>

#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "map/view/band_pool.h"
#include "map/view/canvas_cache.h"
#include "map/view/layer_render_pool.h"
#include "map/view/map_snapshots.h"
#include "map/view/render_stop.h"
#include "tests/support/map_view_fixtures.h"

namespace canvas_cache_test {

struct Camera {
  double zoom = 1;
  QPointF offset;
  friend bool operator==(const Camera& a, const Camera& b) { return a.zoom == b.zoom && qelSamePoint(a.offset, b.offset); }
};

// The square of map units 200..240 on both axes, in red.
constexpr QRgb kSquare = 0xffff0000;
constexpr QRgb kGround = 0xff204060;
void drawSquare(QPainter& painter, const Camera& c, QSizeF) {
  painter.fillRect(QRectF(QPointF(200, 200) * c.zoom - c.offset, QSizeF(40, 40) * c.zoom), QColor::fromRgb(kSquare));
}

TEST(CanvasCache, AMovedImageLandsWhereTheNewCameraShowsItsPlaces) {
  qelEnsureWidgetTestApplication();
  QThreadPool pool;
  for (const qreal ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    QelCanvasCache<Camera> cache;
    cache.setRenderPool(&pool, drawSquare, [] {});
    // The images asked for are drawn, so that the next camera moves a known one.
    const auto drawn = [&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (cache.isDrawing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return !cache.isDrawing();
    };
    const QSize size(400, 300);
    QImage frame((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    const auto paint = [&](const Camera& camera, const QelCanvasFrame& how) {
      frame.fill(kGround);
      QPainter painter(&frame);
      cache.draw(painter, camera, size, ratio, how, drawSquare);
    };
    QelCanvasFrame rest;
    paint(Camera{1, QPointF(100, 100)}, rest);  // the first image, drawn in place
    const auto at = [&](QPointF point) { return frame.pixel((point * ratio).toPoint()); };
    EXPECT_EQ(at(QPointF(120, 120)), kSquare);
    EXPECT_EQ(at(QPointF(90, 120)), kGround);

    QelCanvasFrame motion;
    motion.inMotion = true;
    motion.margin = 16;
    for (const Camera& moved : {Camera{1, QPointF(60, 80)}, Camera{1.5, QPointF(200, 220)}, Camera{0.8, QPointF(40, 50)}}) {
      SCOPED_TRACE(moved.zoom);
      paint(moved, motion);
      EXPECT_FALSE(cache.showedExact());
      const QPointF topLeft = QPointF(200, 200) * moved.zoom - moved.offset;
      const double side = 40 * moved.zoom;
      EXPECT_EQ(at(topLeft + QPointF(side / 2, side / 2)), kSquare);
      EXPECT_EQ(at(topLeft + QPointF(1.5, 1.5)), kSquare);
      EXPECT_EQ(at(topLeft + QPointF(side - 1.5, side - 1.5)), kSquare);
      EXPECT_EQ(at(topLeft - QPointF(1.5, 1.5)), kGround);
      EXPECT_EQ(at(topLeft + QPointF(side + 1.5, side + 1.5)), kGround);
      ASSERT_TRUE(drawn());
      paint(Camera{1, QPointF(100, 100)}, rest);
      ASSERT_TRUE(drawn());
      paint(Camera{1, QPointF(100, 100)}, rest);
      ASSERT_TRUE(cache.showedExact());
    }
    cache.stopRenders();
  }
}

// Only the part of an image at rest that holds pixels is composed: the smallest rectangle around
// them, found for pixels at either edge of a row, on both sides of a line of sixteen and alone in
// a row, in an image whose width is no multiple of sixteen; an image without any is not kept.
TEST(CanvasCache, AnImageAtRestIsComposedFromTheRectangleOfItsPixels) {
  qelEnsureWidgetTestApplication();
  QThreadPool pool;
  const QSize size(100, 37);
  struct Case {
    std::vector<QPoint> pixels;
    QRect content;  // none: the image holds nothing
  };
  const std::vector<Case> cases = {
      {{}, QRect()},
      {{{0, 0}}, QRect(0, 0, 1, 1)},
      {{{99, 36}}, QRect(99, 36, 1, 1)},
      {{{15, 5}, {16, 6}}, QRect(15, 5, 2, 2)},
      {{{47, 3}, {17, 30}}, QRect(17, 3, 31, 28)},
      {{{96, 10}, {3, 20}, {50, 0}}, QRect(3, 0, 94, 21)},
      {{{31, 12}}, QRect(31, 12, 1, 1)},
  };
  for (const Case& c : cases) {
    const auto draw = [&](QPainter& painter, const Camera&, QSizeF) {
      for (const QPoint& pixel : c.pixels) painter.fillRect(QRect(pixel, QSize(1, 1)), QColor(0, 0, 0, 1));
    };
    QelCanvasCache<Camera> cache;
    cache.setRenderPool(&pool, draw, [] {});
    const Camera camera;
    std::optional<QelPlacedImage> placed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      placed = cache.placeAtRest(camera, size, 1, QelCanvasFrame{}, draw);
      if (!cache.showedExact()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (!cache.showedExact() && std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(cache.showedExact());
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->drawsNothing(), c.pixels.empty());
    // An image that holds nothing keeps no pixels either.
    EXPECT_EQ(placed->image.isNull(), c.pixels.empty());
    if (!c.pixels.empty()) {
      EXPECT_EQ(placed->source, c.content) << c.pixels.front().x();
    }
    cache.stopRenders();
  }
}

// A cache with a background covers the whole frame, whatever the target held: at rest and moved
// it shows the pixels of today's frame (the ground filled, the transparent image blended over it),
// the ground standing where a moved image leaves the view.
TEST(CanvasCache, ALayerWithABackgroundCoversTheFrameWithTheSamePixels) {
  qelEnsureWidgetTestApplication();
  constexpr QRgb kStale = 0xff00ff00;  // what the target held before the paint
  const auto drawLayer = [](QPainter& painter, const Camera& c, QSizeF size) {
    drawSquare(painter, c, size);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 90, 250, 110));  // half transparent, antialiased edges blended
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(260, 180) * c.zoom - c.offset, 50 * c.zoom, 30 * c.zoom);
  };
  QThreadPool pool;
  for (const qreal ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    QelCanvasCache<Camera> covering, plain;
    covering.setBackground([](const Camera&) { return QColor::fromRgb(kGround); });
    for (QelCanvasCache<Camera>* cache : {&covering, &plain}) cache->setRenderPool(&pool, drawLayer, [] {});
    const QSize size(400, 300);
    const auto paint = [&](QelCanvasCache<Camera>& cache, QRgb before, const Camera& camera,
                           const QelCanvasFrame& how) {
      QImage frame((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
      frame.setDevicePixelRatio(ratio);
      frame.fill(before);
      QPainter painter(&frame);
      cache.draw(painter, camera, size, ratio, how, drawLayer);
      return frame;
    };
    const auto drawn = [&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while ((covering.isDrawing() || plain.isDrawing()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return !covering.isDrawing() && !plain.isDrawing();
    };
    const Camera home{1, QPointF(100, 100)};
    QelCanvasFrame rest, motion;
    motion.inMotion = true;
    EXPECT_EQ(paint(covering, kStale, home, rest), paint(plain, kGround, home, rest));
    for (const Camera& moved : {Camera{1, QPointF(40, 70)}, Camera{1.5, QPointF(200, 220)}, Camera{0.7, QPointF(30, 20)}}) {
      SCOPED_TRACE(moved.zoom);
      const QImage shown = paint(covering, kStale, moved, motion);
      EXPECT_FALSE(covering.showedExact());
      EXPECT_EQ(shown, paint(plain, kGround, moved, motion));
      EXPECT_EQ(shown.pixel(1, 1), kGround) << "the corner the moved image left";
      ASSERT_TRUE(drawn());
      paint(covering, kStale, home, rest);
      paint(plain, kGround, home, rest);
      ASSERT_TRUE(drawn());
      EXPECT_EQ(paint(covering, kStale, home, rest), paint(plain, kGround, home, rest));
      ASSERT_TRUE(covering.showedExact());
    }
    covering.stopRenders();
    plain.stopRenders();
  }
}

// What a moved image of a layer with a background leaves uncovered (a drag's leading edge, every
// edge of a zoom out) shows the coarse backdrop drawn around the last image at rest, the map's
// places where the camera shows them, never the bare background.
TEST(CanvasCache, WhatAMovedImageUncoversShowsTheBackdropNotTheBackground) {
  qelEnsureWidgetTestApplication();
  constexpr QRgb kWater = 0xff0000a0, kLand = 0xff30a030;
  const auto render = [](QPainter& painter, const Camera& camera, QSizeF size) {
    painter.fillRect(QRectF(QPointF(), size), QColor::fromRgb(kLand));
    drawSquare(painter, camera, size);
  };
  QThreadPool pool;
  QelCanvasCache<Camera> cache;
  cache.setBackground([](const Camera&) { return QColor::fromRgb(kWater); });
  cache.setRenderPool(&pool, render, [] {});
  const QSize size(400, 300);
  QImage frame(size, QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&](const Camera& camera, const QelCanvasFrame& with) {
    frame.fill(Qt::black);
    QPainter painter(&frame);
    cache.draw(painter, camera, size, 1, with, render);
  };
  // At rest the square lies just beyond the right edge.
  const Camera rest{1, QPointF(-200, -30)};
  paint(rest, QelCanvasFrame{});
  ASSERT_TRUE(cache.showedExact());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (cache.isDrawing() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(cache.isDrawing());
  QelCanvasFrame motion;
  motion.inMotion = true;
  motion.margin = 16;
  const auto waterPixels = [&] {
    int count = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) count += frame.pixel(x, y) == kWater;
    return count;
  };
  {
    SCOPED_TRACE("a drag that brings the square in");
    const Camera dragged{1, rest.offset + QPointF(60, 0)};
    paint(dragged, motion);
    ASSERT_FALSE(cache.showedExact());
    EXPECT_EQ(waterPixels(), 0);
    const QPoint square = (QPointF(220, 220) * dragged.zoom - dragged.offset).toPoint();
    EXPECT_EQ(frame.pixel(square), kSquare);
    EXPECT_EQ(frame.pixel(square + QPoint(30, 0)), kLand);
  }
  {
    SCOPED_TRACE("a zoom out about the centre");
    const QPointF centre = (rest.offset + QPointF(200, 150)) / rest.zoom;
    const Camera out{rest.zoom / 1.6, centre * (rest.zoom / 1.6) - QPointF(200, 150)};
    paint(out, motion);
    ASSERT_FALSE(cache.showedExact());
    EXPECT_EQ(waterPixels(), 0);
    const QPoint square = (QPointF(220, 220) * out.zoom - out.offset).toPoint();
    EXPECT_EQ(frame.pixel(square), kSquare);
  }
  cache.stopRenders();
}

}  // namespace canvas_cache_test

namespace canvas_cache_test {

// A job drawing an image stops between its bands when a request for an image at rest comes for
// another camera, and what it drew is never shown; an image asked for during motion (a refresh
// with a margin) leaves the running one to finish, and so does a request that comes back to the
// very image being drawn, or one that comes long after the layer last showed a new image (a
// stream of requests would otherwise keep every image from coming).
TEST(CanvasCache, AnImageAtRestForAnotherCameraStopsTheOneBeingDrawn) {
  qelEnsureWidgetTestApplication();
  const Camera first{1, QPointF(100, 100)}, other{1, QPointF(130, 100)};
  struct Case {
    const char* what;
    bool inMotion;
    std::vector<Camera> then;  // asked for while the first is drawn
    int stopped, bands;
    std::chrono::milliseconds after{0};  // since the first image was shown
  };
  for (const Case& c : {Case{"at rest elsewhere", false, {other}, 1, 4}, Case{"a motion refresh", true, {other}, 0, 8},
                        Case{"elsewhere and back", false, {other, first}, 0, 4},
                        Case{"long after the last image", false, {other}, 0, 8, std::chrono::seconds(1)}}) {
    SCOPED_TRACE(c.what);
    QThreadPool pool;
    std::mutex mutex;
    std::condition_variable changed;
    int begun = 0, bandsDrawn = 0;
    bool opened = false;
    const auto render = [&](QPainter& painter, const Camera& camera, QSizeF size) {
      {
        std::unique_lock lock(mutex);
        ++begun;
        changed.notify_all();
        changed.wait(lock, [&] { return opened; });
      }
      for (int band = 0; band < 4; ++band) {
        if (QelRenderStop::requested()) return;
        drawSquare(painter, camera, size);
        std::lock_guard lock(mutex);
        ++bandsDrawn;
      }
    };
    QelCanvasCache<Camera> cache;
    const QSize size(400, 300);
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    QelCanvasFrame rest, motion;
    motion.inMotion = true;
    motion.margin = 16;
    motion.now = rest.now + std::chrono::seconds(1);  // past the refresh
    const QelCanvasFrame& how = c.inMotion ? motion : rest;
    const auto paint = [&](const Camera& camera, const QelCanvasFrame& with) {
      frame.fill(kGround);
      QPainter painter(&frame);
      cache.draw(painter, camera, size, 1, with, drawSquare);
    };
    paint(Camera{1, QPointF(0, 0)}, rest);  // the first image, drawn in place
    cache.setRenderPool(&pool, render, [] {});
    paint(first, rest);
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return begun == 1; }));
    }
    QelCanvasFrame asking = how;
    asking.now += c.after;
    for (const Camera& camera : c.then) paint(camera, asking);
    {
      std::lock_guard lock(mutex);
      opened = true;
      changed.notify_all();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cache.isDrawing() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(cache.isDrawing());
    EXPECT_EQ(cache.stoppedRenderCount(), c.stopped);
    EXPECT_EQ(bandsDrawn, c.bands);
    paint(c.then.back(), how);
    EXPECT_TRUE(cache.showedExact());
    cache.stopRenders();
  }
}

// An image whose drawing left bands out while it was stopped is never shown as exact, even when
// it is asked for again before it is done: a speculative image stopped by the next request at
// rest, and wanted again (a hover onto a head and off, a scroll whose camera comes back) while
// the drawing is past its bands. The band pool and the render pool are the real ones; the first
// band is held, so that the stop comes while it runs, and so is the phase after the bands, so
// that the stop is lifted before the drawing's last look.
TEST(CanvasCache, AnImageThatLeftBandsOutIsNeverShownAsExact) {
  qelEnsureWidgetTestApplication();
  constexpr int kBands = 8;
  const QSize size(200, 160);
  const int bandHeight = size.height() / kBands;
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false, bandHeld = false, bandOpen = false, pastBands = false, phaseOpen = false;
  const auto wait = [&](std::unique_lock<std::mutex>& lock, bool& what) {
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return what; });
  };
  const auto set = [&](bool& what) {
    std::lock_guard lock(mutex);
    what = true;
    changed.notify_all();
  };
  const auto render = [&](QPainter& painter, const Camera&, QSizeF) {
    bool holding;
    {
      std::lock_guard lock(mutex);
      holding = std::exchange(armed, false);
    }
    // One thread: the bands run in order, those after the first left out once the stop is up.
    QelBandPool::instance().run(kBands, 1, [&](int band, int) {
      if (holding && band == 0) {
        std::unique_lock lock(mutex);
        bandHeld = true;
        changed.notify_all();
        changed.wait(lock, [&] { return bandOpen; });
      }
      painter.fillRect(QRect(0, band * bandHeight, size.width(), bandHeight), QColor::fromRgb(kSquare));
    });
    if (holding) {
      std::unique_lock lock(mutex);
      pastBands = true;
      changed.notify_all();
      changed.wait(lock, [&] { return phaseOpen; });
    }
  };
  QelCanvasCache<Camera> cache;
  cache.setRenderPool(&QelLayerRenderPool::instance(), render, [] {});
  QImage frame(size, QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&](const Camera& camera, const QelCanvasFrame& with) {
    frame.fill(kGround);
    QPainter painter(&frame);
    cache.draw(painter, camera, size, 1, with, render);
  };
  const Camera a{1, QPointF(0, 0)}, b{1, QPointF(40, 0)}, c{1, QPointF(80, 0)};
  QelCanvasFrame rest;
  paint(a, rest);  // the first image, drawn in place
  const auto speculating = [&](std::chrono::milliseconds after) {
    QelCanvasFrame f;
    f.now = rest.now + after;
    f.inMotion = true;
    f.margin = 16;
    f.speculate = true;
    return f;
  };
  set(armed);
  paint(b, speculating(std::chrono::milliseconds(10)));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(wait(lock, bandHeld));
  }
  paint(c, speculating(std::chrono::milliseconds(30)));  // stops the image of b
  set(bandOpen);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(wait(lock, pastBands));
  }
  paint(b, speculating(std::chrono::milliseconds(35)));  // b after all
  set(phaseOpen);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (cache.isDrawing() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(cache.isDrawing());
  QelCanvasFrame after = rest;
  after.now += std::chrono::milliseconds(40);
  paint(b, after);
  ASSERT_TRUE(cache.showedExact());
  for (int band = 0; band < kBands; ++band)
    EXPECT_EQ(frame.pixel(size.width() / 2, band * bandHeight + bandHeight / 2), kSquare) << "band " << band;
  EXPECT_GE(cache.stoppedRenderCount(), 1);
  cache.stopRenders();
}

}  // namespace canvas_cache_test

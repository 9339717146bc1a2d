#pragma once
// One cached layer of the map view: the image of a canvas as last drawn, redrawn only when the
// canvas's snapshot, its size or the device pixel ratio changes. Everything else (a hover over
// another layer, an unrelated repaint) composes the stored image.
//
// Two ways to draw. Alone (no render pool set) the cache draws on the calling thread whenever the
// snapshot changed, as canvases drawn outside a view need. In a view it hands the drawing to a
// render pool instead: each exact image is drawn on a worker for one (snapshot, size, ratio,
// margin) request, one job per layer at a time, and a request that comes while a job runs replaces
// the one waiting (the newest wins; the superseded one is never drawn). Until the exact image is
// there, a paint composes the newest finished image moved and scaled to the paint's camera, and a
// finished image calls the finished handler on the worker, so that the view paints again.
//
// A request for an image at rest (no margin) also stops the job drawing another one: the drawing
// looks at the stop between its phases and bands (QelRenderStop) and what it made is thrown away,
// so that an image nobody waits for any more never delays the one the user does. Only while the
// layer has shown a new image lately (or the motion began lately): a stream of requests, each
// stopping the one before, would otherwise keep every image from coming. An image that left
// anything out is never shown, even when the stop was lifted before it was done.
//
// Threads: draw(), setRenderPool() and stopRenders() belong to the GUI thread; the render function
// runs on one thread at a time (the worker of the running job, or the GUI thread for the very
// first image, when no job was ever asked for), so what a canvas keeps between passes needs no lock.
//
// At rest a view may take the stored image instead of having it drawn (placeAtRest), to compose it
// with the other layers' images into one picture, and see each finished image on its worker before
// a draw() can take it (setFinishing), to compose the picture with it there.
//
// A cache with a background (the lowest layer of a view, over the water) turns each image into an
// opaque one on the thread that draws it: the layer's transparent image over the background, the
// very blend a frame would make. A frame then copies the image instead of blending it. Where a
// moved image leaves the view uncovered (a drag's leading edges, every edge of a zoom out) the
// frame shows the backdrop: a coarse image of the region around the last image at rest,
// kBackdropReach times as wide and high at a pixel ratio of one, that the job draws after that
// image when nothing else waits (from a zoom that far out, the layer draws in a few
// milliseconds). Only beyond the backdrop is the background filled. A moved image or backdrop
// that is scaled is read as premultiplied ARGB (scalable()), the form the raster engine scales
// fastest: a zoom out scales the backdrop over most of the view in every frame.

#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QThreadPool>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "common/clock.h"
#include "map/view/layer_render_pool.h"
#include "map/view/placed_image.h"
#include "map/view/render_stop.h"

// How one paint asks for a layer.
struct QelCanvasFrame {
  QelClock::TimePoint now;
  // The camera is moving (a drag, a wheel burst, a pinch, a glide): layers compose their last image
  // moved and scaled, and ask for a fresh exact one at most every `refresh` (four times that while
  // the zoom changes, and not before the zoom has changed that long).
  bool inMotion = false;
  // Points drawn beyond each edge of images asked for during motion, so that moving them leaves no
  // edge empty.
  int margin = 0;
  std::chrono::milliseconds refresh{100};
  // During motion: the camera may come to rest where it is (a wheel notch, a pause within a
  // burst), so the image at rest for it is asked for now, to be done, often, by the time the
  // motion ends. Shown as exact as soon as it is there while the camera stays.
  bool speculate = false;
};

template <class Snapshot>
class QelCanvasCache {
 public:
  using Render = std::function<void(QPainter& painter, const Snapshot& snapshot, QSizeF size)>;

  QelCanvasCache() = default;
  QelCanvasCache(const QelCanvasCache&) = delete;
  QelCanvasCache& operator=(const QelCanvasCache&) = delete;
  ~QelCanvasCache() { stopRenders(); }

  // From now on exact images are drawn on `pool` by `render`, which must stay callable until
  // stopRenders() returns; `finished` runs on the worker after each image.
  void setRenderPool(QThreadPool* pool, Render render, std::function<void()> finished) {
    stopRenders();
    std::lock_guard lock(shared->mutex);
    shared->stopped = false;
    shared->pool = pool;
    shared->render = std::move(render);
    shared->finished = std::move(finished);
  }
  // Drops the waiting request and waits for the running job. Later requests are not drawn.
  void stopRenders() {
    std::unique_lock lock(shared->mutex);
    shared->stopped = true;
    shared->stop = true;
    shared->queued.reset();
    shared->idle.wait(lock, [&] { return !shared->running; });
  }

  // From now on every draw() covers the whole target: images are made opaque over the colour
  // `background(snapshot)` gives, and what no image covers is filled with it. GUI thread.
  void setBackground(std::function<QColor(const Snapshot&)> background) { backgroundOf = std::move(background); }
  bool hasBackground() const { return bool(backgroundOf); }
  // Fills the target's `size` with the background, as a draw() that has no image to show must.
  void fillBackground(QPainter& target, const Snapshot& snapshot, QSize size) const {
    if (backgroundOf) target.fillRect(QRect(QPoint(), size), backgroundOf(snapshot));
  }

  // Paints the layer for `snapshot` into `target`, whose top left is the view's. Without a render
  // pool, `render(painter, snapshot, size)` paints a fresh image on a transparent background when
  // the stored one cannot serve.
  template <class Draw>
  void draw(QPainter& target, const Snapshot& snapshot, QSize size, qreal devicePixelRatio, const QelCanvasFrame& frame,
            Draw&& render) {
    switch (prepare(snapshot, size, devicePixelRatio, frame, render)) {
      case Shows::exact: return drawInPlace(target, size);
      case Shows::moved: return compose(target, snapshot, size);
      case Shows::nothing: return fillBackground(target, snapshot, size);
    }
  }

  // What a draw() at rest would show when it comes down to the stored image unmoved and unscaled,
  // or to nothing at all: the draw's work is done (a finished image taken, a new one asked for)
  // and nothing is drawn, so that the caller can compose it with other layers' images. Nothing
  // during motion, or where the image would be moved, scaled or the background filled around it;
  // a draw() then does it all over.
  template <class Draw>
  std::optional<QelPlacedImage> placeAtRest(const Snapshot& snapshot, QSize size, qreal devicePixelRatio,
                                            const QelCanvasFrame& frame, Draw&& render) {
    if (frame.inMotion) return std::nullopt;
    switch (prepare(snapshot, size, devicePixelRatio, frame, render)) {
      case Shows::exact: break;
      case Shows::moved:
        if (!unmoved(snapshot, size, devicePixelRatio)) return std::nullopt;
        break;
      case Shows::nothing:
        if (backgroundOf) return std::nullopt;
        return QelPlacedImage{};
    }
    if (backgroundOf && !opaqueShown()) return std::nullopt;
    return placed(*shown);
  }

  // From now on `finishing` sees each image a worker has drawn, on that worker, before any
  // draw() can take it. GUI thread, with no job running (right after setRenderPool).
  void setFinishing(std::function<void(const QelFinishedImage&)> finishing) {
    std::lock_guard lock(shared->mutex);
    shared->finishing = std::move(finishing);
  }

  // The snapshot of the newest image the GUI thread has, or null.
  const Snapshot* shownSnapshot() const { return shown ? &shown->request.snapshot : nullptr; }
  // Whether a request waits or is being drawn.
  bool isDrawing() const {
    std::lock_guard lock(shared->mutex);
    return shared->running;
  }
  static constexpr int kZoomingRefreshFactor = 4;
  // How much wider and higher than the view the backdrop reaches.
  static constexpr double kBackdropReach = 3;
  // The snapshot of the backdrop the GUI thread has, or null.
  const Snapshot* backdropSnapshot() const { return backdrop ? &backdrop->request.snapshot : nullptr; }

  // Whether the last draw() showed the exact image of its snapshot.
  bool showedExact() const { return lastExact; }
  // How often the layer has been drawn; tests watch it to see what redrew.
  int renderCount() const { return shared->renders.load(); }
  // How many images were stopped before they were done, superseded.
  int stoppedRenderCount() const { return shared->stoppedRenders.load(); }
  // Images stop others only while the layer showed a new image within this many refreshes (or
  // the motion began within them).
  static constexpr int kStoppingRefreshes = 4;

 private:
  enum class Shows { exact, moved, nothing };

  // Takes a finished image, asks for the exact one when the shown one cannot serve, and says what
  // a draw() shows.
  template <class Draw>
  Shows prepare(const Snapshot& snapshot, QSize size, qreal devicePixelRatio, const QelCanvasFrame& frame,
                Draw& render) {
    adoptFinished(frame.now);
    if (!frame.inMotion)
      motionSince.reset();
    else if (!motionSince)
      motionSince = frame.now;
    const bool speculating = frame.inMotion && frame.speculate;
    const Request atRest{snapshot, size, devicePixelRatio, 0, backgroundOf ? backgroundOf(snapshot) : QColor()};
    if (isExact(snapshot, size, devicePixelRatio, frame.inMotion)) {
      lastExact = true;
      // One drawn with a margin serves only while the motion lasts.
      if (speculating && !isExact(snapshot, size, devicePixelRatio, false) && !(asked && asked->sameAs(atRest)))
        askAt(atRest, frame);
      return Shows::exact;
    }
    Request wanted = atRest;
    if (frame.inMotion && !speculating) wanted.margin = std::max(frame.margin, 0);
    if (!usesPool() || (!shown && !asked)) {
      // Alone, or the first image of a layer in a view: drawn here, so that the first frame is
      // not empty.
      shown = std::move(*paint(wanted, render));
      shownAt = frame.now;
      ++shared->renders;
      lastExact = true;
      if (usesPool()) askBackdrop(shown->request);
      return Shows::exact;
    }
    lastExact = false;
    if (speculating) {
      if (!(asked && asked->sameAs(wanted))) askAt(wanted, frame);
      return shown ? Shows::moved : Shows::nothing;
    }
    // While the zoom changes, a fresh image would only hold back the exact one at the rest, since
    // jobs are not cut short: it is asked for far less often than while the camera pans.
    // A zoom asks for its first image only once it has gone on that long: a wheel burst is over
    // sooner, and an image drawn for one of its notches would keep a render thread from the exact
    // one when the camera rests.
    const bool zooming = shown && shown->request.snapshot.zoom != snapshot.zoom;
    const auto pace = zooming ? frame.refresh * kZoomingRefreshFactor : frame.refresh;
    std::optional<QelClock::TimePoint> since = askedAt;
    if (zooming && motionSince) since = since ? std::max(*since, *motionSince) : *motionSince;
    if (!(asked && asked->sameAs(wanted)) && (!frame.inMotion || !since || frame.now - *since >= pace))
      askAt(wanted, frame);
    return shown ? Shows::moved : Shows::nothing;
  }

  struct Request {
    Snapshot snapshot;
    QSize size;
    qreal ratio = 1;
    int margin = 0;
    QColor background;  // invalid: the image stays transparent
    bool sameAs(const Request& other) const {
      return snapshot == other.snapshot && size == other.size && ratio == other.ratio && margin == other.margin;
    }
  };
  struct Image {
    Request request;
    QImage image;  // null when it holds nothing (an empty `content`)
    uint64_t sequence = 0;
    // The image's pixels that are not transparent lie within this rectangle (image pixels); the
    // rest adds nothing to a frame, so a frame blends only this part.
    QRect content;
  };
  // What the GUI thread and the layer's job share.
  struct Shared {
    std::mutex mutex;
    std::condition_variable idle;
    QThreadPool* pool = nullptr;
    Render render;
    std::function<void()> finished;
    std::function<void(const QelFinishedImage&)> finishing;
    std::optional<Request> queued;
    std::optional<Request> drawing;  // the running job's
    std::optional<Image> done;  // the newest finished image the GUI thread has not taken yet
    // The image at rest whose backdrop is to be drawn once nothing else waits, the one the newest
    // backdrop was drawn around, and that backdrop while the GUI thread has not taken it.
    std::optional<Request> backdropWanted;
    std::optional<Request> backdropAround;
    std::optional<Image> backdropDone;
    bool drawingBackdrop = false;
    uint64_t nextSequence = 0;
    bool running = false;
    bool stopped = false;
    // The running job's image is no longer wanted; read by the drawing (QelRenderStop).
    std::atomic<bool> stop{false};
    // The running job's drawing left something out while it was stopped.
    std::atomic<bool> leftOut{false};
    std::atomic<int> renders{0};
    std::atomic<int> stoppedRenders{0};
  };

  bool usesPool() const {
    std::lock_guard lock(shared->mutex);
    return shared->pool != nullptr && !shared->stopped;
  }

  // An image serves as it is when it was drawn for this very snapshot, size and ratio; at rest
  // only one drawn without a margin does (a wider canvas may place labels otherwise).
  bool isExact(const Snapshot& snapshot, QSize size, qreal ratio, bool inMotion) const {
    if (!shown) return false;
    const Request& r = shown->request;
    const QColor background = backgroundOf ? backgroundOf(snapshot) : QColor();
    return r.snapshot == snapshot && r.size == size && r.ratio == ratio && (inMotion || r.margin == 0) &&
           r.background == background;
  }

  void adoptFinished(QelClock::TimePoint now) {
    std::lock_guard lock(shared->mutex);
    if (shared->backdropDone) {
      backdrop = std::move(shared->backdropDone);
      shared->backdropDone.reset();
    }
    if (!shared->done) return;
    if (!shown || shown->sequence < shared->done->sequence) {
      shown = std::move(shared->done);
      shownAt = now;
    }
    shared->done.reset();
  }

  void askAt(const Request& request, const QelCanvasFrame& frame) {
    // The newest image shown, or the motion's start, is recent: stopping the running job will not
    // keep every image from coming.
    std::optional<QelClock::TimePoint> lately = shownAt;
    if (motionSince) lately = lately ? std::max(*lately, *motionSince) : *motionSince;
    const bool stops = request.margin == 0 && lately && frame.now - *lately < frame.refresh * kStoppingRefreshes;
    ask(request, stops);
    askedAt = frame.now;
  }

  // `stops`: the running job stops when it draws another image.
  void ask(const Request& request, bool stops) {
    asked = request;
    std::lock_guard lock(shared->mutex);
    if (shared->running && shared->drawing && shared->drawing->sameAs(request)) {
      // Asked for again while it is being drawn: it is wanted after all, and nothing else is
      // (what the drawing left out while it was stopped has it drawn again).
      shared->stop = false;
      shared->queued.reset();
      return;
    }
    shared->queued = request;
    if (shared->running) {
      // A backdrop never holds back an image.
      if (stops || shared->drawingBackdrop) shared->stop = true;
      return;
    }
    shared->running = true;
    shared->pool->start([state = shared] { work(*state); });
  }

  // The backdrop around `image` (an opaque image at rest) is drawn once nothing else waits.
  void askBackdrop(const Request& image) {
    if (!backgroundOf || image.margin != 0) return;
    std::lock_guard lock(shared->mutex);
    if (shared->stopped || (shared->backdropAround && shared->backdropAround->sameAs(image))) return;
    shared->backdropWanted = image;
    if (shared->running) return;
    shared->running = true;
    shared->pool->start([state = shared] { work(*state); });
  }

  // The backdrop's request around an image at rest: the same scene from kBackdropReach times as
  // far out, centred where the image is, the view's size in pixels.
  static Request backdropRequest(const Request& image) {
    Request r = image;
    r.ratio = 1;
    const QPointF half(image.size.width() / 2.0, image.size.height() / 2.0);
    const QPointF centre = (image.snapshot.offset + half) / image.snapshot.zoom;
    r.snapshot.zoom = image.snapshot.zoom / kBackdropReach;
    r.snapshot.offset = centre * r.snapshot.zoom - half;
    return r;
  }

  // The job: draws the waiting request, and the next one while another came meanwhile.
  static void work(Shared& state) {
    QelLayerRenderPool::yieldToGuiThread();
    std::unique_lock lock(state.mutex);
    while (!state.stopped && (state.queued || state.backdropWanted)) {
      if (!state.queued) {
        drawBackdrop(state, lock);
        continue;
      }
      Request request = std::move(*state.queued);
      state.queued.reset();
      state.drawing = request;
      state.stop = false;
      state.leftOut = false;
      const uint64_t sequence = ++state.nextSequence;
      lock.unlock();
      std::optional<Image> drawn;
      {
        const QelRenderStop::Scope stoppable(&state.stop, &state.leftOut);
        drawn = paint(request, state.render);
      }
      lock.lock();
      state.drawing.reset();
      // The stop may have been lifted since the drawing left something out (the image was asked
      // for again): such an image is not the exact one, and is drawn again whole when nothing
      // newer waits.
      if (state.leftOut) drawn.reset();
      if (!drawn) {
        ++state.stoppedRenders;
        if (!state.queued && !state.stop) state.queued = std::move(request);
        continue;
      }
      Image image = std::move(*drawn);
      image.sequence = sequence;
      ++state.renders;
      if (state.finishing) {
        const auto finishing = state.finishing;
        lock.unlock();
        finishing(QelFinishedImage{placed(image), request.snapshot.zoom, request.snapshot.offset, request.size,
                                   request.ratio});
        lock.lock();
      }
      state.done = std::move(image);
      if (request.background.isValid() && request.margin == 0 &&
          !(state.backdropAround && state.backdropAround->sameAs(request)))
        state.backdropWanted = request;
      if (state.finished) {
        lock.unlock();
        state.finished();
        lock.lock();
      }
    }
    state.running = false;
    state.idle.notify_all();
  }

  // With `lock` held: draws the backdrop wanted, unless a request comes meanwhile.
  static void drawBackdrop(Shared& state, std::unique_lock<std::mutex>& lock) {
    const Request around = std::move(*state.backdropWanted);
    state.backdropWanted.reset();
    state.stop = false;
    state.leftOut = false;
    state.drawingBackdrop = true;
    lock.unlock();
    std::optional<Image> drawn;
    {
      const QelRenderStop::Scope stoppable(&state.stop, &state.leftOut);
      drawn = paint(backdropRequest(around), state.render);
    }
    lock.lock();
    state.drawingBackdrop = false;
    if (!drawn || state.leftOut) {
      // Stopped by an image: drawn after it, when nothing newer is wanted by then.
      if (!state.backdropWanted) state.backdropWanted = around;
      return;
    }
    state.backdropAround = around;
    state.backdropDone = std::move(*drawn);
  }

  // Nothing when the drawing was asked to stop.
  template <class Draw>
  static std::optional<Image> paint(const Request& request, Draw& render) {
    const QSize area = request.size + QSize(2 * request.margin, 2 * request.margin);
    QImage image((QSizeF(area) * request.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(request.ratio);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      render(painter, widened(request.snapshot, request.margin), QSizeF(area));
    }
    if (QelRenderStop::requested()) return std::nullopt;
    if (request.background.isValid()) {
      // An image without an alpha channel: the raster engine copies it where it would blend one
      // that has (scaled, it is drawn through scalable()).
      QImage opaque(image.size(), QImage::Format_RGB32);
      opaque.setDevicePixelRatio(request.ratio);
      opaque.fill(request.background);
      QPainter(&opaque).drawImage(QPointF(), image);
      return Image{request, std::move(opaque), 0, QRect(QPoint(), image.size())};
    }
    const QRect content = contentOf(image);
    // An image that holds nothing adds nothing to a frame, moved or not: it keeps no pixels (a
    // layer with nothing to show, such as the position of a desktop that has none, would hold a
    // whole image of the view's size for it).
    if (content.isEmpty()) return Image{request, QImage(), 0, QRect()};
    return Image{request, std::move(image), 0, content};
  }

  // The smallest rectangle holding every pixel that is not fully transparent (premultiplied: not
  // zero), its corners on whole points so that it lands on whole pixels where the image does. An
  // image of a fractional pixel ratio keeps its whole rectangle.
  static QRect contentOf(const QImage& image) {
    const qreal ratio = image.devicePixelRatio();
    if (ratio != std::floor(ratio) || image.format() != QImage::Format_ARGB32_Premultiplied) return image.rect();
    const int width = image.width(), height = image.height();
    const auto row = [&](int y) { return reinterpret_cast<const uint32_t*>(image.constScanLine(y)); };
    // Clear stretches are read a cache line of pixels at a time, OR-ed in words of two: most of a
    // layer's image is clear, and a scan pixel by pixel reads it at a fraction of the memory's pace.
    constexpr int kLine = 16;
    const auto lineClear = [](const uint32_t* pixels) {
      uint64_t words[kLine / 2];
      std::memcpy(words, pixels, sizeof words);
      uint64_t any = 0;
      for (const uint64_t word : words) any |= word;
      return any == 0;
    };
    // The first pixel that is not clear in [from, to), or `to`.
    const auto firstSet = [&](const uint32_t* line, int from, int to) {
      int x = from;
      while (x + kLine <= to && lineClear(line + x)) x += kLine;
      while (x < to && line[x] == 0) ++x;
      return x;
    };
    // The last pixel that is not clear in [from, to), or from − 1.
    const auto lastSet = [&](const uint32_t* line, int from, int to) {
      int x = to;
      while (x - kLine >= from && lineClear(line + x - kLine)) x -= kLine;
      while (x > from && line[x - 1] == 0) --x;
      return x - 1;
    };
    const auto blank = [&](int y) { return firstSet(row(y), 0, width) == width; };
    int top = 0;
    while (top < height && blank(top)) ++top;
    if (top == height) return QRect();
    int bottom = height - 1;
    while (blank(bottom)) --bottom;
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
      const uint32_t* line = row(y);
      left = firstSet(line, 0, left);
      right = std::max(right, lastSet(line, right + 1, width));
    }
    const int unit = int(ratio);
    const auto down = [&](int v) { return v / unit * unit; };
    const auto up = [&](int v, int most) { return std::min(most, (v + unit) / unit * unit); };
    const int x0 = down(left), y0 = down(top);
    return QRect(QPoint(x0, y0), QPoint(up(right, width) - 1, up(bottom, height) - 1));
  }

  // The part of an image that holds something where it belongs unmoved, its margin beyond the
  // view's edges.
  static QelPlacedImage placed(const Image& image) {
    const qreal ratio = image.request.ratio;
    const int margin = image.request.margin;
    return QelPlacedImage{image.image, image.content,
                          QPointF(image.content.topLeft()) / ratio - QPointF(margin, margin)};
  }

  // Whether compose() would draw the shown image just where drawInPlace() does, covering as much:
  // drawn for this camera, size and ratio (a margin only reaches beyond the view).
  bool unmoved(const Snapshot& snapshot, QSize size, qreal ratio) const {
    if (!shown) return false;
    const Request& r = shown->request;
    return r.snapshot.zoom == snapshot.zoom && r.snapshot.offset.x() == snapshot.offset.x() &&
           r.snapshot.offset.y() == snapshot.offset.y() && r.size == size && r.ratio == ratio;
  }

  // The exact image where it belongs, its margin beyond the view's edges.
  void drawInPlace(QPainter& target, QSize size) const {
    if (!opaqueShown()) fillBackground(target, shown->request.snapshot, size);
    placed(*shown).drawOn(target);
  }

  // The shown image moved and scaled to the snapshot's camera. A map point p stored at
  // p × z0 − o0 (plus the margin) belongs at p × z1 − o1: scale z1 / z0, and the translation
  // that carries the stored origin there. A pure shift is placed to the nearest pixel.
  void compose(QPainter& target, const Snapshot& snapshot, QSize size) const {
    const Snapshot& drawn = shown->request.snapshot;
    if (!(drawn.zoom > 0) || !(snapshot.zoom > 0)) return fillBackground(target, snapshot, size);
    const double scale = snapshot.zoom / drawn.zoom;
    const QPointF stored = drawn.offset - QPointF(shown->request.margin, shown->request.margin);
    const QPointF origin = stored * scale - snapshot.offset;
    const QRect& content = shown->content;
    const qreal ratio = shown->request.ratio;
    const QPointF corner = QPointF(content.topLeft()) / ratio;
    const QSizeF area = QSizeF(content.size()) / ratio;
    const QRectF placed = scale == 1 ? QRectF(QPointF(std::round(origin.x()), std::round(origin.y())) + corner, area)
                                     : QRectF(origin + corner * scale, area * scale);
    if (opaqueShown()) {
      // The backdrop only where the moved image leaves the view: beyond the pixels it wholly
      // covers; the background beyond the backdrop.
      const QRegion uncovered = QRegion(QRect(QPoint(), size)).subtracted(wholePixels(placed));
      const bool backdropServes = backdrop && sameScene(backdrop->request, shown->request);
      // Filled only beyond what the backdrop wholly covers: a zoom out uncovers most of the view,
      // and filling it first would write each of its pixels twice.
      const QRegion bare = backdropServes ? uncovered.subtracted(backdropCovers(snapshot)) : uncovered;
      for (const QRect& part : bare) target.fillRect(part, shown->request.background);
      if (backdropServes)
        for (const QRect& part : uncovered) drawBackdropPart(target, snapshot, part);
    } else {
      fillBackground(target, snapshot, size);
    }
    if (content.isEmpty()) return;
    if (scale == 1) return target.drawImage(placed.topLeft(), shown->image, QRectF(content));
    // Into a target rectangle rather than through a scaled painter: the raster engine's scaling
    // blit then takes about half the time, which a full-screen frame of several layers needs.
    target.drawImage(placed, scalable(shown->image), QRectF(content));
  }

  // The image's very pixels as the raster engine scales them fastest. An opaque RGB32 image is
  // read as premultiplied ARGB, which its pixels already are (RGB32 keeps 0xff in the alpha
  // byte): no pixel is converted or copied, and the scaling blit of that form takes about two
  // thirds of the time it takes for RGB32, onto either target format. Unscaled, RGB32 is copied
  // faster, so the image itself stays RGB32. The view lives no longer than the image.
  static QImage scalable(const QImage& image) {
    if (image.format() != QImage::Format_RGB32) return image;
    QImage view(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                QImage::Format_ARGB32_Premultiplied);
    view.setDevicePixelRatio(image.devicePixelRatio());
    return view;
  }

  // Whether two requests show the same scene, whatever their camera.
  static bool sameScene(const Request& a, const Request& b) {
    Snapshot moved = a.snapshot;
    moved.zoom = b.snapshot.zoom;
    moved.offset = b.snapshot.offset;
    return moved == b.snapshot && a.background == b.background;
  }

  // Where the backdrop lies in the view (points) as the snapshot's camera shows it, and its scale:
  // a map point p stored at p × zb − ob belongs at p × z − o. None when a camera has no zoom.
  struct BackdropPlace {
    QRectF rect;
    double scale;
  };
  std::optional<BackdropPlace> backdropPlace(const Snapshot& snapshot) const {
    const Snapshot& drawn = backdrop->request.snapshot;
    if (!(drawn.zoom > 0) || !(snapshot.zoom > 0)) return std::nullopt;
    const double scale = snapshot.zoom / drawn.zoom;
    return BackdropPlace{QRectF(drawn.offset * scale - snapshot.offset, QSizeF(backdrop->image.size()) * scale),
                         scale};
  }

  // The view points whose every pixel the backdrop covers as the snapshot's camera shows it.
  QRect backdropCovers(const Snapshot& snapshot) const {
    const std::optional<BackdropPlace> place = backdropPlace(snapshot);
    return place ? wholePixels(place->rect) : QRect();
  }

  // The view pixels that `placed` (view points) covers whole.
  static QRect wholePixels(const QRectF& placed) {
    return QRect(QPoint(int(std::ceil(placed.left())), int(std::ceil(placed.top()))),
                 QPoint(int(std::floor(placed.right())) - 1, int(std::floor(placed.bottom())) - 1));
  }

  // The part `part` (view points) of the backdrop as the snapshot's camera shows it.
  void drawBackdropPart(QPainter& target, const Snapshot& snapshot, const QRect& part) const {
    const std::optional<BackdropPlace> place = backdropPlace(snapshot);
    if (!place) return;
    const QPointF corner = place->rect.topLeft();
    const double scale = place->scale;
    // The backdrop's pixels under the part, within the backdrop.
    const QRectF source = QRectF((QPointF(part.topLeft()) - corner) / scale, QSizeF(part.size()) / scale)
                              .intersected(QRectF(QPointF(), QSizeF(backdrop->image.size())));
    if (source.isEmpty()) return;
    target.drawImage(QRectF(corner + source.topLeft() * scale, source.size() * scale), scalable(backdrop->image),
                     source);
  }

  // Whether the shown image covers all it is drawn over.
  bool opaqueShown() const { return shown->request.background.isValid(); }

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

  std::function<QColor(const Snapshot&)> backgroundOf;
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::optional<Image> shown;      // the newest image the GUI thread has
  std::optional<Image> backdrop;   // the newest backdrop the GUI thread has
  std::optional<Request> asked;    // the last request handed to the pool
  std::optional<QelClock::TimePoint> askedAt;
  std::optional<QelClock::TimePoint> shownAt;  // when the GUI thread took the shown image
  std::optional<QelClock::TimePoint> motionSince;  // the first frame of the running motion
  bool lastExact = false;
};

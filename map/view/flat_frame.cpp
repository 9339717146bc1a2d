/*
 * Keeps finished map pictures and makes missing ones on other threads, all through one
 * mutex-guarded state. A paint either gets a kept picture or leaves a request for the single pool
 * job, while a layer's worker can compose ahead from the last picture asked for. Both routes meet
 * in make(), which drops the lock while pixels are blended, so state read before it may have
 * changed afterwards.
 */
#include "map/view/flat_frame.h"

#include <QtCore/QRectF>
#include <QtCore/QThreadPool>
#include <QtGui/QPainter>

#include <algorithm>
#include <iterator>
#include <utility>

#include "map/view/layer_render_pool.h"

void QelFlatFrame::setPool(QThreadPool* pool, std::function<void()> finished) {
  std::lock_guard lock(shared->mutex);
  shared->pool = pool;
  shared->finished = std::move(finished);
}

void QelFlatFrame::stop() {
  std::unique_lock lock(shared->mutex);
  shared->stopped = true;
  shared->queued.reset();
  // jobRunning also covers a pool job that has not begun or is inside the finished callback, so
  // the pool must still run a started job or this wait never ends.
  shared->idle.wait(lock, [&] { return shared->running == 0 && !shared->jobRunning; });
}

const QImage* QelFlatFrame::find(const QelFlatPicture& picture) {
  std::lock_guard lock(shared->mutex);
  shared->last = picture;
  if (const Made* made = shared->find(picture)) {
    // This copy shares the pixels, so they outlive the kept entry if a worker evicts it during the
    // paint.
    shownImage = made->image;
    return &shownImage;
  }
  if (!shared->pool || shared->stopped) return nullptr;
  if ((shared->queued && *shared->queued == picture) || (shared->composing && *shared->composing == picture))
    return nullptr;
  shared->queued = picture;
  if (!shared->jobRunning) {
    shared->jobRunning = true;
    // The job holds its own reference to the state, which keeps the mutex alive until work()
    // returns.
    shared->pool->start([state = shared] { work(*state); });
  }
  return nullptr;
}

void QelFlatFrame::imageFinished(const void* layer, const QelFinishedImage& image) {
  std::unique_lock lock(shared->mutex);
  if (shared->stopped || !shared->last) return;
  QelFlatPicture picture = *shared->last;
  const auto at = std::find(picture.layers.begin(), picture.layers.end(), layer);
  if (at == picture.layers.end()) return;
  // Where the image lands is known for the camera it was drawn for only.
  if (image.zoom != picture.zoom || image.offset.x() != picture.offset.x() || image.offset.y() != picture.offset.y() ||
      image.size != picture.size || image.ratio != picture.ratio)
    return;
  QelPlacedImage& placed = picture.images[size_t(std::distance(picture.layers.begin(), at))];
  if (placed == image.placed) return;
  placed = image.placed;
  // Another layer's image finishing before the next paint adds to this picture, not to the one
  // without it.
  shared->last = picture;
  if (shared->find(picture)) return;
  // Passes the local copy, because a paint may replace last while the lock is released.
  make(*shared, lock, picture);
}

void QelFlatFrame::work(Shared& state) {
  QelLayerRenderPool::yieldToGuiThread();
  std::unique_lock lock(state.mutex);
  while (state.queued && !state.stopped) {
    state.composing = std::move(state.queued);
    // A moved-from optional still holds a value, so without this reset the loop would never end.
    state.queued.reset();
    make(state, lock, *state.composing);
    state.composing.reset();
    if (state.finished) {
      // The mutex is not recursive, so a callback that reached find() would deadlock if it were
      // still held.
      lock.unlock();
      state.finished();
      lock.lock();
    }
  }
  // Cleared under the same lock as the loop's last check, so a later request starts a new job
  // instead of being stranded.
  state.jobRunning = false;
  state.idle.notify_all();
}

const QelFlatFrame::Made* QelFlatFrame::Shared::find(const QelFlatPicture& picture) const {
  const auto found = std::find_if(kept.begin(), kept.end(), [&](const Made& made) { return made.picture == picture; });
  return found == kept.end() ? nullptr : &*found;
}

void QelFlatFrame::make(Shared& state, std::unique_lock<std::mutex>& lock, const QelFlatPicture& picture) {
  ++state.running;
  lock.unlock();
  QImage image = compose(picture);
  lock.lock();
  --state.running;
  ++state.compositions;
  // Another thread may have kept the same picture while the lock was released.
  if (!state.find(picture)) {
    QelFlatPicture identity = picture;
    for (QelPlacedImage& placed : identity.images) placed = placed.withoutPixels();
    state.kept.push_back(Made{std::move(identity), std::move(image)});
    // With A and B kept, adding C makes three, so A goes.
    if (state.kept.size() > kKept) state.kept.erase(state.kept.begin());
  }
  state.idle.notify_all();
}

QImage QelFlatFrame::compose(const QelFlatPicture& picture) {
  // An 800x600 view at ratio 1.5 gets 1200x900 pixels, while painting still uses 800x600
  // coordinates.
  QImage image((QSizeF(picture.size) * picture.ratio).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(picture.ratio);
  image.fill(picture.fill.isValid() ? picture.fill : QColor(Qt::black));
  QPainter painter(&image);
  for (const QelPlacedImage& placed : picture.images) placed.drawOn(painter);
  return image;
}

int QelFlatFrame::compositions() const {
  std::lock_guard lock(shared->mutex);
  return shared->compositions;
}

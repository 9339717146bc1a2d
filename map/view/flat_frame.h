#pragma once
// The resting picture of a map view as one opaque image. At rest every layer's paint comes down to
// a stored image drawn unmoved (QelPlacedImage); the view hands those, with the water beneath,
// to find(), and once the same picture has been composed off the GUI thread a paint copies it
// instead of blending the layers one by one over a full screen.
//
// A picture is composed on the layer render pool when a paint asks for one it does not have (the
// newest request wins), and, so that a layer's new image reaches the screen in one copy as well,
// on the layer's own worker as soon as the image is drawn and before a paint can take it: the
// picture the view asked for last, with that layer's image replaced (and those of layers that
// finished since), when the new image lands unmoved for that picture's camera (imageFinished()).
//
// Threads: find() and stop() belong to the GUI thread; imageFinished() runs on any worker.

#include <QtCore/QPointF>
#include <QtCore/QSize>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "map/view/placed_image.h"

class QThreadPool;

// What a paint at rest shows: the water colour (invalid where the lowest image covers the view)
// and each layer's image, lowest first, for one camera.
struct QelFlatPicture {
  QSize size;
  qreal ratio = 1;
  double zoom = 1;
  QPointF offset;
  QColor fill;
  std::vector<const void*> layers;  // who placed each image, by identity
  std::vector<QelPlacedImage> images;

  friend bool operator==(const QelFlatPicture& a, const QelFlatPicture& b) {
    return a.size == b.size && a.ratio == b.ratio && a.zoom == b.zoom && a.offset.x() == b.offset.x() &&
           a.offset.y() == b.offset.y() && a.fill == b.fill && a.layers == b.layers && a.images == b.images;
  }
};

class QelFlatFrame {
 public:
  QelFlatFrame() = default;
  QelFlatFrame(const QelFlatFrame&) = delete;
  QelFlatFrame& operator=(const QelFlatFrame&) = delete;
  ~QelFlatFrame() { stop(); }

  // Compositions the view asks for run on `pool`; `finished` runs on the worker after each.
  void setPool(QThreadPool* pool, std::function<void()> finished);
  // Waits for every running composition; none starts afterwards.
  void stop();

  // The composed image of `picture`, or null; then it is asked for. The image stays valid until
  // the next call.
  const QImage* find(const QelFlatPicture& picture);
  // A layer's worker drew `image` for the layer `layer`: composes the picture the next paint will
  // show with it, on this thread, when it replaces that layer's image in the last one asked for.
  void imageFinished(const void* layer, const QelFinishedImage& image);

  // The picture drawn over the water, as a paint would draw it; the image is opaque.
  static QImage compose(const QelFlatPicture& picture);
  // How many pictures have been composed; tests watch it.
  int compositions() const;

 private:
  // A picture composed, its layers' placements kept without their pixels: what a kept picture
  // is compared by, while the layers' images it was made of can go as soon as the layers let go.
  struct Made {
    QelFlatPicture picture;
    QImage image;
  };
  // The newest pictures kept: two, since a paint may still ask for the one before a layer's
  // new image while the picture with it is already made.
  static constexpr size_t kKept = 2;
  struct Shared {
    mutable std::mutex mutex;
    std::condition_variable idle;
    QThreadPool* pool = nullptr;
    std::function<void()> finished;
    // The picture the view asked for last, with the images finished since then.
    std::optional<QelFlatPicture> last;
    std::optional<QelFlatPicture> queued;     // waiting for the pool
    std::optional<QelFlatPicture> composing;  // the pool's job's
    std::vector<Made> kept;                   // oldest first
    const Made* find(const QelFlatPicture& picture) const;
    int running = 0;  // compositions under way, on the pool or a layer's worker
    bool jobRunning = false;
    bool stopped = false;
    int compositions = 0;
  };
  static void work(Shared& state);
  // Composes `picture` and keeps it among the newest; `lock` is held before and after.
  static void make(Shared& state, std::unique_lock<std::mutex>& lock, const QelFlatPicture& picture);

  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  QImage shownImage;  // the GUI thread's own reference to what find() returned
};

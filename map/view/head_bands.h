#pragma once
// Heads drawn in horizontal bands of the painter's image across the band pool, each band by a
// painter of its own on the image's rows (a QImage over the same pixels, moved up by the band's
// top), so every drawing call of a head is the one it makes on the whole image, clipped to the
// band: the pixels are those of the heads drawn one by one. A head is drawn in each band it can
// reach. The bands write the painter's image between the painter's own calls, so the caller
// draws nothing else while they run.

#include <QtCore/QPointF>

#include <cstddef>
#include <functional>
#include <vector>

class QPainter;

class QelHeadBands {
 public:
  QelHeadBands() = delete;

  // Fewer heads, or fewer rows to a band, gain nothing from the threads.
  static constexpr size_t kFewestHeads = 64;
  static constexpr int kFewestRows = 64;

  struct Head {
    QPointF point;  // the painter's points
    // A head with its rings, discs and halo stays within 24 points of its point; a station's
    // range circle, area object or ambiguity circle can reach anywhere.
    bool reachesAnywhere = false;
  };
  // Draws heads[index] with the painter of band `band` (0 .. bands − 1), on the pool's worker
  // `worker`; a band is drawn by one worker, its heads in order.
  using Draw = std::function<void(QPainter& painter, int band, size_t index, int worker)>;

  // The bands for `heads` heads on the painter, or 0 when they are to be drawn one by one: the
  // painter does not draw straight into an image that the bands may share, its opacity is not
  // 1, it turns or shears, or the heads or rows are too few to gain.
  static int bandsFor(QPainter& painter, size_t heads);

  // Draws every head in `bands` bands (as bandsFor gave) in order, each in the bands it reaches.
  static void draw(QPainter& painter, int bands, const std::vector<Head>& heads, const Draw& draw);
};

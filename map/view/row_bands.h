#pragma once
// The same drawing calls made in horizontal bands of the painter's image across the band pool,
// each band by a painter of its own on a copy of the band's rows and a few clear ones beyond, with
// the painter's hints, font and transform; the band's rows are then copied back. Every call draws on
// a band the pixels it draws on the whole image there, but for the rounding of a line's cut
// where it leaves the copy's rows, which may move a pixel of a thin line by a level of 255. The
// bands write the painter's image between the painter's own calls, so the caller draws nothing
// else while they run.

#include <QtCore/QRectF>
#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <functional>

class QImage;

namespace QelRowBands {

// Rows drawn beyond a band's on either side: a multiple of every alignment asked for.
constexpr int kPadRows = 16;

// The bands for drawing on the painter, or 0 when the calls are to be made on it alone: it does
// not draw straight into an image that the bands may share, its opacity is not 1, it turns or
// shears, or the pool or the rows (at least `fewestRows` a band) are too few to gain. Up to
// `perThread` bands a thread, so that a thread done with a light band takes another.
int bandsFor(QPainter& painter, int fewestRows, int perThread = 1);

// What a band's painter takes from the painter it draws for, read before the bands run.
struct Likeness {
  explicit Likeness(const QPainter& painter);
  // Begins `band` on `rows`, an image of the painter's rows from `top` (device pixels) down,
  // drawing there as the painter would.
  void begin(QPainter& band, QImage& rows, int top) const;

  QPainter::RenderHints hints;
  QFont font;
  QTransform world;
};

// Off, every painter draws alone, as for comparing the pixels of both (on by default).
void setEnabled(bool on);

// Runs draw(band, rows, worker) for every band (`bands` as bandsFor gave) and returns when all are
// done. `rows` is the band's part of the image in the painter's user space, `worker` the band
// pool's worker running it. Bands begin at multiples of `align` rows.
void draw(QPainter& painter, int bands, int align,
          const std::function<void(QPainter& band, const QRectF& rows, int worker)>& draw);

}  // namespace QelRowBands

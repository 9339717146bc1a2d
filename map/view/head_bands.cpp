/*
 * Splits the painter's image into horizontal strips and paints the same list of heads into all of
 * them in parallel. draw works out the span of rows of each head once, on the calling thread; each
 * band then walks the whole list in order and skips heads that miss it, so overlaps stack as they
 * would one by one. It needs a non-zero count from bandsFor for the same painter, as it
 * dereferences the direct image unconditionally.
 */
#include "map/view/head_bands.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "map/view/band_pool.h"
#include "map/view/painter_pixels.h"
#include "map/view/row_bands.h"

int QelHeadBands::bandsFor(QPainter& painter, size_t heads) {
  return heads < kFewestHeads ? 0 : QelRowBands::bandsFor(painter, kFewestRows);
}

void QelHeadBands::draw(QPainter& painter, int bands, const std::vector<Head>& heads, const Draw& draw) {
  QImage& image = *QelPainterPixels::directImage(painter);
  const QTransform world = painter.worldTransform();
  const qreal ratio = image.devicePixelRatio();
  const int height = image.height();

  // The rows each head can reach.
  const double reach = 32 * std::abs(world.m22()) * ratio;
  struct Reach {
    double top, bottom;
  };
  std::vector<Reach> reaches;
  reaches.reserve(heads.size());
  for (const Head& head : heads) {
    if (head.reachesAnywhere) {
      reaches.push_back(Reach{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()});
      continue;
    }
    const double y = world.map(head.point).y() * ratio;
    // A head with no finite position gets a bottom of -1, above row 0, so no band takes it.
    reaches.push_back(std::isfinite(y) ? Reach{y - reach, y + reach} : Reach{0, -1});
  }
  uchar* const bits = image.bits();  // no copy: the image is not shared
  const qsizetype bytesPerLine = image.bytesPerLine();
  const int width = image.width();
  const QelRowBands::Likeness likeness(painter);
  QelBandPool::instance().run(bands, 0, [&](int band, int worker) {
    // Neighbouring bands compute their shared edge by the same expression, so no row is lost or
    // painted twice: 1000 rows in 3 bands give 0-333, 333-666 and 666-1000.
    const int from = int(int64_t(height) * band / bands), to = int(int64_t(height) * (band + 1) / bands);
    QImage rows(bits + from * bytesPerLine, width, to - from, bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    rows.setDevicePixelRatio(ratio);
    QPainter bandPainter;
    likeness.begin(bandPainter, rows, from);
    for (size_t i = 0; i < heads.size(); ++i)
      if (reaches[i].bottom >= from && reaches[i].top < to) draw(bandPainter, band, i, worker);
  });
}

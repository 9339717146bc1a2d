#include "map/view/row_bands.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "map/view/band_pool.h"
#include "map/view/painter_pixels.h"

namespace row_bands_detail {
std::atomic<bool> enabled = true;
}  // namespace row_bands_detail

void QelRowBands::setEnabled(bool on) { row_bands_detail::enabled = on; }

int QelRowBands::bandsFor(QPainter& painter, int fewestRows, int perThread) {
  const QelBandPool& pool = QelBandPool::instance();
  const QImage* const direct = QelPainterPixels::directImage(painter);
  if (!row_bands_detail::enabled || pool.threads() < 2 || !direct || painter.opacity() != 1) return 0;
  if (painter.worldTransform().type() > QTransform::TxScale) return 0;
  const int bands = std::min(pool.threads() * std::max(1, perThread), direct->height() / std::max(1, fewestRows));
  return bands < 2 ? 0 : bands;
}

QelRowBands::Likeness::Likeness(const QPainter& painter)
    : hints(painter.renderHints()), font(painter.font()), world(painter.worldTransform()) {}

void QelRowBands::Likeness::begin(QPainter& band, QImage& rows, int top) const {
  band.begin(&rows);
  band.setRenderHints(hints);
  band.setFont(font);
  band.setTransform(world * QTransform::fromTranslate(0, -top / rows.devicePixelRatio()));
}

void QelRowBands::draw(QPainter& painter, int bands, int align,
                       const std::function<void(QPainter& band, const QRectF& rows, int worker)>& draw) {
  QImage& image = *QelPainterPixels::directImage(painter);
  const Likeness likeness(painter);
  const QTransform toUser = likeness.world.inverted();
  const qreal ratio = image.devicePixelRatio();
  const int height = image.height();
  uchar* const bits = image.bits();  // no copy: the image is not shared
  const qsizetype bytesPerLine = image.bytesPerLine();
  const int width = image.width();
  QelBandPool::instance().run(bands, 0, [&](int band, int worker) {
    const auto edge = [&](int b) {
      if (b >= bands) return height;
      const int row = int(int64_t(height) * b / bands);
      return row - row % std::max(1, align);
    };
    const int from = edge(band), to = edge(band + 1);
    if (from >= to) return;
    // The band's rows from the image and back, and kPadRows either side: lines are cut where
    // they leave the painted rows, and a cut this near would move the pixels beside it. The
    // padding is drawn on and thrown away, and each pixel a painter blends reads only itself, so
    // it starts clear rather than as a copy of the neighbours' rows, which their bands are
    // writing back meanwhile.
    const int top = std::max(0, from - kPadRows), bottom = std::min(height, to + kPadRows);
    QImage rows(width, bottom - top, QImage::Format_ARGB32_Premultiplied);
    for (int y = top; y < bottom; ++y) {
      uchar* const line = rows.scanLine(y - top);
      if (y >= from && y < to)
        std::memcpy(line, bits + y * bytesPerLine, size_t(width) * 4);
      else
        std::memset(line, 0, size_t(width) * 4);
    }
    rows.setDevicePixelRatio(ratio);
    {
      QPainter bandPainter;
      likeness.begin(bandPainter, rows, top);
      const QRectF inPoints(0, from / ratio, width / ratio, (to - from) / ratio);
      draw(bandPainter, toUser.mapRect(inPoints), worker);
    }
    for (int y = from; y < to; ++y)
      std::memcpy(bits + y * bytesPerLine, rows.constScanLine(y - top), size_t(width) * 4);
  });
}

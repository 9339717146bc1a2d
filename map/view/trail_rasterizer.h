#pragma once
// A small antialiased line rasteriser for the map's trails. Thousands of thin polylines through
// Qt's stroker cost hundreds of milliseconds a frame; a trail is a run of short segments of one
// width and colour, so each segment is drawn here directly into a premultiplied ARGB image: the
// coverage of a pixel comes from its centre's distance to the segment (round ends for free), and
// the colour is blended source-over. The caller composites the image with the trail opacity once.

#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <array>
#include <cstddef>
#include <cstdint>

class QelTrailRasterizer {
 public:
  // Draws into `image` (Format_ARGB32_Premultiplied, pixel coordinates) with lines `width`
  // pixels wide. The image must outlive the rasteriser.
  QelTrailRasterizer(QImage& image, double width);

  void setColour(const QColor& colour);

  // One segment; nothing when a point is not finite or the segment misses the image.
  void drawSegment(QPointF a, QPointF b);
  // Consecutive points joined by segments; a non-finite point breaks the line there.
  void drawPolyline(const QPointF* points, size_t count);

  // The rows written so far, [firstRow, endRow); empty when firstRow >= endRow.
  int firstRow() const { return rowsFrom; }
  int endRow() const { return rowsTo; }

  // Clears rows [from, to) of `image` to transparent.
  static void clearRows(QImage& image, int from, int to);

 private:
  static constexpr int kTableSize = 1024;

  void blend(uint32_t* pixel, int coverage) const;

  uint8_t* bits;
  qsizetype stride;
  int width, height;
  double halfWidth;
  double reach;     // half width + half a pixel: beyond it nothing is covered
  double reach2;
  double tableScale;  // squared distance to table index
  std::array<uint8_t, kTableSize + 1> coverageByDistance2{};
  uint32_t colour = 0xff000000;  // premultiplied
  int rowsFrom = 0, rowsTo = 0;
};

#pragma once
// A small antialiased line rasteriser for the map's trails. Thousands of thin polylines through
// Qt's stroker cost hundreds of milliseconds a frame; a trail is a run of short segments of one
// width and colour, so each segment is drawn here directly into a premultiplied ARGB image: the
// coverage of a pixel comes from its centre's distance to the segment, and the colour is blended
// source-over. A polyline gets round caps at the ends of each run and round joins between its
// segments, every pixel written once per run. The caller composites the image with the trail
// opacity once.

#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

class QelTrailRasterizer {
 public:
  // Draws into `image` (Format_ARGB32_Premultiplied, pixel coordinates) with lines `width`
  // pixels wide, writing only rows [bandFrom, bandTo). The image must outlive the rasteriser.
  // What a band gets does not depend on the band: the image drawn band by band is the image
  // drawn whole.
  QelTrailRasterizer(QImage& image, double width, int bandFrom = 0, int bandTo = INT_MAX);

  void setColour(const QColor& colour);
  void setPremultipliedColour(uint32_t argb) { colour = argb; }

  // One segment with round ends; nothing when a point is not finite or the segment misses the image.
  void drawSegment(QPointF a, QPointF b);
  // Consecutive points joined by segments; a non-finite point breaks the line there. Caps go
  // only at the ends of each run, so the joints build up nothing.
  void drawPolyline(const QPointF* points, size_t count);

  // The rows written so far, [firstRow, endRow); empty when firstRow >= endRow.
  int firstRow() const { return rowsFrom; }
  int endRow() const { return rowsTo; }

  // Clears rows [from, to) of `image` to transparent.
  static void clearRows(QImage& image, int from, int to);

 private:
  friend class QelTrailBatch;
  static constexpr int kTableSize = 1024;

  // On pixels already detached: the bands of a batch share one image across threads.
  QelTrailRasterizer(uint8_t* bits, qsizetype stride, int width, int height, double lineWidth, int bandFrom,
                     int bandTo);

  // a → b; `startCap`: round start, else the pixels behind a are left to the previous segment;
  // `next`: the direction of the following segment (its join pixels are drawn here), or none
  // (zero) for a round end cap.
  void drawPiece(QPointF a, QPointF b, bool startCap, QPointF next);

  uint8_t* bits;
  qsizetype stride;
  int width, height;
  int bandFrom, bandTo;
  float halfWidth;
  float reach;  // half width + half a pixel: beyond it nothing is covered
  float reach2;
  float tableScale;  // squared distance to table index
  std::array<uint8_t, kTableSize + 2> coverageByDistance2{};
  uint32_t colour = 0xff000000;  // premultiplied
  int rowsFrom = 0, rowsTo = 0;
};

// The trails of a pass gathered first and then rasterised in horizontal bands, one band per
// worker of a small fixed pool (the calling thread takes one). Bands never share a pixel, so the
// result is the same as one band's.
class QelTrailBatch {
 public:
  void clear();
  // One polyline in one colour; points as for QelTrailRasterizer::drawPolyline.
  void add(const QPointF* points, size_t count, const QColor& colour);
  bool isEmpty() const { return polylines.empty(); }

  // Draws every polyline into `image`, in the order added, in at most `maxBands` bands of at
  // least 64 rows (0: one per hardware thread). Returns the rows written, [first, second).
  std::pair<int, int> draw(QImage& image, double width, int maxBands = 0) const;

  // The process's default for `maxBands` (0: one per hardware thread); for measurements.
  static void setDefaultMaxBands(int bands);

 private:
  struct Polyline {
    size_t begin, end;
    uint32_t colour;     // premultiplied
    double top, bottom;  // of its finite points
  };
  std::vector<QPointF> points;
  std::vector<Polyline> polylines;
};

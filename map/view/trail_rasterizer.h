#pragma once
// A small antialiased line rasteriser for the map's trails. Thousands of thin polylines through
// Qt's stroker cost hundreds of milliseconds a frame; a trail is a run of short segments of one
// width and colour, so it is drawn here directly into a premultiplied ARGB image: the coverage of
// a pixel comes from its centre's distance to the nearest segment of the polyline (round caps and
// joins, nothing built up where segments overlap), and the colour is blended source-over once
// per polyline. The caller composites the image with the trail opacity once.

#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QelTrailRasterizer {
 public:
  // Draws into `image` (Format_ARGB32_Premultiplied, pixel coordinates) with lines `width`
  // pixels wide, writing only rows [bandFrom, bandTo). The image must outlive the rasteriser.
  // What a band gets does not depend on the band: the image drawn band by band is the image
  // drawn whole. The rasteriser keeps a byte of coverage a pixel of its band while it lives.
  QelTrailRasterizer(QImage& image, double width, int bandFrom = 0, int bandTo = INT_MAX);
  ~QelTrailRasterizer();

  void setColour(const QColor& colour);
  void setPremultipliedColour(uint32_t argb) { colour = argb; }

  // One segment with round ends; nothing when a point is not finite or the segment misses the image.
  void drawSegment(QPointF a, QPointF b);
  // Consecutive points joined by segments; a non-finite point breaks the line there. The whole
  // polyline is one stroke: where its segments overlap, nothing builds up.
  void drawPolyline(const QPointF* points, size_t count);

  // The rows written so far, [firstRow, endRow); empty when firstRow >= endRow.
  int firstRow() const { return rowsFrom; }
  int endRow() const { return rowsTo; }

  // Clears rows [from, to) of `image` to transparent.
  static void clearRows(QImage& image, int from, int to);

  // Whether the stamp may use the eight-lane instructions of cores that have them (the
  // default), process-wide; the pixels are the same either way. For tests and measurements.
  static void setWideLanes(bool allowed);

 private:
  friend class QelTrailBatch;
  // The coverage of the polyline being drawn; a rasteriser keeps its own, a batch one per worker.
  class Coverage;

  // A segment clipped as drawPolyline clips it, in floats.
  struct Clipped {
    float ax, ay, bx, by;
  };
  // `p` → `q` clipped to an image `width` × `height` grown by more than the reach `reach`;
  // false when a point is not finite or nothing of it is left.
  static bool clipped(QPointF p, QPointF q, int width, int height, float reach, Clipped& out);
  // Segments already clipped, as one stroke: stamped (those that miss the band drawing nothing)
  // and blended.
  void drawClipped(const Clipped* segments, size_t count);
  // The stamped coverage blended into the image, the rows written noted.
  void blendStamped();
  static float reachOf(double lineWidth) { return float(std::max(lineWidth, 0.0) / 2) + 0.5f; }

  // On pixels already detached: the bands of a batch share one image across threads, each
  // thread with a coverage of its own (`coverage`; none: the rasteriser makes its own).
  QelTrailRasterizer(uint8_t* bits, qsizetype stride, int width, int height, double lineWidth, int bandFrom,
                     int bandTo, Coverage* coverage);

  std::unique_ptr<Coverage> ownCoverage;
  Coverage* coverage;
  uint8_t* bits;
  qsizetype stride;
  int width, height;
  int bandFrom, bandTo;
  float halfWidth;
  float reach;  // half width + half a pixel: beyond it nothing is covered
  uint32_t colour = 0xff000000;  // premultiplied
  int rowsFrom = 0, rowsTo = 0;
};

// The trails of a pass gathered first and then rasterised in horizontal bands, shared out among
// the calling thread and the workers of a small fixed pool. Bands never share a pixel, so the
// result is the same as one band's. A batch is drawn by one thread at a time; it keeps the
// coverage each worker rasterises into.
class QelTrailBatch {
 public:
  QelTrailBatch();
  ~QelTrailBatch();

  void clear();
  // One polyline in one colour; points as for QelTrailRasterizer::drawPolyline.
  void add(const QPointF* points, size_t count, const QColor& colour);
  // `count` polylines whose points are made on the drawing threads, after those added so far and
  // in order of index: make(i, out) appends the points of the i-th to `out` and returns its
  // colour. Each index is made once, on any thread.
  using Maker = std::function<QColor(size_t index, std::vector<QPointF>& out)>;
  void addMade(size_t count, const Maker& make, int maxThreads = 0);
  bool isEmpty() const { return polylines.empty(); }

  // Where the bands go once drawn, when given: each band's rows are composited source-over with
  // `opacity` onto `bits` (premultiplied ARGB of the image's size, `bytesPerLine` a row) and
  // cleared in the image, on the band's own thread.
  struct Composite {
    uint8_t* bits;
    qsizetype bytesPerLine;
    double opacity;
  };

  // Draws every polyline into `image`, in the order added, on at most `maxThreads` threads (0:
  // one per hardware thread). Returns the rows written, [first, second).
  std::pair<int, int> draw(QImage& image, double width, int maxThreads = 0,
                           const Composite* composite = nullptr) const;

  // The bytes the batch keeps for its next pass: its points, stores and bins.
  size_t scratchBytes() const;

  // The process's default for `maxThreads` (0: one per hardware thread); for measurements.
  static void setDefaultMaxThreads(int threads);

 private:
  struct Polyline {
    int store;  // its points: -1 for `points`, else `madePoints[store]`
    size_t begin, end;
    uint32_t colour;  // premultiplied
  };
  // The clipped segments of a run of polylines that reach one band, each polyline's in one run.
  struct Bin {
    struct Run {
      uint32_t colour;  // premultiplied
      uint32_t end;     // of its segments in `segments`; each run begins where the one before ends
    };
    std::vector<QelTrailRasterizer::Clipped> segments;
    std::vector<Run> runs;
  };
  // Sorts the segments of polylines [from, to) into bins[first + band] by the bands whose rows
  // they reach.
  void sortIntoBands(size_t from, size_t to, size_t first, int bands, int width, int height, float reach) const;
  static Polyline polyline(int store, const std::vector<QPointF>& in, size_t begin, const QColor& colour);
  const QPointF* storeData(int store) const {
    return store < 0 ? points.data() : madePoints[size_t(store)].data();
  }

  std::vector<QPointF> points;
  std::vector<Polyline> polylines;
  // One store a chunk of made polylines; kept between passes for their capacity, about what the
  // last pass used.
  std::vector<std::vector<QPointF>> madePoints;
  size_t madeStores = 0;
  // The rasterisers' coverage, one per worker of the band pool; kept between passes.
  mutable std::vector<std::unique_ptr<QelTrailRasterizer::Coverage>> coverages;
  // Of a pass, by chunk of polylines and then by band (bins[chunk × bands + band]); kept between
  // passes for their capacity, about what the last pass used.
  mutable std::vector<Bin> bins;
};

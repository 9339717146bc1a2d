/*
 * Turns the stored FIS-B products and grids into a weather layer in projected map coordinates,
 * ready to draw. build() fills a new layer in one go: radar blocks become runs of equal bins in
 * one list per level, lightning bins become points, and products with graphics become overlays.
 * With an uninitialised projection the layer comes out without geometry. The cache hands out the
 * same layer until its key changes, so users can compare layers by pointer.
 */
#include "map/weather_layer.h"

#include <QtGui/QTransform>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "model/records/fisb_geometry.h"
#include "texts/fisb_product_texts.h"

namespace weather_layer_detail {

constexpr int kRegionalNexrad = 63;
constexpr int kConusNexrad = 64;
constexpr int kLightning = 103;
constexpr double kMetersPerNauticalMile = 1852;

std::optional<QPointF> project(const QelMercatorProjection& projection, double latitude, double longitude) {
  const auto p = projection.point(QelLocation{latitude, longitude});
  if (!p) return std::nullopt;
  return QPointF(p->x, p->y);
}

// Grids are keyed by product id as decimal text, so 63 is found under "63". Null means there is no
// such grid; otherwise the pointer is into the store's data and must not outlive it.
const QelFisbGrid* grid(const QelFisbStore& store, int productId) {
  const auto found = store.grids->find(std::to_string(productId));
  return found == store.grids->end() ? nullptr : &*found->second;
}

}  // namespace weather_layer_detail

// Shares no kind with isAdvisoryKind, so a product ends up in at most one of the layer's two
// overlay lists.
bool QelWeatherLayer::isRestrictionKind(QelFisbKind kind) {
  return kind == QelFisbKind::notamTfr || kind == QelFisbKind::notamTra || kind == QelFisbKind::notamTmoa;
}

bool QelWeatherLayer::isAdvisoryKind(QelFisbKind kind) {
  return kind == QelFisbKind::airmet || kind == QelFisbKind::sigmet || kind == QelFisbKind::convectiveSigmet ||
         kind == QelFisbKind::cwa || kind == QelFisbKind::gAirmet;
}

// The geometry code of each record picks the target: closed rings and ellipses go to `area`, open
// runs to `lines`, single positions to `points`. A vertex that cannot be projected is left out and
// the rest of its shape is kept.
QelWeatherLayer::Overlay::Overlay(const QelFisbProduct& product, const QelMercatorProjection& projection)
    : kind(product.kind), label(fisbProductTitle(product)) {
  using namespace weather_layer_detail;
  // A product's floor and ceiling rings often differ slightly and its ellipses may overlap: under
  // the even-odd rule the overlap would be left as a hole, under non-zero it reads as one shape.
  area.setFillRule(Qt::WindingFill);
  // Gathers the mean of all placed positions for `center`. A vertex of a drawn ring counts once,
  // an ellipse counts by its centre alone, whatever its size.
  double sumX = 0, sumY = 0;
  int64_t placed = 0;
  const auto place = [&](QPointF p) {
    sumX += p.x();
    sumY += p.y();
    ++placed;
  };
  if (projection.isInitialized) {
    for (const auto& record : product.graphics) {
      const int geometry = record.geometry;
      if (geometry == 3 || geometry == 4 || geometry == 11 || geometry == 12) {
        // One ring per altitude, in the order the altitudes first come.
        std::vector<std::pair<int, std::vector<QPointF>>> rings;
        for (const auto& vertex : record.vertices) {
          const auto* point = vertex.asPoint();
          if (!point) continue;
          const auto p = project(projection, point->latitude, point->longitude);
          if (!p) continue;
          // A linear search keeps the rings in order of first appearance, and vertices of
          // different altitudes may come interleaved.
          auto ring = std::find_if(rings.begin(), rings.end(), [&](const auto& r) { return r.first == point->altitude; });
          if (ring == rings.end()) ring = rings.insert(rings.end(), {point->altitude, {}});
          ring->second.push_back(*p);
        }
        // Points into `rings`, which must not grow from here on. A ring with exactly the points of
        // one already drawn is skipped; otherwise a shared floor and ceiling outline would be
        // stroked twice and weigh double in `center`. The same ring begun at another vertex counts
        // as different.
        std::vector<const std::vector<QPointF>*> drawn;
        const bool closed = geometry == 3 || geometry == 4;
        for (const auto& [altitude, points] : rings) {
          if (points.size() < 2) continue;
          const auto same = [&](const std::vector<QPointF>* other) {
            return std::equal(points.begin(), points.end(), other->begin(), other->end(),
                              [](QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); });
          };
          if (std::any_of(drawn.begin(), drawn.end(), same)) continue;
          drawn.push_back(&points);
          QPainterPath& path = closed ? area : lines;
          path.moveTo(points.front());
          for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
          if (closed) path.closeSubpath();
          for (const auto& p : points) place(p);
        }
      } else if (geometry == 7 || geometry == 8) {
        for (const auto& vertex : record.vertices) {
          const auto* prism = vertex.asPrism();
          if (!prism) continue;
          const auto centre = project(projection, prism->bottomLatitude, prism->bottomLongitude);
          if (!centre) continue;
          // `metres` is the ground length of one map unit at this latitude. The floor under the
          // cosine keeps it above zero at the poles. A zero xRatio makes it zero, and the test
          // below then drops the ellipse instead of dividing by it.
          const double inverseRatio = projection.xRatio == 0 ? 0 : 1 / projection.xRatio;
          const double metres =
              std::max(std::cos(prism->bottomLatitude * std::numbers::pi / 180), 0.000001) * projection.zoom * inverseRatio;
          // Written as a negation so that NaN is rejected too.
          if (!(metres > 0)) continue;
          // A radius of 10 is 18,520 metres; at 100 metres a map unit that gives 185.2 units.
          const double rx = prism->majorRadius * kMetersPerNauticalMile / metres;
          const double ry = prism->minorRadius * kMetersPerNauticalMile / metres;
          QPainterPath ellipse;
          ellipse.addEllipse(QRectF(-rx, -ry, 2 * rx, 2 * ry));
          QTransform transform;
          // Qt applies the later call first, so the ellipse turns about its own centre at the
          // origin and is then moved into place.
          transform.translate(centre->x(), centre->y());
          transform.rotateRadians(prism->alpha * std::numbers::pi / 180);
          area.addPath(transform.map(ellipse));
          place(*centre);
        }
      } else if (geometry == 9 || geometry == 10) {
        for (const auto& vertex : record.vertices) {
          const auto* point = vertex.asPoint();
          if (!point) continue;
          if (const auto p = project(projection, point->latitude, point->longitude)) {
            points.push_back(*p);
            place(*p);
          }
        }
      }
    }
  }
  // With nothing placed, `center` keeps its initial value and there is no division by zero.
  if (placed > 0) center = QPointF(sumX / double(placed), sumY / double(placed));
}

// Appends one block, 4 rows of 32 bins, to the level lists and returns the rectangles added and
// the bins they cover. Equal neighbours in a row are merged into one rectangle. With a non-empty
// `skip`, bins whose position falls in a listed block number are cut out of the runs.
std::pair<int64_t, int64_t> QelWeatherLayer::addRadarBlock(const QelFisbGridBlock& block,
                                                           std::array<RadarLevel, kRadarLevels>& levels,
                                                           const QelMercatorProjection& projection,
                                                           const std::unordered_set<int>* skip) {
  const auto b = QelFisbGeometry::blockBounds(block.blockNumber, block.scaleFactor, block.isSouthern);
  if (!projection.isInitialized) return {0, 0};
  const auto northWest = projection.point(QelLocation{b.north, b.west});
  const auto southEast = projection.point(QelLocation{b.south, b.east});
  const double xWest = northWest->x, xEast = southEast->x, yNorth = northWest->y, ySouth = southEast->y;
  // Cells divide the block evenly in map space, 1/32 across and 1/4 down; the steps in degrees
  // below serve only to find block numbers for `skip`.
  const double cellWidth = (xEast - xWest) * 0.03125, cellHeight = (ySouth - yNorth) * 0.25;
  const double latStep = (b.north - b.south) * 0.25, lonStep = (b.east - b.west) * 0.03125;
  const bool filter = skip && !skip->empty();
  int64_t rectangles = 0, bins = 0;
  // Values 2 to 7 go to levels 0 to 5; the caller has already ruled out the others.
  const auto addRun = [&](int value, double top, int from, int count) {
    levels[size_t(value - 2)].add(QRectF(xWest + cellWidth * from, top, cellWidth * count, cellHeight));
    ++rectangles;
    bins += count;
  };
  const size_t size = block.bins.size();
  for (int r = 0; r < 4; ++r) {
    const double top = yNorth + cellHeight * r;
    // The number of the first block in the band 1/15 degree high that holds the row's middle:
    // latitude 40.02 gives floor(600.3) = 600 bands. Taking the middle keeps rounding errors from
    // tipping a row into the next band.
    const int rowBase =
        int(std::floor((b.north - latStep * (r + 0.5)) / (1.0 / 15))) * QelFisbGeometry::kBlocksPerBand;
    for (int c = 0; c < 32;) {
      const size_t index = size_t(r * 32 + c);
      // Bins missing from a short block read as 0 and draw nothing.
      const int v = index < size ? block.bins[index] : 0;
      if (v < 2 || v > 7) {
        ++c;
        continue;
      }
      // Stops at the end of the row, as the next bin in the array lies at the other side of the
      // block.
      int e = c + 1;
      while (e < 32 && size_t(r * 32 + e) < size && block.bins[size_t(r * 32 + e)] == v) ++e;
      if (!filter) {
        addRun(v, top, c, e - c);
      } else {
        // Start of the piece not yet added. For a run over bins 4 to 9 with 6 and 7 skipped, bins
        // 4 and 5 are added at k = 6, `gathered` moves to 7 and then 8, and bins 8 and 9 are added
        // after the loop.
        int gathered = c;
        for (int k = c; k < e; ++k) {
          double lon = b.west + lonStep * (k + 0.5);
          // Columns count eastwards from 0 in steps of 0.8 degrees: -97 becomes 263, which is
          // column 328.
          if (lon < 0) lon += 360;
          int column = int(std::floor(lon / 0.8));
          // From this number on, two columns share one block under the even number, so column 329
          // is looked up as 328.
          if (rowBase + column >= QelFisbGeometry::kWideBlocksFrom) column &= ~1;
          if (skip->contains(rowBase + column)) {
            if (k > gathered) addRun(v, top, gathered, k - gathered);
            gathered = k + 1;
          }
        }
        if (e > gathered) addRun(v, top, gathered, e - gathered);
      }
      c = e;
    }
  }
  return {rectangles, bins};
}

std::shared_ptr<const QelWeatherLayer> QelWeatherLayer::build(const QelFisbStore& store,
                                                              const QelMercatorProjection& projection,
                                                              const Options& options) {
  using namespace weather_layer_detail;
  const auto started = std::chrono::steady_clock::now();
  auto layer = std::make_shared<QelWeatherLayer>();
  if (options.radar) {
    const QelFisbGrid* regional = grid(store, kRegionalNexrad);
    const QelFisbGrid* conus = grid(store, kConusNexrad);
    // Block numbers the regional grid covers. The national bins there are left out, so the two
    // pictures never lie on top of each other. The low three bits of a key are not part of the
    // block number and are shifted off.
    std::unordered_set<int> skip;
    if (regional)
      for (const auto& [key, heard] : regional->blocks.covered()) skip.insert(int(key >> 3));
    // Room for a storm-filled picture (about six runs a block) at once: growing the lists by
    // doubling copied them and faulted in fresh pages several times over. Room never written to
    // costs no memory.
    const size_t blocks = (conus ? conus->blocks.size() : 0) + (regional ? regional->blocks.size() : 0);
    for (auto& level : layer->radar) level.rectangles.reserve(blocks * 6);
    for (const QelFisbGrid* g : {conus, regional}) {
      if (!g) continue;
      for (const auto& [key, block] : g->blocks) {
        const auto [rectangles, bins] =
            addRadarBlock(block, layer->radar, projection, g->productId == kConusNexrad ? &skip : nullptr);
        layer->radarRectangles += rectangles;
        layer->radarBins += bins;
      }
    }
  }
  if (options.lightning && projection.isInitialized) {
    if (const QelFisbGrid* strikes = grid(store, kLightning)) {
      for (const auto& [key, block] : strikes->blocks) {
        const auto b = QelFisbGeometry::blockBounds(block.blockNumber, block.scaleFactor, block.isSouthern);
        const double lonStep = (b.east - b.west) / 32, latStep = (b.north - b.south) / 4;
        for (size_t i = 0; i < block.bins.size(); ++i) {
          // Only the low three bits count, and 0 and 7 give no mark. Of the rest, 1 and 2 are
          // ordinary and 3 to 6 heavy.
          const int v = block.bins[i] & 7;
          if (v == 0 || v == 7) continue;
          // Bins run west to east, then southwards by row: bin 37 is row 1, column 5. The mark
          // goes to the middle of its cell.
          const double top = b.north - latStep * double(i / 32), left = b.west + lonStep * double(i % 32);
          if (const auto p = project(projection, top - latStep / 2, left + lonStep / 2))
            layer->lightning.push_back({*p, v > 2});
        }
      }
    }
  }
  if (options.restrictions || options.advisories) {
    // The overlays keep the order of the store. A product whose positions all fail to project
    // still gets one, with nothing in it to draw.
    for (const auto& [id, product] : *store.products) {
      if (product->graphics.empty()) continue;
      if (options.restrictions && isRestrictionKind(product->kind))
        layer->restrictions.emplace_back(*product, projection);
      else if (options.advisories && isAdvisoryKind(product->kind))
        layer->advisories.emplace_back(*product, projection);
    }
  }
  layer->buildTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return layer;
}

// Remembers one layer only, so alternating between two sets of options rebuilds it on each call. A
// layer replaced here lives on while someone still holds it. Nothing here locks, so calls from
// several threads must be serialised by the caller.
std::shared_ptr<const QelWeatherLayer> QelWeatherLayerCache::layer(const QelFisbStore& store,
                                                                   const QelMercatorProjection& projection,
                                                                   const QelWeatherLayer::Options& options) {
  // The key holds the store's revision, not its contents or identity: a cache must stay with one
  // store, and a change that leaves the revision alone goes unseen.
  Key key{store.revision, projection, projection.revision, options};
  if (layer_ && key_ == key) return layer_;
  layer_ = QelWeatherLayer::build(store, projection, options);
  // Set only after build() has returned, so if that throws, the old key and layer still match.
  key_ = std::move(key);
  return layer_;
}

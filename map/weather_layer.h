#pragma once
// What the map shows of FIS-B weather, computed once in map space from the FIS-B store: NEXRAD
// radar as six lists of rectangles, one per intensity level; lightning as points; restriction overlays
// (TFR, TRA and TMOA NOTAMs) and advisory overlays (AIRMET, SIGMET, convective SIGMET, CWA,
// G-AIRMET). A built layer never changes; the cache hands back the very same layer until the
// store's revision, the projection or the options change, so the weather canvas, which compares
// layers by identity, redraws only then.
//
// Map space is the projection's (x east, y south). Main thread only.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/mercator_projection.h"
#include "model/records/fisb_store.h"

class QelWeatherLayer {
 public:
  struct Options {
    bool radar = true;         // "showRadar"
    bool lightning = true;     // "showLightning"
    bool restrictions = true;  // "showTfrs"
    bool advisories = true;    // "showAdvisories"
    friend bool operator==(const Options&, const Options&) = default;
  };

  // The drawable form of one graphic product: closed rings and ellipses, open lines and points.
  // `area` fills by the non-zero rule, so rings and ellipses that overlap fill as one shape.
  struct Overlay {
    QelFisbKind kind = QelFisbKind::unknown;
    QPainterPath area;
    QPainterPath lines;
    std::vector<QPointF> points;
    std::optional<QPointF> center;  // mean of every position placed; none when nothing was
    std::string label;

    Overlay(const QelFisbProduct& product, const QelMercatorProjection& projection);
  };

  struct Strike {
    QPointF point;
    bool isHeavy = false;
  };

  // The runs of equal bins of one radar level: axis-aligned rectangles that never overlap, so the
  // canvas fills them snapped to whole pixels in one batch instead of as an antialiased path.
  struct RadarLevel {
    std::vector<QRectF> rectangles;
    QRectF bounds;

    bool isEmpty() const { return rectangles.empty(); }
    const QRectF& boundingRect() const { return bounds; }
    void add(const QRectF& rectangle) {
      bounds = rectangles.empty() ? rectangle : bounds.united(rectangle);
      rectangles.push_back(rectangle);
    }
  };

  static constexpr int kRadarLevels = 6;

  // Radar level i holds the bins of value i + 2.
  std::array<RadarLevel, kRadarLevels> radar;
  std::vector<Strike> lightning;
  std::vector<Overlay> restrictions;
  std::vector<Overlay> advisories;
  int64_t radarRectangles = 0;
  int64_t radarBins = 0;
  double buildTime = 0;  // seconds

  static std::shared_ptr<const QelWeatherLayer> build(const QelFisbStore& store,
                                                      const QelMercatorProjection& projection, const Options& options);
  // Adds one radar block's runs of equal bins as rectangles to the levels; bins whose scale-0 block
  // is in `skip` (what the regional product reported) are left out. Answers the rectangles added
  // and the bins they cover.
  static std::pair<int64_t, int64_t> addRadarBlock(const QelFisbGridBlock& block,
                                                   std::array<RadarLevel, kRadarLevels>& levels,
                                                   const QelMercatorProjection& projection,
                                                   const std::unordered_set<int>* skip);
  static bool isRestrictionKind(QelFisbKind kind);
  static bool isAdvisoryKind(QelFisbKind kind);
};

class QelWeatherLayerCache {
 public:
  // The held layer while the store's revision, the projection (with its revision) and the options
  // are those it was built for; otherwise a new one, which is then held.
  std::shared_ptr<const QelWeatherLayer> layer(const QelFisbStore& store, const QelMercatorProjection& projection,
                                               const QelWeatherLayer::Options& options);

 private:
  struct Key {
    uint64_t revision = 0;
    QelMercatorProjection projection;
    uint64_t projectionRevision = 0;
    QelWeatherLayer::Options options;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::optional<Key> key_;
  std::shared_ptr<const QelWeatherLayer> layer_;
};

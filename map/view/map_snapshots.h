#pragma once
// The complete inputs of the map's canvases. The map view builds them afresh whenever it repaints
// and each canvas redraws its cached image only when its new snapshot differs from the one it
// drew last (or its size changed). Equality is therefore the redraw rule and is kept cheap: track
// lists compare by revision and count, shared objects by identity, trails not at all.

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/location.h"
#include "common/mercator_projection.h"
#include "map/map_palette.h"
#include "map/map_trail.h"
#include "map/track_path.h"
#include "map/view/map_track_source.h"

class QelMapGeometry;

// The Boolean map settings the view draws by. The owner reads them from the settings and hands
// them over whenever one changes; the defaults are those the application registers.
struct QelMapDisplaySettings {
  bool showBoundaries = true;
  bool showRoadways = true;
  bool showAeroways = true;
  bool showMyLocation = true;
  bool showTrails = true;
  bool showLabels = true;
  bool showOperators = false;
  bool showInactive = true;

  friend bool operator==(const QelMapDisplaySettings&, const QelMapDisplaySettings&) = default;
};

// Exact comparison of two points (QPointF's own == is fuzzy).
inline bool qelSamePoint(const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); }

struct StaticMapSnapshot {
  bool showBoundaries = true;
  bool showRoadways = true;
  bool showAeroways = true;
  double zoom = 1;   // screen points per map unit
  QPointF offset;    // a map point p is drawn at p × zoom − offset
  QelMapPalette palette;
  std::shared_ptr<const QelMapGeometry> geometry;  // none until the base map has loaded

  friend bool operator==(const StaticMapSnapshot& a, const StaticMapSnapshot& b) {
    return a.showBoundaries == b.showBoundaries && a.showRoadways == b.showRoadways &&
           a.showAeroways == b.showAeroways && a.zoom == b.zoom && qelSamePoint(a.offset, b.offset) &&
           a.palette == b.palette && a.geometry == b.geometry;
  }
};

struct TracksMapSnapshot {
  double zoom = 1;
  QPointF offset;
  QelTrackSnapshot tracks;  // drawing order; null or empty for none
  uint64_t tracksRevision = 0;
  std::shared_ptr<const QelMapTrails> trails;  // recorded trails by track id
  bool isLive = true;                          // current tracks (true) or expired ones
  std::optional<QelMercatorProjection> map;
  QelTrackPath* trackCache = nullptr;  // the window's trail cache, compared by identity
  QelMapPalette palette;
  std::vector<QRectF> obstacles;  // in canvas points
  bool showTrails = true;
  bool showLabels = true;
  bool showOperators = false;
  std::optional<std::string> highlightedTrack;  // a sender
  std::optional<std::string> selectedTrack;     // a sender

  size_t trackCount() const { return tracks ? tracks->size() : 0; }
  // The replay trail recorded for a track id, or null.
  const QelMapTrail* trail(const std::string& trackId) const;
  // Brings every track's entry in `trackCache` up to date on the band pool's threads (after a
  // publication each one is built again), so that a walk of the tracks then finds them current,
  // and gives them in the list's order (QelTrackPath::prepare; empty without a cache, tracks or
  // a projection).
  using ListedEntries = std::vector<const QelTrackPath::Entry*>;
  ListedEntries prepareEntries() const;
  // The entry of `track`, the list's track at `index`: the one listed there while it is current
  // for the track, else the cache's (which builds it).
  const QelTrackPath::Entry& entryAt(const ListedEntries& listed, size_t index, const QelTrack& track) const;

  // The canvas point of a location, or nothing without an initialised projection.
  std::optional<QPointF> screenPoint(double latitude, double longitude) const;
  // `meters` of ground at the location's latitude in canvas points, or nothing.
  std::optional<double> pointsForMeters(const std::optional<QelLocation>& location, double meters) const;

  friend bool operator==(const TracksMapSnapshot& a, const TracksMapSnapshot& b);
};

// The user's own position.
struct PositionMapSnapshot {
  std::optional<QPointF> mapPoint;  // none: nothing to draw
  double zoom = 1;
  QPointF offset;
  QColor colour;

  friend bool operator==(const PositionMapSnapshot& a, const PositionMapSnapshot& b) {
    return a.mapPoint.has_value() == b.mapPoint.has_value() &&
           (!a.mapPoint || qelSamePoint(*a.mapPoint, *b.mapPoint)) && a.zoom == b.zoom &&
           qelSamePoint(a.offset, b.offset) && a.colour == b.colour;
  }
};

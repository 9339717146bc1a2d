#pragma once
// The weather canvas between the base map and the tracks: the radar levels, the advisory and
// restriction overlays and the lightning marks of one weather layer. Everything arrives in map
// space; drawing only culls, colours and strokes. Widths, dashes and margins are in screen points.

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>

#include <memory>

#include "map/map_palette.h"
#include "map/view/cached_layer.h"
#include "map/view/map_snapshots.h"
#include "map/weather_layer.h"

class QPainter;

struct WeatherMapSnapshot {
  double zoom = 1;
  QPointF offset;
  QelMapPalette palette;
  std::shared_ptr<const QelWeatherLayer> layer;  // compared by identity

  friend bool operator==(const WeatherMapSnapshot& a, const WeatherMapSnapshot& b) {
    return a.zoom == b.zoom && qelSamePoint(a.offset, b.offset) && a.palette == b.palette && a.layer == b.layer;
  }
};

class WeatherMapCanvas : public QelCachedLayer<WeatherMapSnapshot> {
 public:
  // Above the base map, beneath the tracks.
  static constexpr int kWeatherOrder = 150;

  explicit WeatherMapCanvas(SnapshotSource source = {}, int zOrder = kWeatherOrder)
      : QelCachedLayer(zOrder, std::move(source)) {}
  ~WeatherMapCanvas() override { stopWorkers(); }

  static void draw(QPainter& painter, const WeatherMapSnapshot& snapshot, QSizeF size);
  // The map-space part on a painter already moved and scaled to map space.
  static void drawWeather(QPainter& painter, const QRectF& visible, double zoom, const QelWeatherLayer& layer,
                          const QelMapPalette& palette);

  // The radar levels as whole-pixel rectangles, without antialiasing, on a painter in map space.
  static void drawRadar(QPainter& painter, const QRectF& visible, const QelWeatherLayer& layer,
                        const QelMapPalette& palette);

  // The bolt drawn for a lightning strike, around its origin, 6 points wide and 12 tall.
  static const QPainterPath& lightningGlyph();

  struct Colours {
    QColor lightning;
    QColor airmet;  // AIRMET and G-AIRMET
    QColor sigmet;  // SIGMET, convective SIGMET and CWA
  };
  static Colours colours(const QelMapPalette& palette);

 protected:
  void render(QPainter& painter, const WeatherMapSnapshot& snapshot, QSizeF size) override {
    draw(painter, snapshot, size);
  }
  bool drawsAnything(const WeatherMapSnapshot& snapshot) const override { return snapshot.layer != nullptr; }
};

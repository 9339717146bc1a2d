// The weather canvas read back from pixels: a radar block of known intensity where it belongs, an
// overlay's outline in its colour and lightning marks, and a grabbed map view with radar, a TFR
// and a SIGMET over the real base map (the screenshot is kept in the build folder).

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <initializer_list>
#include <memory>

#include "map/track_path.h"
#include "map/view/map_view.h"
#include "map/view/position_map_canvas.h"
#include "map/view/static_map_canvas.h"
#include "map/view/tracks_map_canvas.h"
#include "map/view/weather_map_canvas.h"
#include "model/records/fisb_geometry.h"
#include "tests/support/map_view_fixtures.h"
#include "tests/support/map_view_wait.h"

namespace weather_map_canvas_test {

bool near(QColor a, QColor b, int tolerance = 8) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage blank(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Radar blocks of one level over a box of the regional grid, a TFR circle and a SIGMET polygon.
QelFisbStore weatherOverKansas() {
  QelFisbStore store;
  QelFisbGrid radar;
  radar.id = "63";
  radar.productId = 63;
  radar.kind = QelFisbKind::nexradRegional;
  for (int row = 570; row < 585; ++row) {      // 38 to 39 degrees north
    for (int column = 325; column < 328; ++column) {  // 100 to 97.6 west
      QelFisbGridBlock b;
      b.blockNumber = row * 450 + column;
      b.bins.assign(128, uint8_t(4 + (row + column) % 3));
      radar.blocks.put(QelFisbGridBlock::positionKey(b.blockNumber, 0, false), b);
    }
  }
  store.grids.edit()["63"] = radar;

  QelFisbProduct tfr;
  tfr.id = "tfr";
  tfr.kind = QelFisbKind::notamTfr;
  QelFisbPrism prism;
  prism.bottomLatitude = 37.0;
  prism.bottomLongitude = -95.0;
  prism.majorRadius = prism.minorRadius = 30;
  QelFisbGraphicRecord circle;
  circle.geometry = 7;
  circle.vertices = {QelFisbVertex::prism(prism)};
  tfr.graphics = {circle};

  QelFisbProduct sigmet;
  sigmet.id = "sigmet";
  sigmet.kind = QelFisbKind::sigmet;
  QelFisbGraphicRecord polygon;
  polygon.geometry = 3;
  polygon.vertices = {QelFisbVertex::point(-103, 40, 0), QelFisbVertex::point(-99, 40.5, 0),
                      QelFisbVertex::point(-99.5, 37, 0), QelFisbVertex::point(-103, 36.5, 0)};
  sigmet.graphics = {polygon};
  store.products.edit() = {{"tfr", tfr}, {"sigmet", sigmet}};

  QelFisbGrid strikes;
  strikes.id = "103";
  strikes.productId = 103;
  strikes.kind = QelFisbKind::lightning;
  QelFisbGridBlock b;
  b.blockNumber = 560 * 450 + 330;
  b.bins.assign(128, 0);
  b.bins[40] = 4;
  strikes.blocks.put(QelFisbGridBlock::positionKey(b.blockNumber, 0, false), b);
  store.grids.edit()["103"] = strikes;
  return store;
}

TEST(WeatherMapCanvasDrawing, RadarOverlaysAndLightningWhereTheyBelong) {
  qelEnsureWidgetTestApplication();
  const auto& projection = qelMapTestBaseMap().projection;
  const QelFisbStore store = weatherOverKansas();
  WeatherMapSnapshot s;
  s.palette = QelMapPalette::light();
  s.layer = QelWeatherLayer::build(store, projection, {});
  ASSERT_GT(s.layer->radarRectangles, 0);
  const QSize size(600, 400);
  const QelPoint kansas = *projection.point(QelLocation{38.5, -98.0});
  // 50 points to a degree of longitude.
  s.zoom = 50 / (projection.point(QelLocation{38.5, -97})->x - projection.point(QelLocation{38.5, -98})->x);
  s.offset = QPointF(kansas.x * s.zoom - 300, kansas.y * s.zoom - 200);
  QImage image = blank(size);
  {
    QPainter painter(&image);
    WeatherMapCanvas::draw(painter, s, QSizeF(size));
  }
  const auto screen = [&](double latitude, double longitude) {
    const auto p = *projection.point(QelLocation{latitude, longitude});
    return QPoint(int(std::lround(p.x * s.zoom - s.offset.x())), int(std::lround(p.y * s.zoom - s.offset.y())));
  };
  // Block 570 × 450 + 326 holds level (570 + 326) % 3 + 4 = 6: radar colour 5.
  const auto b = QelFisbGeometry::blockBounds(570 * 450 + 326, 0, false);
  const QPoint inBlock = screen((b.north + b.south) / 2, (b.west + b.east) / 2);
  EXPECT_TRUE(near(image.pixelColor(inBlock), s.palette.radarColors().value(4), 3));
  EXPECT_EQ(image.pixelColor(screen(39.8, -93)).alpha(), 0);  // nothing far from it
  // Across blocks of two levels, whose edges fall between pixels: every pixel is one
  // level's colour at its own opacity, with no seam and no blend of two levels.
  const QList<QColor> levels = s.palette.radarColors();
  for (int x = screen(38.5, -99.1).x(); x <= screen(38.5, -97.7).x(); ++x) {
    const QColor pixel = image.pixelColor(x, inBlock.y());
    bool ofALevel = false;
    for (int level = 2; level <= 4; ++level) ofALevel |= near(pixel, levels.value(level), 3);
    EXPECT_TRUE(ofALevel && std::abs(pixel.alpha() - levels.value(4).alpha()) <= 2)
        << "x " << x << ": " << pixel.name(QColor::HexArgb).toStdString();
  }

  // The SIGMET's edge in the SIGMET colour; its inside only faintly tinted.
  const QColor sigmet = WeatherMapCanvas::colours(s.palette).sigmet;
  bool edge = false;
  const QPoint west = screen(38.25, -103);
  for (int dx = -2; dx <= 2; ++dx) edge |= near(image.pixelColor(west + QPoint(dx, 0)), sigmet);
  EXPECT_TRUE(edge);
  EXPECT_LT(image.pixelColor(screen(37.5, -102)).alpha(), 40);

  // The TFR's circle in the emergency colour, 30 nautical miles east of its centre.
  bool ring = false;
  const double east = -95.0 + 30.0 / 60 / std::cos(37.0 * 3.141592653589793 / 180);
  const QPoint onRing = screen(37.0, east);
  for (int dx = -3; dx <= 3; ++dx) ring |= near(image.pixelColor(onRing + QPoint(dx, 0)), s.palette.emergency, 20);
  EXPECT_TRUE(ring);

  // One heavy strike (six to ten strikes): the lightning fill at its centre.
  ASSERT_EQ(s.layer->lightning.size(), 1u);
  const QPoint strike = (s.layer->lightning[0].point * s.zoom - s.offset).toPoint();
  EXPECT_TRUE(near(image.pixelColor(strike), WeatherMapCanvas::colours(s.palette).lightning, 20));
}

// A TFR whose floor and ceiling rings differ slightly, and one whose two circles overlap: where
// they overlap the area is filled once, as where only one of them lies, never left as a hole.
TEST(WeatherMapCanvasDrawing, OverlappingRingsAndEllipsesOfAnOverlayFillAsOneShape) {
  qelEnsureWidgetTestApplication();
  QelMercatorProjection projection;
  projection.isInitialized = true;
  projection.zoom = 1000;  // about 111 map units to a degree
  projection.height = 0;
  QelFisbGraphicRecord rings;
  rings.geometry = 3;
  rings.vertices = {QelFisbVertex::point(0, 0, 0),       QelFisbVertex::point(1, 0, 0),
                    QelFisbVertex::point(1, 1, 0),       QelFisbVertex::point(0, 1, 0),
                    QelFisbVertex::point(0.2, 0.1, 180), QelFisbVertex::point(1.2, 0.1, 180),
                    QelFisbVertex::point(1.2, 1.1, 180), QelFisbVertex::point(0.2, 1.1, 180)};
  QelFisbGraphicRecord circles;
  circles.geometry = 7;
  for (const double longitude : {3.0, 3.4}) {
    QelFisbPrism prism;
    prism.bottomLatitude = 0.5;
    prism.bottomLongitude = longitude;
    prism.majorRadius = prism.minorRadius = 20;  // a third of a degree
    circles.vertices.push_back(QelFisbVertex::prism(prism));
  }
  QelFisbProduct tfr;
  tfr.id = "tfr";
  tfr.kind = QelFisbKind::notamTfr;
  tfr.graphics = {rings, circles};
  auto layer = std::make_shared<QelWeatherLayer>();
  layer->restrictions.emplace_back(tfr, projection);

  WeatherMapSnapshot s;
  s.palette = QelMapPalette::light();
  s.layer = layer;
  const QelPoint corner = *projection.point(QelLocation{1.5, -0.5});
  s.offset = QPointF(corner.x, corner.y);
  const QSize size(500, 250);
  QImage image = blank(size);
  {
    QPainter painter(&image);
    WeatherMapCanvas::draw(painter, s, QSizeF(size));
  }
  const auto alphaAt = [&](double latitude, double longitude) {
    const QelPoint p = *projection.point(QelLocation{latitude, longitude});
    return image.pixelColor(int(std::lround(p.x - s.offset.x())), int(std::lround(p.y - s.offset.y()))).alpha();
  };
  const int once = alphaAt(0.5, 0.1);  // the floor ring alone
  EXPECT_GT(once, 20);
  EXPECT_NEAR(alphaAt(0.5, 0.6), once, 2);  // inside both rings
  EXPECT_NEAR(alphaAt(0.5, 2.8), once, 2);  // the western circle alone
  EXPECT_NEAR(alphaAt(0.5, 3.2), once, 2);  // inside both circles
  EXPECT_EQ(alphaAt(0.5, 2.0), 0);          // between the two shapes
}

TEST(WeatherMapCanvasDrawing, TheCanvasRedrawsOnlyForANewLayer) {
  qelEnsureWidgetTestApplication();
  const QelMapTestBaseMap& base = qelMapTestBaseMap();
  QelMapController controller;
  QelTrackPath cache;
  QelFakeTrackSource world;
  QelMapView view(controller, cache, 0.01, 400);
  view.resize(900, 600);
  view.setWorldSource(&world);
  view.setProjection(base.projection);
  view.setMapGeometry(base.geometry);

  QelFisbStore store = weatherOverKansas();
  QelWeatherLayerCache layers;
  auto& canvas = static_cast<WeatherMapCanvas&>(view.addLayer(std::make_unique<WeatherMapCanvas>(
      [&](const QelMapViewport& viewport) {
        return WeatherMapSnapshot{viewport.camera.zoom, viewport.camera.offset, viewport.palette,
                                  layers.layer(store, viewport.projection, {})};
      })));

  const double zoom = view.zoomForMetersPerPoint(2500, 38.0);
  const QPointF centre = *view.mapPoint(38.0, -98.5);
  view.setCamera(zoom, centre * zoom - QPointF(450, 300));
  const QImage shot = view.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  shot.save(QCoreApplication::applicationDirPath() + "/../weather_map_screenshot.png");
  EXPECT_EQ(canvas.renderCount(), 1);
  const QelMapPalette& palette = view.mapPalette();
  const auto b = QelFisbGeometry::blockBounds(575 * 450 + 326, 0, false);
  const QPoint inBlock = (*view.mapPoint((b.north + b.south) / 2, (b.west + b.east) / 2) * zoom - view.offset()).toPoint();
  EXPECT_FALSE(near(shot.pixelColor(inBlock), palette.land, 2));  // radar over the land

  view.grab();
  EXPECT_EQ(canvas.renderCount(), 1);  // same layer, same camera
  ++store.revision;
  EXPECT_FALSE(qelGrabExactMap(view).isNull());
  EXPECT_EQ(canvas.renderCount(), 2);
}

// The whole map at rest, its layers drawn on workers, shows the very pixels of every layer drawn
// in place one after the other (base map, weather, expired and current tracks with trails, heads
// and labels, the user's position), at a zoom that shows states, one that shows a county and one
// that shows a town.
TEST(MapViewAtRest, ShowsThePixelsOfEveryLayerDrawnInPlaceAtThreeZooms) {
  qelEnsureWidgetTestApplication();
  const QelMapTestBaseMap& base = qelMapTestBaseMap();
  QelMapController controller;
  QelTrackPath cache;
  QelFakeTrackSource world;
  QelMapView view(controller, cache, 0.01, 400);
  view.resize(900, 600);
  view.setWorldSource(&world);
  view.setProjection(base.projection);
  view.setMapGeometry(base.geometry);
  view.setMyLocation(QelLocation{38.45, -98.4});

  QelTrack a = qelMapTestTrack("A1", "adsb", {{37.5, -100}, {38, -99}, {38.52, -98.52}});
  a.callsign = "TOL123";
  a.altitude = 35000;
  QelTrack b = qelMapTestTrack("B2", "adsb", {{38.3, -98.9}, {38.49, -98.47}});
  b.callsign = "TOL456";
  QelTrack gone = qelMapTestTrack("C3", "adsb", {{38.6, -98.8}, {38.55, -98.6}});
  world.publish({a, b}, {gone});
  controller.setSelectedTrackId("B2");

  QelFisbStore store = weatherOverKansas();
  QelWeatherLayerCache layers;
  const WeatherMapCanvas::SnapshotSource weather = [&](const QelMapViewport& viewport) {
    return WeatherMapSnapshot{viewport.camera.zoom, viewport.camera.offset, viewport.palette,
                              layers.layer(store, viewport.projection, {})};
  };
  view.addLayer(std::make_unique<WeatherMapCanvas>(weather));

  for (const double metersPerPoint : {2500.0, 150.0, 10.0}) {
    SCOPED_TRACE(metersPerPoint);
    const double zoom = view.zoomForMetersPerPoint(metersPerPoint, 38.5);
    const QPointF centre = *view.mapPoint(38.5, -98.5);
    view.setCamera(zoom, centre * zoom - QPointF(450, 300));
    const QImage shot = qelGrabExactMap(view);
    ASSERT_FALSE(shot.isNull());

    const QelMapViewport viewport{base.projection, view.camera(), view.devicePixelRatioF(), view.mapPalette()};
    StaticMapCanvas baseMap(QelMapViewLayer::kBaseMapOrder,
                            [&](const QelMapViewport& v) { return view.makeStaticSnapshot(v.palette); });
    WeatherMapCanvas weatherLayer(weather);
    TracksMapCanvas expired(QelMapViewLayer::kExpiredTracksOrder, [&](const QelMapViewport& v) {
      return view.makeExpiredTracksSnapshot(v.palette, view.localObstacles());
    });
    TracksMapCanvas current(QelMapViewLayer::kCurrentTracksOrder, [&](const QelMapViewport& v) {
      return view.makeCurrentTracksSnapshot(v.palette, view.localObstacles());
    });
    PositionMapCanvas position(QelMapViewLayer::kPositionOrder,
                               [&](const QelMapViewport& v) { return view.makePositionSnapshot(v.palette); });
    QImage inPlace(shot.size(), QImage::Format_ARGB32_Premultiplied);
    inPlace.fill(viewport.palette.water);
    {
      QPainter painter(&inPlace);
      for (QelMapViewLayer* layer : std::initializer_list<QelMapViewLayer*>{&baseMap, &weatherLayer, &expired,
                                                                             &current, &position})
        layer->paint(painter, viewport, QelCanvasFrame{});
    }
    EXPECT_EQ(shot.convertToFormat(QImage::Format_RGB32), inPlace.convertToFormat(QImage::Format_RGB32));
  }
}

}  // namespace weather_map_canvas_test

// What the canvases put on screen, read back from pixels: the real base map under a few
// aircraft in a grabbed map view (one screenshot is kept in the build folder), the base-map layer
// thresholds, and the tracks canvas's trails and colours.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

#include "map/track_path.h"
#include "map/view/map_view.h"
#include "map/view/static_map_canvas.h"
#include "map/view/tracks_map_canvas.h"
#include "tests/support/map_view_fixtures.h"

namespace map_canvas_rendering_test {

// Compares red, green and blue one by one and ignores alpha, so a fully transparent pixel counts
// as black here. Check alpha separately where the picture may be empty.
bool near(QColor a, QColor b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether any pixel of the square of side 2r + 1 around p has the colour.
bool colourAround(const QImage& image, QPoint p, QColor colour, int r = 2) {
  // Pixels beyond the edge are skipped, so a point well off the image gives false: a positive
  // check then fails, but a negative one passes without having looked at anything.
  for (int y = p.y() - r; y <= p.y() + r; ++y)
    for (int x = p.x() - r; x <= p.x() + r; ++x)
      if (image.rect().contains(x, y) && near(image.pixelColor(x, y), colour)) return true;
  return false;
}

// Stops at the first pixel with any alpha at all, so even the faintest antialiased edge counts as
// drawn.
bool isTransparent(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() != 0) return false;
  return true;
}

QImage blank(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // QImage leaves new pixels uninitialised, and without this fill the alpha checks would read
  // leftovers from memory.
  image.fill(Qt::transparent);
  return image;
}

// Grabs a real view and reads it back at known locations, using the same camera arithmetic to find
// their pixels.
TEST(MapViewScreenshot, RealBaseMapWithAircraftOverLandAndWater) {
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

  const QelLocation kansas{38.5, -98.5}, illinois{40.0, -89.0}, gulf{28.2, -89.0};
  QelTrack a = qelMapTestTrack("A1", "adsb", {{37.5, -102}, {38, -101}, {38.6, -100}});
  a.callsign = "TOL123";
  a.altitude = 35000;
  QelTrack b = qelMapTestTrack("B2", "adsb", {{33.0, -96}, {33.3, -95.2}});
  QelTrack ship = qelMapTestTrack("S3", "ais", {{27.5, -93}});
  world.publish({a, b, ship});
  view.noteTracksPublished();

  const double zoom = view.zoomForMetersPerPoint(4000, kansas.latitude);
  const QPointF centre = *view.mapPoint(kansas.latitude, kansas.longitude);
  // A screen point is the map point times zoom minus the offset. Taking off half of the 900 × 600
  // view therefore puts Kansas at (450, 300), its middle.
  view.setCamera(zoom, centre * zoom - QPointF(450, 300));
  const QImage shot = view.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The path starts from the folder of the test program, so the application object must already
  // exist. The result of the save is not checked and cannot fail the test.
  shot.save(QCoreApplication::applicationDirPath() + "/../map_view_screenshot.png");

  const QelMapPalette& palette = view.mapPalette();
  // Repeats the camera's mapping and rounds to a whole pixel, which is why the checks below search
  // a small square instead of reading one pixel.
  auto screen = [&](QelLocation l) { return (*view.mapPoint(l.latitude, l.longitude) * zoom - view.offset()).toPoint(); };
  EXPECT_TRUE(colourAround(shot, screen(illinois), palette.land)) << "land in Illinois";
  EXPECT_TRUE(colourAround(shot, screen(gulf), palette.water)) << "water in the Gulf of Mexico";
  // The square around the Gulf point must hold no land colour either, so the water check cannot
  // pass on a coastline or on two palette colours too alike to tell apart.
  EXPECT_FALSE(colourAround(shot, screen(gulf), palette.land));
  EXPECT_TRUE(colourAround(shot, screen({38.6, -100}), palette.aircraft)) << "head of A1";
  EXPECT_TRUE(colourAround(shot, screen({33.3, -95.2}), palette.aircraft)) << "head of B2";
  EXPECT_TRUE(colourAround(shot, screen({27.5, -93}), palette.vessel, 3)) << "the ship";
  // The trail of A1 between its first two points, half opaque over land.
  const QPoint trail = (QPointF(screen({37.5, -102}) + screen({38, -101})) / 2).toPoint();
  // Scans five pixels down a column, because rounding may put the midpoint beside the slanting
  // trail. The tolerance of 2 is tighter than usual, so that a thin, half-opaque tint still counts
  // as different from land.
  bool tinted = false;
  for (int dy = -2; dy <= 2; ++dy) tinted |= !near(shot.pixelColor(trail + QPoint(0, dy)), palette.land, 2);
  EXPECT_TRUE(tinted);
}

TEST(StaticMapCanvasDrawing, NothingWithoutGeometryAndAerowaysFromZoomTwo) {
  qelEnsureWidgetTestApplication();
  const QelMapTestBaseMap& base = qelMapTestBaseMap();
  StaticMapSnapshot s;
  s.palette = QelMapPalette::light();
  const QSize size(400, 300);
  // Still loading: transparent.
  QImage image = blank(size);
  {
    // The inner block destroys the painter, which ends the painting before the image is read.
    QPainter painter(&image);
    StaticMapCanvas::drawStaticMap(painter, s, QSizeF(size));
  }
  EXPECT_TRUE(isTransparent(image));

  // Around Denver's airport with only the aeroways switched on.
  s.geometry = base.geometry;
  s.showBoundaries = false;
  const QelPoint airport = *base.projection.point(QelLocation{39.856, -104.676});
  // Changes the shared snapshot on each call: the offset is worked out again from the new zoom,
  // which keeps the airport at (200, 150), the middle of the picture.
  auto render = [&](double zoom) {
    s.zoom = zoom;
    s.offset = QPointF(airport.x * zoom - 200, airport.y * zoom - 150);
    QImage out = blank(size);
    QPainter painter(&out);
    StaticMapCanvas::drawStaticMap(painter, s, QSizeF(size));
    return out;
  };
  // The threshold is inclusive: nothing at all is drawn at 1.99, and something is at exactly 2.0.
  EXPECT_TRUE(isTransparent(render(1.99)));
  EXPECT_FALSE(isTransparent(render(2.0)));
}

// Gives each test its own cache, canvas and snapshot, with a camera at zoom 1 that puts 40, -100
// at (200, 150) in a 400 × 300 picture. The two end points share a latitude and lie equally far
// west and east of it, so a trail between them crosses the middle.
struct TracksCanvasFixture : ::testing::Test {
  QelTrackPath cache;
  TracksMapCanvas canvas;
  TracksMapSnapshot s;
  const QelLocation from{40, -100.2}, to{40, -99.8};

  void SetUp() override {
    qelEnsureWidgetTestApplication();
    s.map = qelMapTestProjection();
    // The snapshot holds only a pointer, so the cache must outlive every draw; as members of one
    // fixture they live equally long.
    s.trackCache = &cache;
    s.palette = QelMapPalette::light();
    s.zoom = 1;
    const QelPoint p = *s.map->point(QelLocation{40, -100});
    s.offset = QPointF(p.x - 200, p.y - 150);
  }
  // Draws with the snapshot as it stands, so a test changes s between calls to vary one condition.
  // The canvas and cache carry over from call to call within a test.
  QImage render(std::vector<QelTrack> tracks) {
    s.tracks = qelMakeTrackSnapshot(std::move(tracks));
    QImage image = blank(QSize(400, 300));
    QPainter painter(&image);
    canvas.draw(painter, s, QSizeF(400, 300));
    return image;
  }
  // Uses the current camera, so points must be taken again after zoom or offset changes. The
  // location must have a place on the map, as the optional is read unchecked.
  QPoint at(QelLocation l) const { return s.screenPoint(l.latitude, l.longitude)->toPoint(); }
};

TEST_F(TracksCanvasFixture, TrailsShowWhenSwitchedOnOrSelectedAndHeadsTakeTheKindColour) {
  const QelTrack track = qelMapTestTrack("A", "adsb", {from, to});
  const QPoint middle = at({40, -100});
  // With the ends over 60 points apart, the middle is more than 30 from the head, so alpha found
  // there comes from the trail and not from the symbol.
  ASSERT_GT(at(to).x() - at(from).x(), 60);
  EXPECT_NE(render({track}).pixelColor(middle).alpha(), 0);
  s.showTrails = false;
  EXPECT_EQ(render({track}).pixelColor(middle).alpha(), 0);
  s.selectedTrack = "A";
  // Trails are still switched off here; selecting the track is enough to bring its own trail back.
  EXPECT_NE(render({track}).pixelColor(middle).alpha(), 0);

  EXPECT_TRUE(colourAround(render({track}), at(to), s.palette.aircraft));
  QelTrack expired = track;
  expired.expired = true;
  // With no selection and trails off, the colour found at the end point is the head's alone.
  s.selectedTrack.reset();
  const QImage quiet = render({expired});
  EXPECT_TRUE(colourAround(quiet, at(to), s.palette.quiet));
  EXPECT_FALSE(colourAround(quiet, at(to), s.palette.aircraft));
  // Without a trail cache the canvas stays empty.
  s.trackCache = nullptr;
  EXPECT_TRUE(isTransparent(render({track})));
}

TEST_F(TracksCanvasFixture, TrailsGoOnWithTheTrailOpacityAtAnyPixelRatio) {
  // The extra point in the middle splits the trail into two segments that meet exactly where the
  // colour is read.
  const QelTrack track = qelMapTestTrack("A", "adsb", {from, {40, -100}, to});
  s.tracks = qelMakeTrackSnapshot({track});
  s.offset.ry() -= 0.5;  // the trail runs through the middle of a row of pixels
  const QPointF middle = *s.screenPoint(40, -100);
  // Turns a point into the image pixel containing it, hence floor and not rounding: a y of 150.5
  // falls in row 150 at ratio 1 and in row 301 at ratio 2.
  auto pixelAt = [](QPointF p, qreal ratio) {
    return QPoint(int(std::floor(p.x() * ratio)), int(std::floor(p.y() * ratio)));
  };
  for (const bool live : {true, false})
    for (const qreal ratio : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << "live " << live << " ratio " << ratio);
      s.isLive = live;
      // The image is sized in device pixels, 800 × 600 at ratio 2, while the painter still works
      // in 400 × 300 points.
      QImage image(QSize(400, 300) * ratio, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(ratio);
      image.fill(Qt::white);
      {
        QPainter painter(&image);
        canvas.draw(painter, s, QSizeF(400, 300));
      }
      const double opacity = live ? 0.5 : 0.35;
      const QColor c = s.palette.aircraft;
      // Blends the colour over the white background: a channel of 55 becomes 255 - 200 × 0.5 = 155
      // when live and 255 - 200 × 0.35 = 185 otherwise.
      const QColor expected(int(std::lround(255 + (c.red() - 255) * opacity)),
                            int(std::lround(255 + (c.green() - 255) * opacity)),
                            int(std::lround(255 + (c.blue() - 255) * opacity)));
      // At the joint of two segments: a trail is one layer, without darker beads.
      EXPECT_TRUE(near(image.pixelColor(pixelAt(middle, ratio)), expected, 2))
          << image.pixelColor(pixelAt(middle, ratio)).name().toStdString() << " " << expected.name().toStdString();
      // Ten points along, inside a single segment, the colour must equal that of the joint. Two
      // half-opaque segments painted separately would cover 0.75 where they overlap.
      EXPECT_TRUE(near(image.pixelColor(pixelAt(middle + QPointF(10, 0), ratio)), expected, 2));
    }
}

TEST_F(TracksCanvasFixture, HeadDirectionRules) {
  QelTrack vessel = qelMapTestTrack("V", "ais", {from, to});
  vessel.heading = 90;
  QelVessel record;
  record.speedOverGround = 0.4;
  vessel.vessel = record;
  const QelTrackPath::Entry& entry = cache.entry(vessel, *s.map);
  // Below the speed limit there is no direction, even though the vessel has a heading and an
  // eastward trail: a slow vessel does not fall back on either.
  EXPECT_EQ(TracksMapCanvas::headDirection(vessel, entry), std::nullopt);
  record.speedOverGround = 0.5;
  vessel.vessel = record;
  EXPECT_NEAR(*TracksMapCanvas::headDirection(vessel, entry), M_PI / 2, 1e-12);

  QelTrack drone = qelMapTestTrack("D", "rid", {from, to});
  QelDrone d;
  d.direction = 180;
  d.speedHorizontal = 0.5;
  drone.drone = d;
  // A speed of 0.5 is enough for a vessel but not for a drone, whose limit lies above 0.5 and at
  // or below 0.514.
  EXPECT_EQ(TracksMapCanvas::headDirection(drone, cache.entry(drone, *s.map)), std::nullopt);
  d.speedHorizontal = 0.514;
  drone.drone = d;
  // The trail runs east, which would give π / 2, so a result of π shows that the drone's reported
  // direction is used before its trail.
  EXPECT_NEAR(*TracksMapCanvas::headDirection(drone, cache.entry(drone, *s.map)), M_PI, 1e-12);

  // From the trail: eastward is a quarter turn clockwise; a balloon never turns.
  const QelTrack aircraft = qelMapTestTrack("A", "adsb", {from, to});
  EXPECT_NEAR(*TracksMapCanvas::headDirection(aircraft, cache.entry(aircraft, *s.map)), M_PI / 2, 1e-9);
  const QelTrack balloon = qelMapTestTrack("B", "sonde", {from, to});
  EXPECT_EQ(TracksMapCanvas::headDirection(balloon, cache.entry(balloon, *s.map)), std::nullopt);
}

TEST_F(TracksCanvasFixture, OperatorPointsForSelectedDronesOrShownOperatorsOnTheLiveCanvas) {
  QelTrack drone = qelMapTestTrack("D", "rid", {to});
  QelDrone d;
  d.operatorLocation = QelLocation{40.05, -99.85};
  d.operatorLocationType = 0;
  drone.drone = d;
  const std::vector<TracksMapCanvas::Head> heads = {{qelMakeTrackRef(drone), QPointF(at(to)), std::nullopt, false}};
  // The drone is neither selected nor are operators shown, so its known operator location yields
  // no point.
  EXPECT_TRUE(TracksMapCanvas::operatorPoints(heads, s).empty());
  s.showOperators = true;
  auto points = TracksMapCanvas::operatorPoints(heads, s);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].label, "Take-off");
  s.isLive = false;
  // Showing operators works on the live canvas only. The selected head below gets its point with
  // isLive still false.
  EXPECT_TRUE(TracksMapCanvas::operatorPoints(heads, s).empty());
  std::vector<TracksMapCanvas::Head> selected = heads;
  selected[0].isSelected = true;
  d.operatorLocationType = 2;
  drone.drone = d;
  // The head refers to a track made before the record changed, so it needs a new one to carry
  // location type 2 and its other label.
  selected[0].track = qelMakeTrackRef(drone);
  points = TracksMapCanvas::operatorPoints(selected, s);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].label, "Operator (fixed)");
}

TEST_F(TracksCanvasFixture, AnAmbiguousStationWiderThanNinePointsShowsItsCircleAlone) {
  QelTrack station = qelMapTestTrack("N0CALL", "aprs", {{40, -100}});
  QelStation record;
  record.ambiguity = 2;  // 1 minute of arc
  station.station = record;
  // Measured at the fixture's zoom of 1. Lengths on screen grow in proportion to zoom, so a zoom
  // of 12 / radius makes the same 1852 metres 12 points long.
  const double radius = *s.pointsForMeters(QelLocation{40, -100}, 1852);
  // One kilometre is 1000 / (cos φ × metres per map unit) map units at zoom 1.
  EXPECT_NEAR(radius * std::cos(40 * M_PI / 180) * s.map->zoom / s.map->xRatio, 1852, 1e-6);

  s.zoom = 12 / radius;  // a 12-point circle: no symbol, only the translucent disc
  // The offset depends on zoom and must be set after it, or the station would leave the middle of
  // the picture.
  s.offset = QPointF(s.map->point(QelLocation{40, -100})->x * s.zoom - 200, s.map->point(QelLocation{40, -100})->y * s.zoom - 150);
  QImage circle = render({station});
  EXPECT_LT(circle.pixelColor(at({40, -100})).alpha(), 128);
  EXPECT_GT(circle.pixelColor(at({40, -100})).alpha(), 0);
  s.zoom = 8 / radius;  // 8 points: the symbol instead
  s.offset = QPointF(s.map->point(QelLocation{40, -100})->x * s.zoom - 200, s.map->point(QelLocation{40, -100})->y * s.zoom - 150);
  EXPECT_EQ(render({station}).pixelColor(at({40, -100})).alpha(), 255);
}

}  // namespace map_canvas_rendering_test

namespace map_canvas_rendering_test {

// What a station head adds around its symbol: the range disc of a selected station, the wind
// line toward where the wind comes from, and the ring of a station in distress.
TEST_F(TracksCanvasFixture, StationRangeWindAndEmergencyDrawings) {
  const QelLocation here{40, -100};
  // Without labels, the pixels read beside and below the symbol can hold only the drawings under
  // test.
  s.showLabels = false;
  QelTrack station = qelMapTestTrack("N0CALL", "aprs", {here});
  QelStation record;
  QelStation::PHG phg;
  phg.rangeMiles = 10;
  record.phg = phg;
  station.station = record;
  const double r = *s.pointsForMeters(here, 10 * 1609.344);
  s.zoom = 60 / r;  // a range of 60 points
  s.offset = QPointF(s.map->point(here)->x * s.zoom - 200, s.map->point(here)->y * s.zoom - 150);
  const QPoint p = at(here);
  // With a radius of 60 points, 30 to the left lies within the disc and 70 lies beyond it.
  const QPoint inside = p - QPoint(30, 0), outside = p - QPoint(70, 0);
  EXPECT_EQ(render({station}).pixelColor(inside).alpha(), 0);  // unselected: no range
  s.selectedTrack = "N0CALL";
  QImage selected = render({station});
  EXPECT_GT(selected.pixelColor(inside).alpha(), 0);
  EXPECT_LT(selected.pixelColor(inside).alpha(), 40);  // a faint disc
  EXPECT_EQ(selected.pixelColor(outside).alpha(), 0);
  s.selectedTrack.reset();

  // Wind of 40 from the east: a line 4 to 20 points east of the head, in the station colour.
  QelStationWeather weather;
  weather.windDirection = 90;
  weather.windSpeed = 40;
  record.weather = weather;
  record.phg.reset();
  station.station = record;
  const QImage windy = render({station});
  // Compared exactly, so this pixel must be fully covered by the line. The next two show that the
  // line ends before 24 points and does not extend to the west.
  EXPECT_EQ(windy.pixelColor(p + QPoint(17, 0)), s.palette.station);
  EXPECT_EQ(windy.pixelColor(p + QPoint(24, 0)).alpha(), 0);
  EXPECT_EQ(windy.pixelColor(p - QPoint(17, 0)).alpha(), 0);

  // Distress: a ring of 26 points under the symbol, not for an expired station.
  record.weather.reset();
  station.station = record;
  // Eleven points down is inside the ring's radius of 13 yet clear of the symbol, as the empty
  // pixel in the first picture proves, so the alpha read later belongs to the disc alone.
  const QPoint ring = p + QPoint(0, 11);
  EXPECT_EQ(render({station}).pixelColor(ring).alpha(), 0);
  record.micEMessage = "Emergency";
  station.station = record;
  const QImage distress = render({station});
  EXPECT_NEAR(distress.pixelColor(ring).alphaF(), 0.28, 0.05);  // the translucent disc
  EXPECT_TRUE(colourAround(distress, p + QPoint(0, 13), s.palette.emergency, 1));  // its outline
  station.expired = true;
  // The emergency message is still set; expiry alone removes the ring.
  EXPECT_EQ(render({station}).pixelColor(ring).alpha(), 0);
}

}  // namespace map_canvas_rendering_test

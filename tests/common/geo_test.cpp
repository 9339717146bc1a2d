/*
 * Checks the map's coordinate code: Mercator northings, a projection whose window grows around the
 * points it is given, great-circle distances, and the text, hash and JSON forms of locations and
 * roadways. In the projection tests, extend places or widens the window, point maps a latitude and
 * longitude into it, and location maps back. Map units are metres divided by the zoom, so the
 * horizontal cases are written in units and turned into longitudes first. The boundary test reads
 * its input from the folder under QEL_TEST_DATA_DIR and fails without it.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <unordered_set>

#include "common/geo.h"
#include "common/json_decode_error.h"
#include "common/json_value.h"
#include "common/location.h"
#include "common/mercator_projection.h"
#include "common/point.h"
#include "common/roadway.h"
#include "common/uuid.h"

namespace geo_test {

// About 111319.49 metres, so at the default zoom of 250 one map unit is roughly 0.002246 degrees
// of longitude.
constexpr double kMetresPerDegree = 0.017453292519943295 * 6378137.0;

// The longitude whose easting is `units` map units of a projection with the default zoom.
double longitudeAtUnits(double units) { return units * 250.0 / kMetresPerDegree; }

}  // namespace geo_test

using geo_test::longitudeAtUnits;

TEST(MercatorY, ClampsNearThePolesAndMatchesKnownNorthings) {
  const double y89 = QelMercatorProjection::mercatorY(89.5);
  EXPECT_NEAR(y89, 34619289.37, 0.01);
  // Exact equality holds because latitudes beyond 89.5 are cut back to 89.5 before the formula
  // runs; at the pole itself the northing would have no finite value.
  EXPECT_EQ(QelMercatorProjection::mercatorY(90), y89);
  EXPECT_EQ(QelMercatorProjection::mercatorY(1000), y89);
  EXPECT_EQ(QelMercatorProjection::mercatorY(-90), QelMercatorProjection::mercatorY(-89.5));
  EXPECT_NEAR(QelMercatorProjection::mercatorY(-90), -34619289.37, 0.01);
  EXPECT_NEAR(QelMercatorProjection::mercatorY(45), 5591295.92, 0.01);
  EXPECT_NEAR(QelMercatorProjection::mercatorY(-45), -5591295.92, 0.01);

  const double equator = QelMercatorProjection::mercatorY(0);
  // The logarithm of a tangent near 1 may leave a tiny residue, hence a tolerance here; the next
  // check also requires that residue not to be negative.
  EXPECT_LT(std::fabs(equator), 1e-9);
  EXPECT_FALSE(std::signbit(equator));
  // NaN has to come through the clamp as NaN, not as one of the two limits.
  EXPECT_TRUE(std::isnan(QelMercatorProjection::mercatorY(NAN)));
}

TEST(MercatorProjection, MapsNothingUntilExtendedThenPlacesTheFirstPointAtTheOrigin) {
  QelMercatorProjection p;
  EXPECT_FALSE(p.isInitialized);
  EXPECT_FALSE(p.point({10, 20}).has_value());
  // The extent starts at 1 by 1, not 0 by 0, and keeps that size when the first point is placed.
  EXPECT_EQ(p.width, 1.0);
  EXPECT_EQ(p.height, 1.0);
  EXPECT_EQ(p.zoom, 250.0);

  p.extend({10, 20});
  ASSERT_TRUE(p.isInitialized);
  const std::optional<QelPoint> at = p.point({10, 20});
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->x, 0.0);
  // y counts down from the top, so it is height minus the distance above minY: 1.0 - 0 = 1.0 for
  // the southernmost point.
  EXPECT_EQ(at->y, 1.0);
  EXPECT_EQ(p.width, 1.0);
  EXPECT_EQ(p.height, 1.0);
  EXPECT_EQ(p.revision, 1u);  // placed: what was projected before is stale

  // North is up and longitudes are not wrapped: 190° lies east of 180°.
  EXPECT_LT(p.point({21, 20})->y, at->y);
  EXPECT_GT(p.point({10, 190})->x, p.point({10, 180})->x);
}

TEST(MercatorProjection, ExtendGrowsOnlyForPointsOutsideTheWindow) {
  QelMercatorProjection p;
  p.extend({0, 0});
  const double x0 = p.minX;
  const uint64_t placed = p.revision;

  // Less than one map unit east: inside the 1.0-wide window.
  p.extend({0, longitudeAtUnits(0.6)});
  // The point lies at 0.6, yet maxX stays at 0: a point inside the window changes no field, so
  // maxX can lag behind the easternmost point seen.
  EXPECT_EQ(p.maxX, x0);
  EXPECT_EQ(p.width, 1.0);
  EXPECT_EQ(p.revision, placed);

  // The overshoot is measured from the window's edge (1.0), not from maxX (still 0).
  p.extend({0, longitudeAtUnits(1.2)});
  EXPECT_NEAR(p.width, 1.2, 1e-9);
  EXPECT_NEAR(p.maxX, 1.2, 1e-9);

  p.extend({0, longitudeAtUnits(10)});
  EXPECT_NEAR(p.maxX, 10, 1e-9);
  EXPECT_NEAR(p.width, 10, 1e-9);

  // Growing west moves minX and adds the same 5 units to the width, 10 + 5 = 15, while maxX stays
  // put.
  p.extend({0, longitudeAtUnits(-5)});
  EXPECT_NEAR(p.minX, -5, 1e-9);
  EXPECT_NEAR(p.maxX, 10, 1e-9);
  EXPECT_NEAR(p.width, 15, 1e-9);

  // The window now runs from -5 to 10; a point inside it leaves everything alone.
  const QelMercatorProjection before = p;
  p.extend({0, longitudeAtUnits(9)});
  EXPECT_EQ(p.minX, before.minX);
  EXPECT_EQ(p.maxX, before.maxX);
  EXPECT_EQ(p.width, before.width);
  EXPECT_EQ(p.revision, before.revision);
  EXPECT_GT(before.revision, placed);

  // The window is tested against minX + width, not maxX: 10.5 overshoots by 0.5.
  p.extend({0, longitudeAtUnits(10.5)});
  EXPECT_NEAR(p.width, 15.5, 1e-9);
  EXPECT_NEAR(p.maxX, 10.5, 1e-9);
  EXPECT_GT(p.revision, before.revision);
  const uint64_t widened = p.revision;

  // The vertical works the same way, and height is the flip line.
  p.extend({-10, 0});
  p.extend({10, 0});
  // The northing of 10 degrees is about 1118889.97 m, so the span is 2 * 1118889.97 / 250 =
  // 8951.12 units. The starting height of 1.0 must be absorbed by the growth, not added to it.
  const double span =
      (QelMercatorProjection::mercatorY(10) - QelMercatorProjection::mercatorY(-10)) / 250;
  EXPECT_NEAR(p.height, span, 1e-6);
  EXPECT_NEAR(p.point({10, 0})->y, 0, 1e-6);
  EXPECT_NEAR(p.point({-10, 0})->y, p.height, 1e-6);
  EXPECT_NEAR(p.point({0, longitudeAtUnits(-5)})->x, 0, 1e-9);
  EXPECT_GT(p.revision, widened);
}

TEST(MercatorProjection, InverseUndoesTheForwardMappingAcrossTheGlobe) {
  // Fitted to latitudes -60 to 75, but the loops below go well outside that: neither direction of
  // the mapping is limited to the window.
  QelMercatorProjection fitted;
  fitted.extend({-60, -170});
  fitted.extend({75, 170});
  QelMercatorProjection scaled = fitted;
  // The two ratios differ, so swapping them, or applying one in a single direction, would break
  // the round trip.
  scaled.xRatio = 2.5;
  scaled.yRatio = 0.4;

  for (const QelMercatorProjection& p : {fitted, scaled}) {
    // Stops at 89.5 on both sides because latitudes beyond the clamp share one northing and could
    // not be recovered.
    for (double lat = -89.5; lat <= 89.5; lat += 0.5) {
      for (double lon = -180; lon <= 180; lon += 7.5) {
        const QelPoint at = *p.point({lat, lon});
        const std::optional<QelLocation> back = p.location(at.x, at.y);
        ASSERT_TRUE(back.has_value());
        ASSERT_NEAR(back->latitude, lat, 1e-9) << lat << " " << lon;
        ASSERT_NEAR(back->longitude, lon, 1e-9) << lat << " " << lon;
      }
    }
  }
}

TEST(MercatorProjection, InverseAlwaysAnswersAndAZeroRatioContributesNothing) {
  // Unlike point, location answers before any extend. With minX and minY at 0 and a height of 1,
  // (0, 1.0) is the flipped origin, so it gives latitude 0 and longitude 0.
  const QelMercatorProjection fresh;
  const std::optional<QelLocation> origin = fresh.location(0, 1.0);
  ASSERT_TRUE(origin.has_value());
  EXPECT_NEAR(origin->latitude, 0, 1e-12);
  EXPECT_NEAR(origin->longitude, 0, 1e-12);

  QelMercatorProjection p;
  p.extend({40, -75});
  p.extend({50, 20});
  // The inverse has to divide by the ratios; with a ratio of 0 that term is dropped, so no
  // infinity or NaN appears and the result is the window's south-west corner.
  p.xRatio = 0;
  p.yRatio = 0;
  const QelLocation corner = *p.location(0, p.height);  // the point of (minX, minY)
  EXPECT_NEAR(corner.longitude, -75, 1e-9);
  EXPECT_NEAR(corner.latitude, 40, 1e-9);
  for (double v : {-1e6, -3.0, 0.0, 17.0, 1e9}) {
    const QelLocation l = *p.location(v, v);
    // Compared exactly: with zero ratios the input must have no influence at all, not merely a
    // small one.
    EXPECT_EQ(l.longitude, corner.longitude) << v;
    EXPECT_EQ(l.latitude, corner.latitude) << v;
  }
}

TEST(MercatorProjection, EqualityLooksOnlyAtExtentAndZoom) {
  QelMercatorProjection a;
  QelMercatorProjection b;
  b.minX = 99;
  b.minY = -3;
  b.maxX = 7;
  b.revision = 12;
  b.isInitialized = true;
  b.xRatio = 3;
  // Equal here means the same width, height and zoom. Two projections with different origins can
  // therefore compare equal while mapping a point differently, so equality can't tell whether
  // projected points are stale; revision serves for that.
  EXPECT_TRUE(a == b);

  QelMercatorProjection wider = a, taller = a, zoomed = a;
  wider.width = 2;
  taller.height = 2;
  zoomed.zoom = 100;
  EXPECT_FALSE(a == wider);
  EXPECT_FALSE(a == taller);
  EXPECT_FALSE(a == zoomed);

  // Through the interface it reports the same extent and maps the same way.
  const QelProjection& asProjection = b;
  EXPECT_EQ(asProjection.mapZoom(), 250.0);
  EXPECT_EQ(asProjection.mapWidth(), 1.0);
  EXPECT_EQ(asProjection.mapHeight(), 1.0);
  // Answers because isInitialized was set by hand above; no extend was ever called on b.
  EXPECT_TRUE(asProjection.point({1, 2}).has_value());
}

// Fitted over every point of the shipped boundaries in file order, as the world does at start-up.
TEST(MercatorProjection, FitsTheBaseMapBoundaries) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(QEL_TEST_DATA_DIR) / "basemap" / "Boundaries";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // directory_iterator promises no order, and the extents are built up by floating-point
  // additions, so sorting gives the same sequence on each run.
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 1000u);

  QelMercatorProjection p;
  size_t points = 0;
  std::string text;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const char* at = text.data();
    const char* end = at + text.size();
    // Each line is longitude, comma, latitude. A last line without a newline also ends the loop,
    // since lineEnd is then end and the step moves past it.
    while (at < end) {
      const char* lineEnd = std::find(at, end, '\n');
      const char* comma = std::find(at, lineEnd, ',');
      double longitude = 0, latitude = 0;
      ASSERT_EQ(std::from_chars(at, comma, longitude).ec, std::errc()) << file;
      // Without a comma, std::find returns lineEnd; stopping here keeps comma + 1 from starting
      // beyond the line.
      ASSERT_LT(comma, lineEnd) << file;
      ASSERT_EQ(std::from_chars(comma + 1, lineEnd, latitude).ec, std::errc()) << file;
      // The file stores longitude first, extend takes latitude first.
      p.extend({latitude, longitude});
      ++points;
      at = lineEnd + 1;
    }
  }
  EXPECT_GT(points, 290000u);
  // The full 360 degrees: 360 * 111319.49 / 250 = 160300.07 units.
  EXPECT_NEAR(p.width, 160300.1, 0.05);
  EXPECT_NEAR(p.height, 212022.7, 0.05);
  // The whole world lies inside the window.
  EXPECT_NEAR(p.point({0, -180})->x, 0, 1e-6);
  EXPECT_NEAR(p.point({0, 180})->x, p.width, 1e-6);
}

TEST(Distance, MeasuresGreatCirclesInStatuteMiles) {
  // One degree of latitude is 12450.7 / 180 = 69.17 miles. The identical pair has tolerance 0, so
  // its distance must be exactly zero.
  struct Case { double lat1, lon1, lat2, lon2, miles, tolerance; } cases[] = {
      {51.5, -0.1, 51.5, -0.1, 0, 0},
      {0, 0, 1, 0, 69.17, 0.01},
      {0, 0, 0, 180, 12450.7, 0.05},
      {0, -90, 0, 90, 12450.7, 0.05},
      {90, 0, -90, 0, 12450.7, 0.05},
      {40.6413, -73.7781, 51.47, -0.4543, 3446.25, 0.01},  // two airports across the Atlantic
  };
  for (const Case& c : cases) {
    const double there = qelDistanceMiles(c.lat1, c.lon1, c.lat2, c.lon2);
    EXPECT_NEAR(there, c.miles, c.tolerance) << c.lat1 << "," << c.lon1;
    // Swapping the endpoints must give the very same double, so the order of arguments can't
    // affect a comparison.
    EXPECT_EQ(there, qelDistanceMiles(c.lat2, c.lon2, c.lat1, c.lon1));
  }
}

// Rounding lifts the haversine term above 1 for many antipodal pairs; the distance must stay the
// half circumference rather than become NaN.
TEST(Distance, AntipodalPointsAreHalfTheCircumference) {
  for (double lat = -87.5; lat <= 87.5; lat += 2.5) {
    for (double lon = -180; lon < 180; lon += 15) {
      // lon + 180 reaches 345 here, so longitudes past 180 have to work without being wrapped
      // first.
      const double d = qelDistanceMiles(lat, lon, -lat, lon + 180);
      ASSERT_NEAR(d, 12450.7, 0.05) << lat << " " << lon;
    }
  }
  // Keeping the haversine term in range must not turn a NaN input into a plausible distance.
  EXPECT_TRUE(std::isnan(qelDistanceMiles(NAN, 0, 1, 1)));
}

TEST(Location, IdIsLongitudeThenLatitudeInShortestRoundTripText) {
  // The initializer is latitude then longitude, the reverse of the id. Whole numbers keep a ".0",
  // negative zero keeps its sign, and 0.1 + 0.2 needs all 17 digits to read back as the same
  // double.
  struct Case { QelLocation location; const char* id; } cases[] = {
      {{1.5, -2.25}, "-2.25 1.5"},
      {{1.0, -2.25}, "-2.25 1.0"},
      {{0, 0}, "0.0 0.0"},
      {{-0.0, 180}, "180.0 -0.0"},
      {{0.1 + 0.2, 12.34567}, "12.34567 0.30000000000000004"},
      {{-33.86785, 151.20732}, "151.20732 -33.86785"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.location.id(), c.id);
}

TEST(Location, EqualLocationsHashAlikeIncludingNegativeZero) {
  const std::hash<QelLocation> hash;
  EXPECT_TRUE((QelLocation{-0.0, 0.0} == QelLocation{0.0, -0.0}));
  // Equal keys must hash alike for unordered containers to work, so the sign of zero has to be
  // removed before the bits are hashed.
  EXPECT_EQ(hash({-0.0, 0.0}), hash({0.0, -0.0}));
  EXPECT_FALSE((QelLocation{NAN, 0} == QelLocation{NAN, 0}));
  // Swapped coordinates are different places and should not collide.
  EXPECT_NE(hash({1, 2}), hash({2, 1}));

  std::unordered_set<QelLocation> set;
  for (int i = 0; i < 100; ++i) set.insert({i * 0.5, -i * 0.25});
  // Equal to the entry made for i = 0, so it is not added and the size stays at 100.
  set.insert({0.0, -0.0});
  EXPECT_EQ(set.size(), 100u);
}

TEST(Location, JsonFormHasLatitudeThenLongitude) {
  const QelLocation l{1.5, -2.25};
  EXPECT_EQ(l.toJson().jsonText(), R"({"latitude":1.5,"longitude":-2.25})");
  EXPECT_EQ(QelLocation::fromJson(l.toJson()), l);
  // Members may come in either order, unknown ones are skipped, and -4e1 is read as -40.
  EXPECT_EQ(QelLocation::fromJson(*QelJsonValue::parse(
                R"({"name":"x","longitude":3,"latitude":-4e1,"altitude":2})")),
            (QelLocation{-40, 3}));
}

TEST(Location, DecodingFailsOnMissingOrMistypedMembers) {
  for (const char* bad : {
           R"({"latitude":1})",
           R"({"longitude":1})",
           R"({"latitude":"1","longitude":2})",
           R"({"latitude":1,"longitude":null})",
           R"({"latitude":1,"longitude":[2]})",
           R"({"latitude":1e999,"longitude":2})",
           R"([1,2])",
           R"(3)",
       }) {
    // The texts are all valid JSON, so the throw comes from fromJson and not the parser. 1e999 is
    // well-formed too, but lies beyond the range of a double.
    const QelJsonValue json = *QelJsonValue::parse(bad);
    EXPECT_THROW(QelLocation::fromJson(json), QelJsonDecodeError) << bad;
  }
}

TEST(Roadway, DecodingGivesAFreshIdAndRevisionZeroAndEncodingWritesOnlyTheLocations) {
  const QelJsonValue json =
      *QelJsonValue::parse(R"({"locations":[{"latitude":1,"longitude":2},)"
                           R"({"latitude":3.5,"longitude":-4}],"id":"X","revision":9})");
  // The "id" and "revision" in the text are ignored, so decoding the same value twice gives two
  // roadways with different ids.
  const QelRoadway a = QelRoadway::fromJson(json);
  const QelRoadway b = QelRoadway::fromJson(json);
  EXPECT_NE(a.id, b.id);
  for (const QelRoadway* r : {&a, &b}) {
    const std::optional<QelUuid> uuid = QelUuid::parse(r->id);
    ASSERT_TRUE(uuid.has_value()) << r->id;
    EXPECT_EQ(uuid->text(), r->id);  // upper case
    EXPECT_EQ(r->revision, 0u);
    EXPECT_EQ(r->locations, (std::vector<QelLocation>{{1, 2}, {3.5, -4}}));
  }
  // The locations are the same; the ids alone make the two unequal.
  EXPECT_FALSE(a == b);

  QelRoadway c = a;
  c.revision = 5;
  EXPECT_EQ(c.toJson().jsonText(),
            R"({"locations":[{"latitude":1,"longitude":2},{"latitude":3.5,"longitude":-4}]})");
  const QelRoadway again = QelRoadway::fromJson(c.toJson());
  EXPECT_EQ(again.locations, c.locations);

  QelRoadway copy = a;
  EXPECT_TRUE(copy == a);
  EXPECT_EQ(std::hash<QelRoadway>()(copy), std::hash<QelRoadway>()(a));
  // Revision takes part in equality as well, so an edited copy with the same id no longer equals
  // its source.
  copy.revision = 1;
  EXPECT_FALSE(copy == a);
}

TEST(Roadway, DecodesTheResourceListAndRefusesBadContentsWhole) {
  const std::vector<QelRoadway> list = QelRoadway::listFromJsonText(
      R"([{"locations":[]},{"locations":[{"latitude":1,"longitude":2}]}])");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].locations.empty());
  EXPECT_EQ(list[1].locations.size(), 1u);
  EXPECT_NE(list[0].id, list[1].id);
  EXPECT_TRUE(QelRoadway::listFromJsonText("[]").empty());

  // One bad entry refuses the whole list, even after good ones: in the fourth text the first
  // roadway is valid and the second lacks "locations". Empty text throws, whereas "[]" above is an
  // empty list.
  for (const char* bad : {
           "",
           "[",
           R"({"locations":[]})",
           R"([{"locations":[]},{"points":[]}])",
           R"([{"locations":{}}])",
           R"([{"locations":[{"latitude":1}]}])",
           R"([{"locations":[]},7])",
       }) {
    EXPECT_THROW(QelRoadway::listFromJsonText(bad), QelJsonDecodeError) << bad;
  }
}

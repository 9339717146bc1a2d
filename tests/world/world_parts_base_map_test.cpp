/*
 * Checks the way base map data takes from GeoJSON text to boundaries, aeroways, a fitted
 * projection and finished geometry. Two text helpers build single features, which the parsing
 * tests hand straight to the feature functions. The folder fixture writes whole files and, for the
 * loaders, points the bundled resource directory at them. That directory is shared by the whole
 * process, so the fixture resets it after each test and the shipped-map test resets it before
 * loading. That last test runs the chain on the real files, from loading to geometry.
 */
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <fstream>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/bundled_resource.h"
#include "common/json_value.h"
#include "world/base_map_features.h"
#include "world/map_geometry_loading.h"

namespace {

namespace Features = QelBaseMapFeatures;
namespace Loading = QelMapGeometryLoading;

// A parse failure is recorded without ending the test, and an empty value lets the caller carry
// on.
QelJsonValue json(const std::string& text) {
  auto value = QelJsonValue::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : QelJsonValue();
}

// The arguments are pasted in as raw JSON, so a type has to bring its own quotes. That lets a case
// supply a wrong type or any nesting of rings.
std::string polygon(const std::string& rings, const std::string& properties = "{}",
                    const std::string& type = "\"Feature\"") {
  return "{\"type\":" + type + ",\"properties\":" + properties +
         ",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":" + rings + "}}";
}

TEST(WorldPartsBaseMapTest, CountryFeaturesKeepTheOuterRingsUsablePositions) {
  struct Case {
    std::string feature;
    std::vector<QelLocation> expected;  // empty: no record
  };
  // GeoJSON puts longitude first and QelLocation latitude first, so [10.5,59.9,120] becomes {59.9,
  // 10.5} and the altitude is dropped. A position with one number, like [3], is skipped and its
  // neighbours stay, but a ring with a single usable position gives no record. The type must be
  // exactly "Feature".
  const Case cases[] = {
      {polygon("[[[10.5,59.9,120],[11,60]]]"), {{59.9, 10.5}, {60, 11}}},
      {polygon("[[[1,2],[3],[5,6]]]"), {{2, 1}, {6, 5}}},
      {polygon("[[[1,2]]]"), {}},
      {polygon("[[[1,2],[3,4]]]", "{}", "\"feature\""), {}},
      {"{\"geometry\":{\"coordinates\":[[[1,2],[3,4]]]}}", {}},
      // A hole is ignored; the outer ring stays.
      {polygon("[[[1,2],[3,4]],[[9,9],[8,8]]]"), {{2, 1}, {4, 3}}},
      // Multi-polygon, line string and point nestings do not match.
      {polygon("[[[[1,2],[3,4]]]]"), {}},
      {polygon("[[1,2],[3,4]]"), {}},
      {polygon("[1,2]"), {}},
      {polygon("[]"), {}},
      // A string or null anywhere in the coordinates, even in an unused ring.
      {polygon("[[[1,2],[3,4]],[[\"5\",6]]]"), {}},
      {polygon("[[[1,2],[3,null]]]"), {}},
      // A closing position stays like any other.
      {polygon("[[[1,2],[3,4],[1,2]]]"), {{2, 1}, {4, 3}, {2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feature);
    std::vector<QelBoundary> boundaries;
    Features::appendBoundary(json(c.feature), "NOR.json", boundaries);
    if (c.expected.empty()) {
      EXPECT_TRUE(boundaries.empty());
      continue;
    }
    ASSERT_EQ(boundaries.size(), 1u);
    EXPECT_EQ(boundaries[0].name, "NOR.json");
    EXPECT_EQ(boundaries[0].locations, c.expected);
    // The revision of a country boundary is its number of positions: three for the closed ring in
    // the last case.
    EXPECT_EQ(boundaries[0].revision, c.expected.size());
  }
}

TEST(WorldPartsBaseMapTest, PavedRunwaysQualifyTheirAirport) {
  struct Case {
    std::string properties;
    bool qualifies;
  };
  // A runway counts from a LENGTH of 5000 with the code ASPH or CONC. The length must be a whole
  // JSON number, so 5000.5 and "5000" both fail although they are large enough. The code is
  // compared exactly, so lower case or a trailing space fails, and a numeric AIRPORT_ID is not
  // accepted.
  const Case cases[] = {
      {R"({"AIRPORT_ID":"A","LENGTH":5000,"COMP_CODE":"ASPH"})", true},
      {R"({"AIRPORT_ID":"A","LENGTH":7000,"COMP_CODE":"CONC"})", true},
      {R"({"AIRPORT_ID":"A","LENGTH":4999,"COMP_CODE":"ASPH"})", false},
      {R"({"AIRPORT_ID":"A","LENGTH":5000.5,"COMP_CODE":"ASPH"})", false},
      {R"({"AIRPORT_ID":"A","LENGTH":"5000","COMP_CODE":"ASPH"})", false},
      {R"({"AIRPORT_ID":"A","LENGTH":null,"COMP_CODE":"ASPH"})", false},
      {R"({"AIRPORT_ID":"A","LENGTH":6000,"COMP_CODE":"asph"})", false},
      {R"({"AIRPORT_ID":"A","LENGTH":6000,"COMP_CODE":"ASPH "})", false},
      {R"({"AIRPORT_ID":"A","LENGTH":6000,"COMP_CODE":"TURF"})", false},
      {R"({"AIRPORT_ID":7,"LENGTH":6000,"COMP_CODE":"ASPH"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    // A fresh set for each case, since they all use airport "A" and an earlier success would hide
    // a later failure.
    std::unordered_set<std::string> paved;
    Features::collectPavedAirport(json(polygon("[[[1,2],[3,4]]]", c.properties)), paved);
    EXPECT_EQ(paved.contains("A"), c.qualifies);
  }
  // The geometry must be usable even though its positions are not read here.
  std::unordered_set<std::string> paved;
  Features::collectPavedAirport(
      json(polygon("[[[[1,2]]]]", R"({"AIRPORT_ID":"A","LENGTH":6000,"COMP_CODE":"ASPH"})")), paved);
  EXPECT_TRUE(paved.empty());
}

TEST(WorldPartsBaseMapTest, AerowaysOfQualifiedAirportsOnly) {
  // Every feature starts at a different longitude, 0 to 6 across runways and taxiways, so the
  // longitudes that come out tell which features were kept and in what order.
  const std::vector<QelJsonValue> runways = {
      json(polygon("[[[0,0],[0,1]]]", R"({"AIRPORT_ID":"BIG","LENGTH":8000,"COMP_CODE":"CONC"})")),
      json(polygon("[[[1,0],[1,1]]]", R"({"AIRPORT_ID":"BIG","LENGTH":1200,"COMP_CODE":"TURF"})")),
      json(polygon("[[[2,0],[2,1]]]", R"({"AIRPORT_ID":"SMALL","LENGTH":3000,"COMP_CODE":"ASPH"})")),
      json(polygon("[[[3,0],[3,1]]]", R"({"AIRPORT_ID":"NULLICAO","LENGTH":9000,"COMP_CODE":"ASPH"})")),
  };
  // Airports link the two kinds of identifier: a runway's AIRPORT_ID matches GLOBAL_ID, and the
  // ICAO_ID beside it matches the taxiways. NULLICAO has no ICAO_ID, so its runway can stay but no
  // taxiway can be matched to it.
  const std::vector<QelJsonValue> airports = {
      json(R"({"type":"Feature","properties":{"GLOBAL_ID":"BIG","ICAO_ID":"KBIG"}})"),
      json(R"({"type":"Feature","properties":{"GLOBAL_ID":"SMALL","ICAO_ID":"KSML"}})"),
      json(R"({"type":"Feature","properties":{"GLOBAL_ID":"NULLICAO","ICAO_ID":null}})"),
  };
  // The last taxiway belongs to a qualified airport but has one position, too few to draw, so
  // longitude 6 is missing from the result.
  const std::vector<QelJsonValue> taxiways = {
      json(polygon("[[[4,0],[4,1]]]", R"({"ICAO_ID":"KBIG"})")),
      json(polygon("[[[5,0],[5,1]]]", R"({"ICAO_ID":"KSML"})")),
      json(polygon("[[[6,0]]]", R"({"ICAO_ID":"KBIG"})")),
  };
  const auto aeroways = Loading::aerowaysFrom(runways, airports, taxiways);
  std::vector<double> longitudes;
  std::set<std::string> ids;
  for (const QelAeroway& aeroway : aeroways) {
    longitudes.push_back(aeroway.locations.front().longitude);
    EXPECT_EQ(aeroway.revision, 0u);
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(aeroway.id.size(), 36u);
    ids.insert(aeroway.id);
  }
  // Both runways of BIG (the turf one too), NULLICAO's runway, then BIG's taxiway.
  EXPECT_EQ(longitudes, (std::vector<double>{0, 1, 3, 4}));
  EXPECT_EQ(ids.size(), aeroways.size());
  // Every load makes new identifiers.
  EXPECT_NE(Loading::aerowaysFrom(runways, airports, taxiways).front().id, aeroways.front().id);
}

// Gives each test its own temporary folder for resource files. A test that uses the loaders must
// also point QelBundledResource at it.
class WorldPartsResourceFolderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  // Without this, later tests in the same process would look for their resources in a deleted
  // folder.
  void TearDown() override { QelBundledResource::setDirectory(std::nullopt); }

  // Replaces a file of the same name, which lets a test change a file between two loads. It does
  // not create folders. The stream is a temporary that closes at the end of its statement, so the
  // text is on disk before the path is returned.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  QTemporaryDir folder;
};

TEST_F(WorldPartsResourceFolderTest, CountryFileShapes) {
  const std::string feature = polygon("[[[1,2],[3,4]]]");
  EXPECT_TRUE(Features::readCountryFile(write("empty.json", R"({"features":[]})"), "empty").empty());
  EXPECT_TRUE(Features::readCountryFile(write("array.json", "[" + feature + "]"), "array").empty());
  // One element that is not an object empties the whole file's result; the valid feature beside it
  // is not kept.
  EXPECT_TRUE(Features::readCountryFile(write("mixed.json", R"({"features":[1,)" + feature + "]}"), "m").empty());
  EXPECT_EQ(Features::readCountryFile(write("one.json", R"({"features":[)" + feature + "]}"), "one").size(), 1u);
  // Broken JSON and a missing file throw different types: the first comes from the feature reader,
  // the second from the resource layer.
  EXPECT_THROW(Features::readCountryFile(write("cut.json", R"({"features":[)"), "cut"), Features::Error);
  EXPECT_THROW(Features::readCountryFile(folder.filePath("missing.json").toStdString(), "missing"),
               QelBundledResource::Error);
}

TEST_F(WorldPartsResourceFolderTest, CountriesReadThePlainTwinOnceAndFailWhole) {
  // The folder has to exist first, because an output stream cannot create it.
  ASSERT_TRUE(QDir(folder.path()).mkdir("Countries"));
  const std::string feature = polygon("[[[1,2],[3,4]]]");
  write("Countries/AAA.json", R"({"features":[)" + feature + "," + feature + "]}");
  // This twin cannot be decompressed, so a successful load shows that the plain file was read.
  write("Countries/AAA.json.lzfse", "not lzfse at all");
  write("Countries/BBB.json", R"({"features":[)" + feature + "]}");
  QelBundledResource::setDirectory(std::filesystem::path(folder.path().toStdString()));
  const auto countries = Loading::loadCountries();
  ASSERT_TRUE(countries);
  // Two boundaries from AAA and one from BBB. Reading AAA again for its second name would give
  // more.
  ASSERT_EQ(countries->size(), 3u);
  EXPECT_EQ(countries->front().name, "AAA.json");
  EXPECT_EQ(countries->back().name, "BBB.json");

  // A single truncated file makes the whole load fail, so callers get every country or none.
  write("Countries/CCC.json", "{\"features\":[");
  EXPECT_FALSE(Loading::loadCountries());
}

TEST_F(WorldPartsResourceFolderTest, AerowaysNeedAllThreeFiles) {
  QelBundledResource::setDirectory(std::filesystem::path(folder.path().toStdString()));
  const std::string runway = polygon("[[[0,0],[0,1]]]", R"({"AIRPORT_ID":"A","LENGTH":9000,"COMP_CODE":"ASPH"})");
  // Single files are found only through their compressed name; the plain twin is what is read.
  write("Runways.json", R"({"features":[)" + runway + "]}");
  write("Runways.json.lzfse", "");
  write("Airports.json", R"({"features":[]})");
  write("Airports.json.lzfse", "");
  EXPECT_FALSE(Loading::loadAeroways());  // no taxiways file
  write("Taxiways.json", "[]");
  write("Taxiways.json.lzfse", "");
  EXPECT_FALSE(Loading::loadAeroways());  // no "features"
  write("Taxiways.json", R"({"features":[]})");
  const auto aeroways = Loading::loadAeroways();
  ASSERT_TRUE(aeroways);
  // The runway's own length and surface qualify its airport, so it is kept although the airport
  // and taxiway lists are empty.
  EXPECT_EQ(aeroways->size(), 1u);
}

TEST(WorldPartsBaseMapTest, ProjectionFitGrowsOnlyForPointsOutsideTheWindow) {
  QelMercatorProjection map;
  // The first point sets both minimum and maximum, and the window starts at 1 x 1 although a
  // single point has no extent.
  Loading::fitProjection(map, {QelBoundary{"first", {{0, 0}}, 1}});
  EXPECT_TRUE(map.isInitialized);
  EXPECT_EQ(map.minX, 0);
  EXPECT_EQ(map.maxX, 0);
  EXPECT_EQ(map.width, 1);
  EXPECT_EQ(map.height, 1);
  // Inside the 1 x 1 window: nothing moves, not even max.
  const double inside = 0.5 * 250 / (QelMercatorProjection::kRadiansPerDegree * QelMercatorProjection::kEquatorialRadius);
  // The longitude is worked back from the projection to land at x = 0.5 with a zoom of 250,
  // halfway across the window. As the point already fits, maxX stays 0 and is not raised to 0.5.
  Loading::fitProjection(map, {QelBoundary{"inside", {{0, inside}}, 1}});
  EXPECT_EQ(map.maxX, 0);
  EXPECT_EQ(map.width, 1);
  // A latitude of 90 is projected as 89.5.
  QelMercatorProjection pole;
  Loading::fitProjection(pole, {QelBoundary{"pole", {{90, 0}}, 1}});
  // The Mercator ordinate grows without bound towards the pole, so an unclamped 90 degrees could
  // not give a usable window.
  EXPECT_DOUBLE_EQ(pole.minY, QelMercatorProjection::mercatorY(89.5) / pole.zoom);
}

// The real shipped base map, staged beside the test binary.
TEST(WorldPartsShippedBaseMapTest, LoadsTheShippedFiles) {
  // Clears any override, so that the loaders use the staged files.
  QelBundledResource::setDirectory(std::nullopt);
  const auto countries = Loading::loadCountries();
  ASSERT_TRUE(countries);
  EXPECT_GT(countries->size(), 200u);
  std::set<std::string> names;
  for (const QelBoundary& country : *countries) {
    EXPECT_EQ(country.revision, country.locations.size());
    // Holds for real data too: a ring with fewer than two usable positions gives no boundary.
    EXPECT_GE(country.locations.size(), 2u);
    names.insert(country.name);
  }
  EXPECT_TRUE(names.contains("NOR.json"));

  const auto aeroways = Loading::loadAeroways();
  ASSERT_TRUE(aeroways);
  EXPECT_FALSE(aeroways->empty());
  for (const QelAeroway& aeroway : *aeroways) EXPECT_GE(aeroway.locations.size(), 2u);

  EXPECT_TRUE(Loading::loadRoadways());

  const auto borders = Loading::loadBoundaryOutlines();
  EXPECT_FALSE(borders.empty());
  QelMercatorProjection map;
  Loading::fitProjection(map, borders);
  EXPECT_TRUE(map.isInitialized);
  EXPECT_GT(map.width, 1000);

  Loading::GeometryInputs inputs;
  inputs.boundaries = *countries;
  // Countries and borders share one list, and this count marks where the countries end, so they
  // must come first and the borders be appended after them.
  inputs.countryCount = countries->size();
  inputs.boundaries.insert(inputs.boundaries.end(), borders.begin(), borders.end());
  inputs.aeroways = *aeroways;
  inputs.map = map;
  const auto geometry = Loading::buildMapGeometry(inputs);
  ASSERT_TRUE(geometry);
}

}  // namespace

// The weather layer built from the FIS-B store: radar runs per level, the CONUS radar left out
// where the regional product reported, lightning, overlays from graphic records, and the cache
// that hands back one layer while its key stays.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "map/weather_layer.h"
#include "model/records/fisb_geometry.h"

namespace weather_layer_test {

// Northern test blocks and overlays are all placed with this one projection, set to zoom 1 with
// height 0, so expected sizes can be computed from the same points the layer uses. It is returned
// by value: a test that changes a field, such as xRatio or revision, changes only its own copy.
QelMercatorProjection projection() {
  QelMercatorProjection p;
  p.isInitialized = true;
  p.zoom = 1;
  p.height = 0;
  return p;
}

// Callers list just the leading bins; the rest become 0 up to 128, which is four rows of 32. Index
// 32 is therefore the first bin of the second row.
QelFisbGridBlock block(int number, std::vector<uint8_t> bins, int scale = 0) {
  QelFisbGridBlock b;
  b.blockNumber = number;
  b.scaleFactor = scale;
  bins.resize(128, 0);
  b.bins = std::move(bins);
  return b;
}

// Files the grid under its product id, replacing an earlier grid of that product. Each block is
// both covered and stored, while the numbers in covered are marked as reported without any block,
// which is how a test says "reported, but empty". Those numbers are taken as scale 0, not
// southern.
void putGrid(QelFisbStore& store, int productId, QelFisbKind kind, std::vector<QelFisbGridBlock> blocks,
             std::vector<int> covered = {}) {
  QelFisbGrid grid;
  grid.id = std::to_string(productId);
  grid.productId = productId;
  grid.kind = kind;
  for (auto& b : blocks) {
    const auto key = QelFisbGridBlock::positionKey(b.blockNumber, b.scaleFactor, b.isSouthern);
    grid.blocks.cover(key, QelDate{});
    grid.blocks.put(key, std::move(b));
  }
  for (int number : covered) grid.blocks.cover(QelFisbGridBlock::positionKey(number, 0, false), QelDate{});
  store.grids.edit()[grid.id] = grid;
}

// The id comes from the kind, so two products of one kind share it; the tests choose the key in
// the store's map separately.
QelFisbProduct product(QelFisbKind kind, std::vector<QelFisbGraphicRecord> graphics) {
  QelFisbProduct p;
  p.id = std::string(qelFisbKindToString(kind));
  p.kind = kind;
  p.graphics = std::move(graphics);
  return p;
}

QelFisbGraphicRecord record(int geometry, std::vector<QelFisbVertex> vertices) {
  QelFisbGraphicRecord r;
  r.geometry = geometry;
  r.vertices = std::move(vertices);
  return r;
}

TEST(WeatherLayer, NothingFromAnEmptyStoreOrWithEverythingOff) {
  QelFisbStore store;
  auto layer = QelWeatherLayer::build(store, projection(), {});
  for (const auto& path : layer->radar) EXPECT_TRUE(path.isEmpty());
  EXPECT_TRUE(layer->lightning.empty() && layer->restrictions.empty() && layer->advisories.empty());
  EXPECT_EQ(layer->radarRectangles, 0);

  putGrid(store, 63, QelFisbKind::nexradRegional, {block(1000, {4, 4})});
  putGrid(store, 103, QelFisbKind::lightning, {block(1000, {3})});
  store.products.edit()["t"] = product(QelFisbKind::notamTfr, {record(9, {QelFisbVertex::point(1, 1, 0)})});
  // The store now has radar, lightning and a restriction, so an empty result can only come from
  // the options.
  layer = QelWeatherLayer::build(store, projection(), {false, false, false, false});
  for (const auto& path : layer->radar) EXPECT_TRUE(path.isEmpty());
  EXPECT_TRUE(layer->lightning.empty() && layer->restrictions.empty());
}

TEST(WeatherLayer, RadarRunsMergeWithinARowByLevel) {
  QelFisbStore store;
  std::vector<uint8_t> bins = {2, 2, 2, 5, 5};
  // Fills up the first row, so that the two values pushed next start the second one.
  bins.resize(32, 0);
  bins.push_back(1);  // the next row: 1 is never drawn
  bins.push_back(8);  // nor a value above 7
  putGrid(store, 63, QelFisbKind::nexradRegional, {block(180000, bins)});
  const auto layer = QelWeatherLayer::build(store, projection(), {});
  // Three bins of 2 and two of 5 lie side by side but differ in level: two rectangles, 3 + 2 = 5
  // bins.
  EXPECT_EQ(layer->radarRectangles, 2);
  EXPECT_EQ(layer->radarBins, 5);
  // The paths start at level 2, so level 2 is at index 0 and level 5 at index 3.
  EXPECT_FALSE(layer->radar[0].isEmpty());
  EXPECT_FALSE(layer->radar[3].isEmpty());
  EXPECT_TRUE(layer->radar[1].isEmpty());
  // Three bins of 32 across the block's width.
  const auto b = QelFisbGeometry::blockBounds(180000, 0, false);
  const auto west = *projection().point(QelLocation{b.north, b.west});
  const auto east = *projection().point(QelLocation{b.north, b.east});
  EXPECT_NEAR(layer->radar[0].boundingRect().width(), (east.x - west.x) * 3 / 32, 1e-6);
}

TEST(WeatherLayer, ConusRadarGivesWayWhereTheRegionalProductReported) {
  // A CONUS block (scale factor 1) five scale-0 blocks wide; the regional product reported the
  // scale-0 block under its second fifth, empty.
  const int conusNumber = 400 * 450 + 300;
  const auto b = QelFisbGeometry::blockBounds(conusNumber, 1, false);
  // The block has four rows, so an eighth of its height below the north edge is the middle of the
  // top row, the only row filled below.
  const double row0Latitude = b.north - (b.north - b.south) / 8;
  // A scale-0 block is 0.8 degrees wide here, so the second fifth runs from 0.8 to 1.6 degrees
  // east of the west edge and 1.2 is its middle.
  const int reported = QelFisbGeometry::highResolutionBlock(row0Latitude, b.west + 1.2);
  std::vector<uint8_t> bins(32, 3);
  QelFisbStore store;
  putGrid(store, 64, QelFisbKind::nexradConus, {block(conusNumber, bins, 1)});
  auto layer = QelWeatherLayer::build(store, projection(), {});
  EXPECT_EQ(layer->radarRectangles, 1);
  EXPECT_EQ(layer->radarBins, 32);

  putGrid(store, 63, QelFisbKind::nexradRegional, {}, {reported});
  layer = QelWeatherLayer::build(store, projection(), {});
  // The 32 bins span five scale-0 blocks, 6.4 bins each, so about 25 remain, split into a piece on
  // either side. The bounds are loose because the cut falls inside bins.
  EXPECT_EQ(layer->radarRectangles, 2);  // the run is cut around the reported block
  EXPECT_LT(layer->radarBins, 32);
  EXPECT_GT(layer->radarBins, 20);
}

TEST(WeatherLayer, LightningLevels) {
  QelFisbStore store;
  putGrid(store, 103, QelFisbKind::lightning, {block(180000, {11, 15, 10, 0, 7})});
  const auto layer = QelWeatherLayer::build(store, projection(), {});
  // Three of the five bins place nothing. The size is asserted first because the lines below index
  // both strikes.
  ASSERT_EQ(layer->lightning.size(), 2u);
  EXPECT_TRUE(layer->lightning[0].isHeavy);
  EXPECT_FALSE(layer->lightning[1].isHeavy);
}

TEST(WeatherLayer, OverlaysByKindAndGeometry) {
  // Longitude comes first here, whereas QelLocation takes latitude first.
  const auto p = [](double lon, double lat, int alt = 0) { return QelFisbVertex::point(lon, lat, alt); };
  QelFisbStore store;
  auto& products = store.products.edit();
  // Floor and ceiling of one area: one ring; a lone vertex at another altitude draws nothing.
  products["a"] = product(QelFisbKind::airmet,
                          {record(3, {p(0, 0), p(2, 0), p(2, 2), p(0, 0, 100), p(2, 0, 100), p(2, 2, 100), p(5, 5, 200)})});
  products["b"] = product(QelFisbKind::notamTfr, {record(11, {p(0, 0), p(1, 1)})});
  products["c"] = product(QelFisbKind::sua, {record(3, {p(0, 0), p(2, 0), p(2, 2)})});
  products["d"] = product(QelFisbKind::sigmet, {record(5, {p(0, 0), p(2, 0)}), record(13, {p(0, 0)})});
  const auto layer = QelWeatherLayer::build(store, projection(), {});
  ASSERT_EQ(layer->advisories.size(), 2u);  // the SUA product gets none
  ASSERT_EQ(layer->restrictions.size(), 1u);
  // The indexes follow the products' keys: "a" comes before "d" among the advisories, and "b" is
  // the one restriction.
  const auto& airmet = layer->advisories[0];
  EXPECT_EQ(airmet.area.elementCount(), 4);  // move, two lines, close
  const auto c0 = *projection().point(QelLocation{0, 0});
  const auto c2 = *projection().point(QelLocation{2, 2});
  ASSERT_TRUE(airmet.center);
  // The mean of the ring's three corners, one at longitude 0 and two at 2. Counting the lone
  // vertex at 5 would pull it east.
  EXPECT_NEAR(airmet.center->x(), (c0.x + 2 * c2.x) / 3, 1e-6);
  const auto& tfr = layer->restrictions[0];
  // Geometry 11 is an open line, so it goes into lines and leaves nothing to fill.
  EXPECT_TRUE(tfr.area.isEmpty());
  EXPECT_FALSE(tfr.lines.isEmpty());
  EXPECT_FALSE(layer->advisories[1].center);  // geometries 5 and 13 place nothing

  // Without a projection the overlays are listed, empty.
  const auto bare = QelWeatherLayer::build(store, QelMercatorProjection{}, {});
  // An overlay keeps its kind and label even when none of its points can be placed.
  ASSERT_EQ(bare->advisories.size(), 2u);
  EXPECT_TRUE(bare->advisories[0].area.isEmpty());
  EXPECT_FALSE(bare->advisories[0].center);
  EXPECT_EQ(bare->advisories[0].kind, QelFisbKind::airmet);
  EXPECT_EQ(bare->advisories[0].label, "AIRMET 0");  // the product's title: no report yet, report number 0
}

TEST(WeatherLayer, PrismsAreEllipsesInGroundMetres) {
  QelFisbPrism prism;
  prism.majorRadius = 0.5;
  prism.minorRadius = 0.25;
  QelMercatorProjection proj = projection();
  const QelWeatherLayer::Overlay overlay(product(QelFisbKind::notamTfr, {record(7, {QelFisbVertex::prism(prism)})}), proj);
  const QRectF box = overlay.area.boundingRect();
  // Radii are in nautical miles of 1852 metres: 0.5 is 926 metres and 0.25 is 463, doubled for the
  // full width and height. At this projection one map unit equals one metre.
  EXPECT_NEAR(box.width(), 2 * 926, 1e-6);
  EXPECT_NEAR(box.height(), 2 * 463, 1e-6);
  // With a horizontal ratio of zero the ellipse is dropped entirely, centre included.
  proj.xRatio = 0;
  const QelWeatherLayer::Overlay none(product(QelFisbKind::notamTfr, {record(7, {QelFisbVertex::prism(prism)})}), proj);
  EXPECT_TRUE(none.area.isEmpty());
  EXPECT_FALSE(none.center);
}

// Compares layers by pointer. The earlier results stay held in first, second and third, so a new
// layer cannot reuse a freed one's address and pass for the old one.
TEST(WeatherLayerCache, OneLayerWhileTheKeyStays) {
  QelWeatherLayerCache cache;
  QelFisbStore store;
  auto proj = projection();
  const auto first = cache.layer(store, proj, {});
  proj.minX = 5;  // not part of the projection's equality
  EXPECT_EQ(cache.layer(store, proj, {}), first);
  QelWeatherLayer::Options noRadar;
  noRadar.radar = false;
  EXPECT_NE(cache.layer(store, proj, noRadar), first);
  // Asked for again after the options changed, to have a fresh layer to compare with when only the
  // store's revision moves.
  const auto second = cache.layer(store, proj, {});
  // The revision alone makes the key differ; the store's contents are the same as before.
  ++store.revision;
  EXPECT_NE(cache.layer(store, proj, {}), second);
  const auto third = cache.layer(store, proj, {});
  ++proj.revision;
  EXPECT_NE(cache.layer(store, proj, {}), third);
}

}  // namespace weather_layer_test

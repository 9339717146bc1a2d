// The FIS-B store's vocabulary and records: kinds, categories, names and flight categories, keep
// times, grid keys and data channels, the centre of a product's graphics, the prune, and copies
// that share their parts until one changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "model/records/fisb_geometry.h"
#include "model/records/fisb_store.h"
#include "tests/support/fisb_grid_block.h"

namespace fisb_store_test {

// Sets no more than the map key and the expiry, the time at which the prune drops a product.
QelFisbProduct product(const std::string& id, QelDate expires) {
  QelFisbProduct p;
  p.id = id;
  p.expires = expires;
  return p;
}

QelFisbGridBlock block(int number, QelDate heard) { return qelTestGridBlock(number, heard); }

TEST(FisbKind, SortsInDeclarationOrderAndCodesAsItsCaseName) {
  std::vector<QelFisbKind> kinds = {QelFisbKind::unknown, QelFisbKind::lightning, QelFisbKind::speci,
                                    QelFisbKind::metar, QelFisbKind::notamD};
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<QelFisbKind>{QelFisbKind::metar, QelFisbKind::speci, QelFisbKind::notamD,
                                             QelFisbKind::lightning, QelFisbKind::unknown}));
  EXPECT_EQ(qelFisbKindToString(QelFisbKind::convectiveSigmet), "convectiveSigmet");
  EXPECT_FALSE(qelFisbKindFromString("CWA"));  // the title is no raw value
  // Categories are stored by their title and kinds by their case name, the reverse of each other.
  // Mixing up the two forms gives no value rather than a wrong one.
  EXPECT_EQ(qelFisbCategoryFromString("TFRs and NOTAMs"), QelFisbCategory::notams);
  EXPECT_FALSE(qelFisbCategoryFromString("notams"));
  EXPECT_EQ(qelFisbKindTitle(QelFisbKind::unavailable), "FIS-B unavailable");
  EXPECT_EQ(qelFisbKindCategory(QelFisbKind::gAirmet), QelFisbCategory::advisories);
  EXPECT_EQ(qelFisbKindCategory(QelFisbKind::unknown), QelFisbCategory::other);
}

TEST(FisbKind, GridKindsNamesAndKeepTimes) {
  EXPECT_EQ(qelFisbKindFromGridProductId(63), QelFisbKind::nexradRegional);
  EXPECT_EQ(qelFisbKindFromGridProductId(103), QelFisbKind::lightning);
  // Grid products are matched by exact number, so the unused 62 right below 63 gives no kind.
  EXPECT_FALSE(qelFisbKindFromGridProductId(62));
  EXPECT_FALSE(qelFisbKindFromGridProductId(65));
  // A number without a name of its own still gets a readable text built from it.
  EXPECT_EQ(qelFisbProductName(9), "Product 9");
  EXPECT_EQ(qelFisbProductName(413), "Text: METAR, SPECI, TAF, PIREP, winds aloft");
  EXPECT_EQ(qelFisbProductName(91), "Turbulence, high");
  // Keep times are in seconds and depend on the kind. The prune test below relies on this: a cloud
  // tops block 1900 s old stays, whereas regional NEXRAD is gone at 1800 s.
  EXPECT_EQ(qelFisbKindKeepTime(QelFisbKind::cloudTops), 7200);
  EXPECT_EQ(qelFisbKindKeepTime(QelFisbKind::unavailable), 1800);
  EXPECT_EQ(qelFisbKindKeepTime(QelFisbKind::unknown), 3600);
  EXPECT_EQ(qelFisbKindKeepTime(QelFisbKind::pirep), 5400);
}

TEST(FlightCategory, ClassifiesByTheStricterOfCeilingAndVisibility) {
  struct Case {
    std::optional<int> ceiling;
    std::optional<double> visibility;
    std::optional<QelFlightCategory> expected;
  };
  using F = QelFlightCategory;
  // The cases sit on the bounds: a ceiling of 499 ft is LIFR and 500 IFR, 1000 and 3000 are MVFR,
  // and 3001 is VFR. A visibility of 1 mile is IFR, while 3 and 5 are MVFR. With one value missing
  // the other decides alone, and with neither there is no category.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt}, {std::nullopt, 4, F::mvfr}, {2500, std::nullopt, F::mvfr},
      {3500, 10, F::vfr},  {800, 10, F::ifr},   {5000, 0.5, F::lifr},     {500, 10, F::ifr},
      {1000, 10, F::mvfr}, {3000, 10, F::mvfr}, {3001, 10, F::vfr},       {5000, 1, F::ifr},
      {5000, 3, F::mvfr},  {5000, 5, F::mvfr},  {499, std::nullopt, F::lifr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qelFlightCategoryClassify(c.ceiling, c.visibility), c.expected)
        << c.ceiling.value_or(-1) << " ft, " << c.visibility.value_or(-1) << " mi";
}

TEST(FisbStoreRecords, KeysAndDataChannels) {
  // The two keys differ by the flag alone and are neighbours, so both positions lie next to each
  // other in a table ordered by key.
  EXPECT_EQ(QelFisbGridBlock::positionKey(5, 1, true), 43);
  EXPECT_EQ(QelFisbGridBlock::positionKey(5, 1, false), 42);
  EXPECT_EQ(QelFisbGrid::makeId(70, 4000), "70-4000");
  EXPECT_EQ(QelFisbGrid::makeId(64, std::nullopt), "64");
  // Second 70 of the UTC day (70 mod 32 = 6): slot 5 is channel 32; at second 64, channel 6.
  const QelDate day = QelDate::fromUnixSeconds(86400.0 * 19000);
  // Both results fit ((slot - second) mod 32) + 1: 5 - 6 wraps round to 31 and gives 32, and 5 - 0
  // gives 6. The half second does not count.
  EXPECT_EQ(QelFisbStation::dataChannel(5, day + 70.5), 32);
  EXPECT_EQ(QelFisbStation::dataChannel(5, day + 64), 6);

  QelFisbStore store;
  QelFisbReportList list;
  list.id = "5-8";
  list.stationId = 5;
  store.reportLists.edit()["5-8"] = list;
  QelFisbProduct p;
  p.stationId = 5;
  p.productId = 8;
  // ASSERT rather than EXPECT, because the next line dereferences the result. The list is found by
  // station and product together, so station 6 finds nothing.
  ASSERT_TRUE(store.reportList(p));
  EXPECT_EQ(store.reportList(p)->id, "5-8");
  p.stationId = 6;
  EXPECT_FALSE(store.reportList(p));
}

TEST(FisbProduct, GraphicsCentreIsTheMiddleOfTheBoxOfAllVertices) {
  QelFisbProduct p;
  EXPECT_FALSE(p.graphicsCentre());
  p.graphics.push_back({});
  EXPECT_FALSE(p.graphicsCentre());  // records without vertices
  const double nan = std::numeric_limits<double>::quiet_NaN();
  QelFisbGraphicRecord a;
  // The last point has no usable latitude and must be skipped as a whole. If its longitude 0 still
  // counted, the box would reach from -100 to 0.
  a.vertices = {QelFisbVertex::point(-100, 10, 0), QelFisbVertex::point(-90, 12, 0), QelFisbVertex::point(0, nan, 0)};
  QelFisbPrism prism;
  prism.bottomLatitude = 14;
  prism.bottomLongitude = -95;
  QelFisbGraphicRecord b;
  b.vertices = {QelFisbVertex::prism(prism), QelFisbVertex::point(-99, 11, 0)};
  p.graphics = {a, b};
  // The box spans both records: latitudes 10 to 14, with the 14 from the bottom of the prism, and
  // longitudes -100 to -90. Its middle is 12, -95; the mean of the four usable vertices would be
  // 11.75, -96.
  EXPECT_EQ(p.graphicsCentre(), (QelLocation{12, -95}));
}

// An entry goes when its age equals the limit, not just when it exceeds it. The parts are
// therefore set up in pairs around their limits, such as 599 and 600 s for stations or 39 and 40 s
// for service aircraft.
TEST(FisbStorePrune, DropsEachPartAtItsAge) {
  const QelDate now{100000};
  QelFisbStore store;
  auto& products = store.products.edit();
  products["due"] = product("due", now);
  products["later"] = product("later", now + 1);

  QelFisbGrid nexrad;
  nexrad.id = "63";
  nexrad.kind = QelFisbKind::nexradRegional;
  nexrad.lastHeard = now - 1800;
  nexrad.blocks.put(8, block(1, now - 1800));
  nexrad.blocks.cover(8, now - 1800);
  QelFisbGrid tops;
  tops.id = "84";
  tops.kind = QelFisbKind::cloudTops;
  tops.lastHeard = now - 10;
  tops.blocks.put(8, block(1, now - 1900));
  tops.blocks.cover(8, now - 1900);
  tops.blocks.cover(16, now - 7200);  // an old position alone changes nothing to report
  store.grids.edit() = {{"63", nexrad}, {"84", tops}};

  QelFisbStation young, old;
  young.id = 1;
  young.lastHeard = now - 599;
  // Recent times have a 10 s window of their own: the first is dropped and the second kept, while
  // the station itself stays.
  young.recent = {now - 10, now - 9.9};
  old.id = 2;
  old.lastHeard = now - 600;
  store.stations.edit() = {{1, young}, {2, old}};
  store.serviceStatus.edit()[1][7] = QelFisbServiceAircraft{{}, now - 40};
  store.serviceStatus.edit()[1][8] = QelFisbServiceAircraft{{}, now - 39};
  store.cancelled.edit()["8-X-25-1"] = now - 3600;
  QelFisbStore::PendingFile file;
  file.firstHeard = now - 600;
  store.pendingSegments.edit()["1-8-3"] = file;
  store.revision = 7;

  EXPECT_TRUE(store.prune(now));
  // The revision rises by one for the whole prune, however many parts lost something.
  EXPECT_EQ(store.revision, 8u);
  EXPECT_EQ(store.products->size(), 1u);
  EXPECT_TRUE(store.products->contains("later"));
  EXPECT_FALSE(store.grids->contains("63"));  // its last block and last hearing are 1800 s old
  // The map holds the grid behind a shared handle, hence the extra dereference.
  const auto& keptTops = *store.grids->at("84");
  EXPECT_EQ(keptTops.blocks.size(), 1u);
  EXPECT_EQ(keptTops.blocks.covered().size(), 1u);
  // Just a reported position was dropped from this grid, which shows nothing new, so its own
  // revision stays put.
  EXPECT_EQ(keptTops.revision, 0u);
  EXPECT_EQ(store.stations->size(), 1u);
  EXPECT_EQ(store.stations->at(1).recent, std::vector<QelDate>{now - 9.9});
  EXPECT_EQ(store.serviceStatus->at(1).size(), 1u);
  EXPECT_TRUE(store.cancelled->empty());
  EXPECT_TRUE(store.pendingSegments->empty());
}

TEST(FisbStorePrune, ReportsOnlyChangesViewsShow) {
  const QelDate now{100000};
  QelFisbStore empty;
  EXPECT_FALSE(empty.prune(now));
  EXPECT_EQ(empty.revision, 0u);

  // Old recent times, cancellations, pending files and covered positions go silently.
  QelFisbStore quiet;
  QelFisbStation station;
  station.lastHeard = now;
  station.recent = {now - 10};
  quiet.stations.edit()[1] = station;
  quiet.cancelled.edit()["x"] = now - 3600;
  quiet.pendingSegments.edit()["p"] = QelFisbStore::PendingFile{};
  QelFisbGrid grid;
  grid.kind = QelFisbKind::lightning;
  grid.lastHeard = now;
  grid.blocks.put(8, block(1, now));
  grid.blocks.cover(16, now - 1800);
  quiet.grids.edit()["103"] = grid;
  // False means that nothing visible changed, not that the store is untouched: the station's
  // recent times are emptied all the same.
  EXPECT_FALSE(quiet.prune(now));
  EXPECT_EQ(quiet.revision, 0u);
  EXPECT_TRUE(quiet.stations->at(1).recent.empty());

  // A report list at its age counts on its own; so does a lone service aircraft, whose table goes.
  QelFisbStore lists;
  lists.reportLists.edit()["1-8"] = QelFisbReportList{"1-8", 1, {}, now - 3600};
  EXPECT_TRUE(lists.prune(now));
  EXPECT_EQ(lists.revision, 1u);
  QelFisbStore service;
  service.serviceStatus.edit()[1][7] = QelFisbServiceAircraft{{}, now - 40};
  EXPECT_TRUE(service.prune(now));
  // Station 1 had just this aircraft. Its inner table is removed too, or an empty entry would
  // remain in the outer map.
  EXPECT_TRUE(service.serviceStatus->empty());
}

TEST(FisbStoreCopies, ShareTheirPartsUntilOneChanges) {
  QelFisbStore working;
  working.products.edit()["a"] = product("a", QelDate{10});
  const QelFisbStore published = working;
  EXPECT_TRUE(published.products.sharesWith(working.products));
  EXPECT_TRUE(published.grids.sharesWith(working.grids));

  // edit() gives working a map of its own before the insertion, so the published copy still has
  // one product.
  working.products.edit()["b"] = product("b", QelDate{20});
  EXPECT_EQ(published.products->size(), 1u);
  EXPECT_EQ(working.products->size(), 2u);
  // The product both still hold is one value, not a copy.
  EXPECT_TRUE(published.products->at("a").sharesWith(working.products->at("a")));
  // Two levels need their own edit(): the outer one for the map, the inner one for the product,
  // which both stores still share. The inner one separates it before the write, so the published
  // text stays empty.
  working.products.edit().at("a").edit().text = "changed";
  EXPECT_EQ(published.products->at("a")->text, "");
}

}  // namespace fisb_store_test

namespace fisb_geometry_test {

TEST(FisbGeometry, BlockBounds) {
  using B = QelFisbGeometry::Bounds;
  // Bounds are listed as north, south, west, east. Block 0 is 1/15 degree high and 0.8 degrees
  // wide; the flag in the next check mirrors it to the south of the equator.
  EXPECT_EQ(QelFisbGeometry::blockBounds(0, 0, false), (B{1.0 / 15, 0, 0, 0.8}));
  EXPECT_EQ(QelFisbGeometry::blockBounds(0, 0, true), (B{0, -1.0 / 15, 0, 0.8}));
  // 225 blocks of 0.8 degrees reach 180, which has to come out as -180 so that west and east stay
  // in range.
  const auto wrapped = QelFisbGeometry::blockBounds(225, 0, false);
  EXPECT_EQ(wrapped.west, -180);
  EXPECT_DOUBLE_EQ(wrapped.east, -179.2);
  const auto wide = QelFisbGeometry::blockBounds(405000, 0, false);
  // At 450 blocks a row, 405000 starts row 900, at 60 degrees, where blocks are twice as wide and
  // an odd number shares the bounds of the even one before it. The comparison is exact, so south
  // is written as a subtraction, which rounding could make differ from a plain 60.
  EXPECT_EQ(wide, (B{901.0 / 15, 901.0 / 15 - 1.0 / 15, 0, 1.6}));
  EXPECT_EQ(QelFisbGeometry::blockBounds(405001, 0, false), wide);
  const auto big = QelFisbGeometry::blockBounds(450, 2, false);  // nine times as tall and wide
  EXPECT_DOUBLE_EQ(big.north - big.south, 9.0 / 15);
  EXPECT_DOUBLE_EQ(big.east - big.west, 7.2);
  EXPECT_EQ(QelFisbGeometry::highResolutionBlock(0.01, 0.01), 0);
  // The latitude lies in row 1, which adds 450. Longitude -0.4 counts as 359.6, and 359.6 / 0.8 =
  // 449.5 falls in column 449.
  EXPECT_EQ(QelFisbGeometry::highResolutionBlock(1.0 / 15 + 0.001, -0.4), 450 + 449);
}

}  // namespace fisb_geometry_test

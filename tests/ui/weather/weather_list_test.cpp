// The Weather panel's data side over stores built by hand: the uplink line, the chips' counts, the
// search, each category's order (nearest first with its fallbacks), the unknown products, the
// report-list matching and the texts of the statistics rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/weather/weather_store_builder.h"
#include "ui/weather/weather_list.h"
#include "ui/weather/weather_row_texts.h"

namespace weather_list_test {

// A fixed instant that the tests pass in as the current time, so ages don't depend on the real
// clock.
constexpr QelDate kNow = QelDate::fromReferenceSeconds(800000000);

// Copies the ids out in list order, so a failed comparison prints readable names instead of
// pointers.
std::vector<std::string> ids(const std::vector<const QelFisbProduct*>& products) {
  std::vector<std::string> out;
  for (const auto* p : products) out.push_back(p->id);
  return out;
}

// Takes a new snapshot on every call, so a test can go on filling the builder and ask again.
// Passing {} for the airports gives a null directory, not the default one.
QelWeatherList listOf(const QelWeatherStoreBuilder& b, std::optional<QelLocation> me = std::nullopt,
                      std::shared_ptr<const QelAirportDirectory> airports = qelWeatherTestAirports(), QelDate now = kNow) {
  return QelWeatherList({b.snapshot(), now, me, std::move(airports)});
}

// The station is heard three seconds before kNow, which counts as now; the later cases move the
// current time rather than the station.
TEST(WeatherList, UplinkLineNamesStationsAndLeavesAgoOffNow) {
  QelWeatherStoreBuilder b;
  EXPECT_EQ(listOf(b).uplinkText(), "No uplinks yet");
  b.station(1, 40, -100, kNow - 3);
  EXPECT_EQ(listOf(b).uplinkText(), "From 1 ground station, last uplink now");
  // 42 + 3 = 45 seconds.
  EXPECT_EQ(listOf(b, {}, {}, kNow + 42).uplinkText(), "From 1 ground station, last uplink 45s ago");
  b.station(2, 41, -100, kNow - 3);
  // 3597 + 3 = 3600 seconds, the first value that reads as an hour.
  EXPECT_EQ(listOf(b, {}, {}, kNow + 3597).uplinkText(), "From 2 ground stations, last uplink 1h ago");
}

// A chip's count can differ from the rows on its page: empty grids are listed but not counted, and
// unknown product ids add to Other.
TEST(WeatherList, ChipCountsIgnoreTheSearchAndCountWhatTheChipSays) {
  QelWeatherStoreBuilder b;
  b.station(1, 40, -100, kNow);
  b.product("m1", QelFisbKind::metar, kNow);
  // SPECI reports share the METAR category, which is why that count is 2.
  b.product("m2", QelFisbKind::speci, kNow);
  b.product("o1", QelFisbKind::otherText, kNow);
  b.product("u1", QelFisbKind::unknown, kNow);
  b.grid(QelFisbKind::icingLow, 6000, 3);
  b.grid(QelFisbKind::icingLow, 9000, 0);  // listed on its page, not counted
  // 413 is a known product id, so it is absent from the unknown ones; 99 and 7 are added in
  // falling order and come back sorted.
  b.count(413, 5);
  b.count(99, 2);
  b.count(7, 1);
  const auto list = listOf(b);
  EXPECT_EQ(list.count(QelFisbCategory::metar), 2);
  EXPECT_EQ(list.count(QelFisbCategory::taf), 0);
  EXPECT_EQ(list.count(QelFisbCategory::graphics), 1);
  EXPECT_EQ(list.grids().size(), 2u);
  EXPECT_EQ(list.count(QelFisbCategory::stations), 1);
  EXPECT_EQ(list.count(QelFisbCategory::other), 4);  // two products and the ids 7 and 99
  std::vector<int> unknown;
  for (const auto* c : list.unknownProducts()) unknown.push_back(c->productId);
  EXPECT_EQ(unknown, (std::vector<int>{7, 99}));
}

// The TAF also carries KAAA, so a search that left the category would return it too.
TEST(WeatherList, SearchIsTrimmedCaseInsensitiveAndOnlyInTitleTextAndLocation) {
  QelWeatherStoreBuilder b;
  b.product("a", QelFisbKind::metar, kNow, "METAR KAAA 121853Z 18005KT", "KAAA");
  b.product("b", QelFisbKind::metar, kNow, "METAR KBBB 121853Z VRB02KT", "KBBB");
  b.product("t", QelFisbKind::taf, kNow, "TAF KAAA", "KAAA");
  const auto list = listOf(b);
  const auto find = [&](const char* q) { return ids(list.visibleProducts(QelFisbCategory::metar, QString::fromUtf8(q))); };
  // The match is in the report's text, after the spaces and the line break are trimmed and case is
  // ignored.
  EXPECT_EQ(find("  vrb02 \n"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(find("kaaa"), (std::vector<std::string>{"a"}));
  // A query of spaces alone trims to nothing and filters nothing out.
  EXPECT_EQ(find("   ").size(), 2u);
  EXPECT_TRUE(find("alpha").empty());  // the airport's name is not searched
}

// Distance decides first, then the title. Products without a known position come last, ordered by
// title among themselves.
TEST(WeatherList, NearestFirstFallsBackToAStationAndThenToTitles) {
  QelWeatherStoreBuilder b;
  // The station stands at the same point as the user's position below, so both references must
  // give the same order.
  b.station(1, 0, 0, kNow);
  b.product("far", QelFisbKind::metar, kNow, "", "KCCC");
  b.product("near", QelFisbKind::metar, kNow, "", "KBBB");
  // This location isn't resolved to a position, so the product sorts with the one that has no
  // location at all.
  b.product("nowhere", QelFisbKind::metar, kNow, "", "ZZZZ");
  b.product("none", QelFisbKind::metar, kNow);
  b.product("same", QelFisbKind::speci, kNow, "", "KBBB");  // same airport: by title, METAR before SPECI
  const auto me = QelLocation{0, 0};
  const std::vector<std::string> nearest = {"near", "same", "far", "none", "nowhere"};
  EXPECT_EQ(ids(listOf(b, me).visibleProducts(QelFisbCategory::metar, {})), nearest);
  // Without the user's position the ground station's stands in.
  EXPECT_EQ(ids(listOf(b).visibleProducts(QelFisbCategory::metar, {})), nearest);
  // From the far side the order turns round.
  EXPECT_EQ(ids(listOf(b, QelLocation{1, 0}).visibleProducts(QelFisbCategory::metar, {})),
            (std::vector<std::string>{"far", "near", "same", "none", "nowhere"}));
  // Without airports every distance is unknown: titles alone.
  const auto noAirports = listOf(b, me, nullptr);
  const auto byTitle = noAirports.visibleProducts(QelFisbCategory::metar, {});
  // Five products must be there, or the pairwise loop below could pass without comparing anything.
  ASSERT_EQ(byTitle.size(), 5u);
  // Compares neighbouring titles rather than a fixed list, so the test holds whatever the exact
  // titles are.
  for (size_t i = 1; i < byTitle.size(); ++i)
    EXPECT_LE(noAirports.title(*byTitle[i - 1]), noAirports.title(*byTitle[i])) << i;
  // Without any position: titles too.
  QelWeatherStoreBuilder noStation;
  // Added in reverse, so insertion order can't pass for title order.
  noStation.product("b", QelFisbKind::taf, kNow, "", "KBBB");
  noStation.product("a", QelFisbKind::taf, kNow, "", "KAAA");
  EXPECT_EQ(ids(listOf(noStation).visibleProducts(QelFisbCategory::taf, {})), (std::vector<std::string>{"a", "b"}));
}

// Kind comes before title: both AIRMETs precede the SIGMET although ZZZ sorts after AAA. With kind
// and title equal, the newer one comes first.
TEST(WeatherList, OtherCategoriesOrderByKindTitleAndTime) {
  QelWeatherStoreBuilder b;
  b.product("sigmet", QelFisbKind::sigmet, kNow, "", "AAA");
  b.product("airmet-old", QelFisbKind::airmet, kNow - 100, "", "ZZZ");
  b.product("airmet-new", QelFisbKind::airmet, kNow, "", "ZZZ");
  b.product("pirep-old", QelFisbKind::pirep, kNow - 60);
  // The report time outranks the product time: received 600 seconds ago but reported 5 seconds
  // ago, it goes ahead of the one from 60 seconds ago.
  b.product("pirep-new", QelFisbKind::pirep, kNow - 600).reportTime = kNow - 5;
  const auto list = listOf(b);
  EXPECT_EQ(ids(list.visibleProducts(QelFisbCategory::advisories, {})),
            (std::vector<std::string>{"airmet-new", "airmet-old", "sigmet"}));
  EXPECT_EQ(ids(list.visibleProducts(QelFisbCategory::pirep, {})), (std::vector<std::string>{"pirep-new", "pirep-old"}));
}

// Grids sort by kind and then by rising altitude, and a grid without an altitude comes before
// those of its kind that have one.
TEST(WeatherList, GridOrderAndTierNames) {
  QelWeatherStoreBuilder b;
  b.grid(QelFisbKind::cloudTops, std::nullopt, 1);
  b.grid(QelFisbKind::icingLow, 12000, 1);
  b.grid(QelFisbKind::icingLow, 6000, 1);
  b.grid(QelFisbKind::nexradConus, 2000, 1);
  b.grid(QelFisbKind::nexradConus, std::nullopt, 1);
  std::vector<std::pair<QelFisbKind, int>> order;
  // A missing altitude is written as 0 to make the pairs comparable; no grid here has a real
  // altitude of 0.
  for (const auto* g : listOf(b).grids()) order.push_back({g->kind, g->altitude.value_or(0)});
  EXPECT_EQ(order, (std::vector<std::pair<QelFisbKind, int>>{{QelFisbKind::nexradConus, 0},
                                                             {QelFisbKind::nexradConus, 2000},
                                                             {QelFisbKind::icingLow, 6000},
                                                             {QelFisbKind::icingLow, 12000},
                                                             {QelFisbKind::cloudTops, 0}}));
  // Ids outside the table are held to its ends: -3 reads like 0, and 99 like 15.
  const std::vector<std::pair<int, std::string>> tiers = {{-3, "None"}, {0, "None"}, {4, "S1"}, {5, "L5"},
                                                          {12, "M1"},   {15, "H1"},  {99, "H1"}};
  for (const auto& [id, name] : tiers) EXPECT_EQ(QelWeatherList::tierName(id), name) << id;
}

// Station 7 lists three reports. Number and year must both match, and a product can carry them in
// its text record or in one of its graphics.
TEST(WeatherList, ReportListsMatchByProductNumberAndYear) {
  QelWeatherStoreBuilder b;
  b.station(7, 40, -100, kNow);
  auto& listedText = b.product("t1", QelFisbKind::notamD, kNow);
  listedText.stationId = 7;
  listedText.textRecord = QelFisbTextRecord{};
  listedText.textRecord->reportNumber = 10;
  listedText.textRecord->reportYear = 26;
  auto& graphic = b.product("g1", QelFisbKind::notamTfr, kNow);
  graphic.stationId = 7;
  // The second graphic stays without a number: one matching graphic is enough.
  graphic.graphics.resize(2);
  graphic.graphics[0].reportNumber = 11;
  graphic.graphics[0].reportYear = 26;
  auto& otherYear = b.product("y", QelFisbKind::notamD, kNow);
  otherYear.stationId = 7;
  otherYear.textRecord = QelFisbTextRecord{};
  // The number 12 is on the list, but for year 26, so this product doesn't count as listed.
  otherYear.textRecord->reportNumber = 12;
  otherYear.textRecord->reportYear = 25;
  b.product("bare", QelFisbKind::notamD, kNow).stationId = 7;
  auto& elsewhere = b.product("e", QelFisbKind::notamD, kNow);
  elsewhere.stationId = 8;
  b.reportList(7, 8, {{10, 26}, {11, 26}, {12, 26}});
  const auto list = listOf(b);
  // The key joins the station and the second argument of reportList(). Of the three listed reports
  // 10 and 11 were heard, hence 2.
  EXPECT_EQ(list.reportsHeard(7), (std::map<std::string, int64_t>{{"7-8", 2}}));
  EXPECT_TRUE(list.reportsHeard(8).empty());
  const auto& products = *list.store().products;
  EXPECT_EQ(list.listed(*products.at("t1")), true);
  EXPECT_EQ(list.listed(*products.at("g1")), true);
  // listed() has three answers: true on a match, false when the station's list lacks the report or
  // the product has no number, and nothing when the station sent no list.
  EXPECT_EQ(list.listed(*products.at("y")), false);
  EXPECT_EQ(list.listed(*products.at("bare")), false);
  EXPECT_EQ(list.listed(*products.at("e")), std::nullopt);
  // Station 8 was never added to the store, so there is no position to write.
  EXPECT_EQ(list.stationText(*products.at("e")), std::nullopt);
  EXPECT_EQ(list.stationText(*products.at("t1")), "40.00000°, -100.00000°, tier None");
}

// Both products carry the same location, so the kind alone decides whether a name is given.
TEST(WeatherList, AirportNamesOnlyForAirportKinds) {
  QelWeatherStoreBuilder b;
  b.product("m", QelFisbKind::metar, kNow, "", "KBBB");
  b.product("s", QelFisbKind::sua, kNow, "", "KBBB");
  const auto list = listOf(b);
  EXPECT_EQ(list.airportName(*list.store().products->at("m")), "Bravo County   Regional");
  EXPECT_EQ(list.airportName(*list.store().products->at("s")), std::nullopt);
  // Without a directory there is no name even for a METAR.
  EXPECT_EQ(listOf(b, {}, nullptr).airportName(*list.store().products->at("m")), std::nullopt);
}

// Builds one count up step by step: a part of the line appears when its field is set and is left
// out when it is zero or absent.
TEST(WeatherRowTexts, ProductCountDetailParts) {
  QelWeatherStoreBuilder b;
  b.station(3, 40.5, -100.25, kNow);
  QelFisbProductCount c;
  c.productId = 99;
  c.bytes = 1024;
  c.lastBytes = 1024;
  const QelFisbStore& store = b.store;
  EXPECT_EQ(QelWeatherRowTexts::productCountTitle(c), "99, Product 99");
  // The total gets a thousands separator, the last size doesn't.
  EXPECT_EQ(QelWeatherRowTexts::productCountDetail(c, store, kNow), "1,024 bytes, last 1024");
  c.segments = 1;
  c.invalid = 2;
  EXPECT_EQ(QelWeatherRowTexts::productCountDetail(c, store, kNow),
            "1,024 bytes, last 1024 \u00b7 1 segments \u00b7 2 didn't decode: ");
  c.segments = 0;
  c.invalid = 0;
  c.lastStation = 3;
  // Ages are cut down to whole units: 125 seconds reads as 2m.
  const std::vector<std::pair<double, std::string>> heard = {
      {3, "heard now"}, {42, "heard 42s ago"}, {125, "heard 2m ago"}, {7200, "heard 2h ago"}};
  for (const auto& [age, text] : heard) {
    c.lastHeard = kNow - age;
    EXPECT_EQ(QelWeatherRowTexts::productCountDetail(c, store, kNow),
              "1,024 bytes, last 1024 \u00b7 " + text + " \u00b7 from 40.50000°, -100.25000°");
  }
  // The last age of the loop, 7200 seconds, is still set, so the line goes on saying 2h; the
  // station part falls away because no station 4 is in the store.
  c.lastStation = 4;  // pruned: no position
  c.lastProblem = "bad <b>bits</b>";
  c.invalid = 1;
  EXPECT_EQ(QelWeatherRowTexts::productCountDetail(c, store, kNow),
            "1,024 bytes, last 1024 \u00b7 heard 2h ago \u00b7 1 didn't decode: bad <b>bits</b>");
  EXPECT_EQ(QelWeatherRowTexts::frameTypeTitle(0), "0, FIS-B APDU");
  EXPECT_EQ(QelWeatherRowTexts::frameTypeTitle(7), "7, Reserved (7)");
}

// A grid's line depends on whether it holds any blocks; the station line is put together from the
// tier, the recent rate and the total.
TEST(WeatherRowTexts, GridAndStationLines) {
  QelFisbGrid empty;
  // Both counters add up to the number heard, 2 + 1 = 3, and the strongest value passed in is left
  // out when no block has data.
  empty.blocksHeard = 2;
  empty.emptyBlocksHeard = 1;
  EXPECT_EQ(QelWeatherRowTexts::gridCountLine(empty, "50 dBZ"), "Nothing to show \u00b7 3 blocks heard");
  QelFisbGrid full;
  for (int i = 0; i < 12; ++i) full.blocks.put(i, QelFisbGridBlock{});
  EXPECT_EQ(QelWeatherRowTexts::gridCountLine(full, "50 dBZ"), "12 blocks with data \u00b7 up to 50 dBZ");
  EXPECT_EQ(QelWeatherRowTexts::gridCountLine(full, std::nullopt), "12 blocks with data");

  QelFisbStation s;
  s.header.tisbSiteId = 15;
  s.uplinks = 1200;
  // 25 recent uplinks read as 2.5 a second, so the rate is a tenth of the number kept.
  s.recent.assign(25, kNow);
  EXPECT_EQ(QelWeatherRowTexts::stationLine(s), "Tier H1 \u00b7 2.5 a second \u00b7 1200 uplinks");
}

// The pairs sit on both sides of the unit changes: 59 seconds and 60, 3599 and 3600. A time 30
// seconds ahead reads as now, not as a negative age.
TEST(WeatherRowTexts, AgesCountUpAndFutureIsNow) {
  QelFisbProduct p;
  const std::vector<std::pair<double, std::string>> ages = {{4, "now"},  {59, "59s"},  {60, "1m"},
                                                            {3599, "59m"}, {3600, "1h"}, {-30, "now"}};
  for (const auto& [age, text] : ages) {
    p.productTime = kNow - age;
    EXPECT_EQ(QelWeatherRowTexts::productAge(p, kNow), text) << age;
  }
  // The product time is still the future one from the loop's last pass, which alone would read as
  // now.
  p.reportTime = kNow - 120;  // the report time wins
  EXPECT_EQ(QelWeatherRowTexts::productAge(p, kNow), "2m");
}

}  // namespace weather_list_test

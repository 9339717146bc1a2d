// Filing uplinks into the FIS-B store: station statistics, frame counts, report lists, service
// status, product statistics, text products and grid blocks, and the list of changed products.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feeds/weather/fisb_ingest.h"

namespace fisb_ingest_test {

// 2024-05-12 18:00 UTC.
const QelDate kNow = QelDate::fromUnixSeconds(1715536800);

// Every header starts out the same here: station 77, slot 5 and appDataValid true, so the frames
// get filed. The station number is also the key under which ingest keeps the statistics. Signal
// strength, corrected errors and bytes used are left at their defaults; a test that needs them
// sets them on the result.
QelUatUplink uplink(QelDate received, std::vector<QelUatFrame> frames = {}, uint64_t station = 77) {
  QelUatUplink u;
  u.received = received;
  u.header.rawPosition = station;
  u.header.latitude = 47.5;
  u.header.longitude = -122.3;
  u.header.appDataValid = true;
  u.header.slotId = 5;
  u.frames = std::move(frames);
  return u;
}

QelUatFrame frame(QelUatFrame::Content content, int type = 0) {
  QelUatFrame f;
  f.type = type;
  f.content = std::move(content);
  return f;
}

// The product time is 17:50 with no month or day, ten minutes before kNow, so ingest has to take
// the date from the time heard and arrives at kNow - 600. The payload is zeros because only its
// size matters to these tests; what was decoded is passed separately as content.
QelFisbApdu apdu(int productId, QelFisbApdu::Content content, size_t payloadBytes = 10) {
  QelFisbApdu a;
  a.productId = productId;
  a.hour = 17;
  a.minute = 50;
  a.payload.assign(payloadBytes, 0);
  a.content = std::move(content);
  return a;
}

// All records travel in one APDU of product 413, so they share a single payload size and a single
// product time.
QelUatFrame texts(std::vector<std::string> records, size_t payloadBytes = 10) {
  return frame(apdu(413, QelFisbApdu::Texts{std::move(records)}, payloadBytes));
}

std::vector<std::string> ids(const std::vector<QelFisbProduct>& products) {
  std::vector<std::string> out;
  for (const auto& p : products) out.push_back(p.id);
  return out;
}

TEST(FisbIngestStations, StatisticsOfEveryUplink) {
  QelFisbStore store;
  auto first = uplink(kNow);
  first.rssi = -20;
  first.correctedErrors = 3;
  first.bytesUsed = 100;
  QelFisbIngest::ingest(store, first);
  const auto& created = store.stations->at(77);
  EXPECT_EQ(created.firstHeard, kNow);
  EXPECT_EQ(created.lastHeard, kNow);
  EXPECT_EQ(created.uplinks, 1);
  EXPECT_EQ(created.emptyUplinks, 1);
  // The recent list starts with the first uplink's own time. It is a sliding window, which the
  // next two uplinks move on.
  EXPECT_EQ(created.recent, std::vector<QelDate>{kNow});
  EXPECT_EQ(created.correctedErrors, 3);
  EXPECT_EQ(created.correctedUplinks, 1);

  auto second = uplink(kNow + 5);
  second.correctedErrors = 0;
  second.bytesUsed = 200;
  QelFisbIngest::ingest(store, second);
  // This uplink sets no signal strength, error count or byte count, which shows how each field
  // treats a missing value: rssi keeps -20, the error sum stays at 3 and bytesUsed drops to 0.
  QelFisbIngest::ingest(store, uplink(kNow + 10));
  const auto& station = store.stations->at(77);
  EXPECT_EQ(station.recent, (std::vector<QelDate>{kNow + 5, kNow + 10}));  // exactly 10 s old goes
  EXPECT_EQ(station.rssi, -20);  // an uplink without one keeps it
  // The errors are summed: 3, then 0, then none. The count of corrected uplinks rises only for an
  // uplink that had errors, so a reported 0 leaves it at 1.
  EXPECT_EQ(station.correctedErrors, 3);
  EXPECT_EQ(station.correctedUplinks, 1);
  EXPECT_EQ(station.bytesUsed, 0);  // the latest, not a sum
  EXPECT_EQ(station.uplinks, 3);
  EXPECT_EQ(station.slotIds, std::set<int>{5});
  EXPECT_EQ(store.uplinkCount, 3);
  EXPECT_EQ(store.revision, 3u);
  EXPECT_EQ(store.lastUplink, kNow + 10);
}

// A header with appDataValid false stops the filing of frames, not the bookkeeping for the
// station. The three frames would otherwise reach the product counts, report lists and frame
// counts, so each of those stores has something to catch if the check came too late.
TEST(FisbIngestStations, ATestUplinkIsCountedButNotFiled) {
  QelFisbStore store;
  auto test = uplink(kNow, {texts({"METAR KSEA 121753Z 27015KT 10SM FEW015 12/08 A2992"}), frame(QelFisbCrl{}, 3),
                            frame(QelUatFrame::Other{}, 1)});
  test.header.appDataValid = false;
  EXPECT_TRUE(QelFisbIngest::ingest(store, test).empty());
  EXPECT_EQ(store.uplinkCount, 1);
  // The revision steps although nothing was filed, because the station statistics changed.
  EXPECT_EQ(store.revision, 1u);
  EXPECT_EQ(store.stations->at(77).testUplinks, 1);
  // An uplink with frames is not an empty one, even when none of them is filed.
  EXPECT_EQ(store.stations->at(77).emptyUplinks, 0);
  EXPECT_TRUE(store.frameCounts->empty());
  EXPECT_TRUE(store.productCounts->empty());
  EXPECT_TRUE(store.reportLists->empty());
  EXPECT_TRUE(store.products->empty());
}

TEST(FisbIngestFrames, ReportListsServiceStatusAndFrameCounts) {
  QelFisbStore store;
  QelFisbCrl first, second;
  // Both lists share a product number, so from one station they compete for the key "77-8". The
  // ranges 100 and 200 tell which of them was kept.
  first.productId = second.productId = 8;
  first.rangeNauticalMiles = 100;
  second.rangeNauticalMiles = 200;
  QelUatFrame::ServiceStatus status;
  // The two entries differ only in the first value, 1 against 2, and have the same address, so
  // just one of them can remain in the per-station map.
  QelFisbServiceEntry a{1, 0, 0, 0xABC}, b{2, 0, 0, 0xABC};
  status.entries = {a, b};
  // A frame that could not be decoded still counts under its type, here 1.
  QelFisbIngest::ingest(store, uplink(kNow, {frame(first, 3), frame(QelFisbInvalid{"Truncated frame"}, 1),
                                             frame(status, 15)}));
  QelFisbIngest::ingest(store, uplink(kNow + 1, {frame(second, 3)}));
  // The same product from station 78 gets its own key. The older list from that station must not
  // disturb the one stored for 77.
  QelFisbIngest::ingest(store, uplink(kNow + 2, {frame(first, 3)}, 78));

  EXPECT_EQ(store.reportLists->size(), 2u);
  EXPECT_EQ(store.reportLists->at("77-8").list.rangeNauticalMiles, 200);  // the newer replaces
  EXPECT_EQ(store.reportLists->at("77-8").heard, kNow + 1);
  EXPECT_EQ(store.reportLists->at("78-8").list.rangeNauticalMiles, 100);
  EXPECT_EQ(store.serviceStatus->at(77).at(0xABC).entry.services, 2);  // the later entry of one address
  // Frame counts are kept per type over all stations: two frames of type 3 from station 77 and one
  // from 78.
  EXPECT_EQ(store.frameCounts->at(3), 3);
  EXPECT_EQ(store.frameCounts->at(1), 1);
  EXPECT_EQ(store.frameCounts->at(15), 1);
}

TEST(FisbIngestApdus, CountsEveryApduAndKeepsTheLastProblem) {
  QelFisbStore store;
  // The faulty APDU comes first on purpose: the two good ones after it must not wipe the problem
  // text.
  QelFisbIngest::ingest(store, uplink(kNow, {frame(apdu(8, QelFisbInvalid{"Truncated TWGO header"}, 4))}));
  auto segment = apdu(8, QelFisbApdu::Segmented{}, 20);
  segment.segment = QelFisbApdu::Segment{3, 2, 1};
  // The order within the uplink matters. The segment is filed last, so lastBytes is its 20; the
  // other way round it would be 6.
  QelFisbIngest::ingest(store, uplink(kNow + 1, {frame(apdu(8, QelFisbApdu::Unknown{}, 6)), frame(segment)}));
  const auto& count = store.productCounts->at(8);
  EXPECT_EQ(count.count, 3);
  EXPECT_EQ(count.invalid, 1);
  EXPECT_EQ(count.segments, 1);
  // The sum covers faulty, unknown and segmented APDUs alike: 4 + 6 + 20.
  EXPECT_EQ(count.bytes, 30);
  EXPECT_EQ(count.lastBytes, 20);
  EXPECT_EQ(count.lastHeard, kNow + 1);
  EXPECT_EQ(count.lastStation, 77u);
  EXPECT_EQ(count.lastProblem, "Truncated TWGO header");
  // 17:50 on the day heard.
  EXPECT_EQ(count.lastProductTime, kNow - 600);
}

// A METAR and a SPECI of one station share the identifier "413-METAR-KXYZ", so the newer report
// replaces the older whichever kind it is. The kind and the text follow the latest report, while
// firstHeard and timesHeard carry on from the first.
TEST(FisbIngestTexts, OneProductPerStationOrText) {
  QelFisbStore store;
  const std::string metar = "METAR KXYZ 121753Z 27015KT 10SM FEW015 12/08 A2992";
  const std::string speci = "SPECI KXYZ 121810Z 27020KT 3SM -RA BKN008 11/09 A2990";
  auto changed = QelFisbIngest::ingest(store, uplink(kNow, {texts({metar}, 200)}));
  EXPECT_EQ(ids(changed), std::vector<std::string>{"413-METAR-KXYZ"});
  changed = QelFisbIngest::ingest(store, uplink(kNow + 60, {texts({speci})}));
  ASSERT_EQ(changed.size(), 1u);
  const auto& product = *store.products->at("413-METAR-KXYZ");
  EXPECT_EQ(product.kind, QelFisbKind::speci);
  EXPECT_EQ(product.timesHeard, 2);
  EXPECT_EQ(product.firstHeard, kNow);
  EXPECT_EQ(product.location, "KXYZ");
  EXPECT_TRUE(product.report && std::holds_alternative<QelMetar>(*product.report));
  // The 90 minutes run from the second hearing, 18:01 + 1:30 = 19:31. Counted from the report's
  // own 18:10 it would be 19:40.
  EXPECT_EQ(product.expires, kNow + 60 + 5400);
  EXPECT_EQ(product.stationId, 77u);

  // Heard again unchanged: refreshed, not reported.
  changed = QelFisbIngest::ingest(store, uplink(kNow + 120, {texts({speci})}));
  // The caller is told only of products whose content changed. Repeats are frequent in a
  // broadcast, so a repeat updates the times in the store and stays off the list.
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(store.products->at("413-METAR-KXYZ")->timesHeard, 3);
  EXPECT_EQ(store.products->at("413-METAR-KXYZ")->lastHeard, kNow + 120);

  // A METAR the parser rejects is a text product of kind METAR; PIREPs are one product per text.
  QelFisbIngest::ingest(store, uplink(kNow, {texts({"METAR KABC", "PIREP XYZ 121700Z SEA UA /OV SEA/FL080",
                                                     "PIREP XYZ 121710Z SEA UA /OV SEA/FL090"}, 64)}));
  int pireps = 0;
  // These products are found by prefix, since their identifiers do not end in a station name. The
  // two PIREP texts differ in time and altitude, so they must not fall together.
  for (const auto& [id, p] : *store.products) {
    if (id.starts_with("413-TEXT-")) {
      EXPECT_EQ(p->kind, QelFisbKind::metar);
      EXPECT_FALSE(p->report);
      EXPECT_FALSE(p->location);
    }
    if (id.starts_with("413-PIREP-")) {
      ++pireps;
      EXPECT_EQ(p->byteCount, 64);  // the whole APDU's payload, for every record
    }
  }
  EXPECT_EQ(pireps, 2);
}

TEST(FisbIngestTexts, TafsExpireWithTheirValidityAndWindsAreKeyedByPeriod) {
  QelFisbStore store;
  // Valid until 18:00, when it was heard: it expires then, not an hour later.
  QelFisbIngest::ingest(store, uplink(kNow, {texts({"TAF KSEA 121130Z 1212/1218 18010KT P6SM SKC",
                                                    "TAF KPDX 1212/1318 18010KT P6SM SKC"})}));
  const auto& taf = *store.products->at("413-TAF-KSEA");
  // The validity 1212/1218 ends on the 12th at 18:00, which is exactly kNow.
  EXPECT_EQ(taf.validUntil, kNow);
  EXPECT_EQ(taf.expires, kNow);
  // Without an issue group the report time falls back to the start of validity. From 1212 to 1318
  // is 30 hours, hence the subtraction.
  const auto& noIssue = *store.products->at("413-TAF-KPDX");
  EXPECT_EQ(noIssue.reportTime, noIssue.validUntil.value() - 30 * 3600);  // from the start of validity

  // Without forecast hours the valid-time text names the period.
  auto windsFrame = texts({"WINDS XYZ 151800Z 3000 6000\n2710"});
  // The helper's hour of 17 is replaced by 2. For that hour a valid time of 18Z gives no forecast
  // period, so the identifier needs something else to keep periods apart.
  std::get<QelFisbApdu>(windsFrame.content).hour = 2;
  const auto changed = QelFisbIngest::ingest(store, uplink(kNow, {windsFrame}));
  ASSERT_EQ(changed.size(), 1u);
  // The report has to be present before the next line dereferences it; std::get then throws if it
  // holds another kind of report.
  ASSERT_TRUE(changed[0].report);
  const auto& winds = std::get<QelWindsAloft>(*changed[0].report);
  EXPECT_FALSE(winds.forecastHours);
  EXPECT_FALSE(winds.validText.empty());
  EXPECT_EQ(changed[0].id, "413-WINDS-XYZ-" + winds.validText);
}

TEST(FisbIngestTexts, TheChangedListHoldsEachIdentifierOnceInItsLastVersion) {
  QelFisbStore store;
  const std::string a1 = "METAR KAAA 121753Z 27015KT 10SM FEW015 12/08 A2992";
  const std::string b = "METAR KBBB 121753Z 27015KT 10SM FEW015 12/08 A2992";
  // Only the wind differs from a1, 27016 against 27015, which is enough to count as a change.
  const std::string a2 = "METAR KAAA 121753Z 27016KT 10SM FEW015 12/08 A2992";
  const auto changed = QelFisbIngest::ingest(store, uplink(kNow, {texts({a1, b}), texts({a2})}));
  // KAAA was filed first but stands last: its second version removes the earlier entry and is
  // appended. Keeping the first position would give KAAA, KBBB.
  EXPECT_EQ(ids(changed), (std::vector<std::string>{"413-METAR-KBBB", "413-METAR-KAAA"}));
  EXPECT_EQ(changed[1].text, a2);
}

// The product number can be overridden so that the icing test can use the same builder. The
// altitude stays unset, and such a grid is keyed by product number alone, as "63".
QelFisbBlock nexrad(int number, std::vector<uint8_t> bins, int productId = 63) {
  QelFisbBlock b;
  b.productId = productId;
  b.blockNumber = number;
  b.isRunLength = true;
  b.bins = std::move(bins);
  return b;
}

// The minute decides which block is newer: 50 gives 17:50, and 40 gives 17:40, older than the
// default.
QelUatFrame blockFrame(QelFisbBlock block, int minute = 50) {
  auto a = apdu(block.productId, std::move(block));
  a.minute = minute;
  return frame(a);
}

TEST(FisbIngestGrids, TheNewestBlockWithSomethingToShowHoldsItsPosition) {
  QelFisbStore store;
  std::vector<uint8_t> rain(128, 0);
  // One bin above 1 among 128 is enough for the block to be worth storing.
  rain[5] = 4;
  QelFisbIngest::ingest(store, uplink(kNow, {blockFrame(nexrad(1000, rain))}));
  const auto key = QelFisbGridBlock::positionKey(1000, 0, false);
  ASSERT_TRUE(store.grids->contains("63"));
  EXPECT_EQ(store.grids->at("63")->blocks.size(), 1u);
  EXPECT_EQ(store.grids->at("63")->latestProductTime, kNow - 600);

  // Older: counted and covered, not stored, no revision.
  auto older = rain;
  older[6] = 7;
  QelFisbIngest::ingest(store, uplink(kNow + 1, {blockFrame(nexrad(1000, older), 40)}));
  // This is a copy of the grid, so it does not follow later ingests and has to be read again
  // further down.
  auto grid = *store.grids->at("63");
  EXPECT_EQ(grid.blocksHeard, 2);
  EXPECT_EQ(grid.revision, 1u);
  // Coverage records when the position was last heard, even if the block that came was too old to
  // store. A position can thus be known as covered while it shows older data or none.
  EXPECT_EQ(grid.blocks.covered().find(key), kNow + 1);
  EXPECT_EQ(grid.blocks.find(key)->bins, rain);
  EXPECT_EQ(grid.latestProductTime, kNow - 600);

  // Same product time: replaces. Nothing above 1: clears, still counts and steps the revision.
  QelFisbIngest::ingest(store, uplink(kNow + 2, {blockFrame(nexrad(1000, older))}));
  EXPECT_EQ(store.grids->at("63")->blocks.find(key)->bins, older);
  QelFisbIngest::ingest(store, uplink(kNow + 3, {blockFrame(nexrad(1000, std::vector<uint8_t>(128, 1)))}));
  grid = *store.grids->at("63");
  EXPECT_TRUE(grid.blocks.empty());
  EXPECT_EQ(grid.blocksHeard, 4);
  // The revision stepped for the first block, the replacement and the clearing. The older block
  // raised blocksHeard to 2 but left the revision alone.
  EXPECT_EQ(grid.revision, 3u);
}

TEST(FisbIngestGrids, EmptyBlockListsAltitudesAndMeaningfulBins) {
  QelFisbStore store;
  std::vector<uint8_t> rain(128, 2);
  QelFisbIngest::ingest(store, uplink(kNow, {blockFrame(nexrad(10, rain)), blockFrame(nexrad(12, rain))}));
  QelFisbBlock empty;
  empty.productId = 63;
  empty.blockNumber = 10;
  // Only positions 10 and 12 hold blocks; 11 and 13 are listed without having had any.
  empty.emptyBlocks = {10, 11, 12, 13};
  QelFisbIngest::ingest(store, uplink(kNow + 1, {blockFrame(empty, 40)}));  // older: leaves them
  EXPECT_EQ(store.grids->at("63")->blocks.size(), 2u);
  // Each listed position counts, although this list was too old to clear anything.
  EXPECT_EQ(store.grids->at("63")->emptyBlocksHeard, 4);
  QelFisbIngest::ingest(store, uplink(kNow + 2, {blockFrame(empty)}));  // as new: clears
  EXPECT_TRUE(store.grids->at("63")->blocks.empty());
  // Clearing a position does not forget it: all four stay covered, including the two that never
  // held a block.
  EXPECT_EQ(store.grids->at("63")->blocks.covered().size(), 4u);

  auto icing = nexrad(20, std::vector<uint8_t>(128, 0x18), 70);  // severity 3
  icing.altitude = 4000;
  auto higher = icing;
  higher.altitude = 6000;
  // Both blocks have number 20 and the same product time. The altitude in the grid's key keeps one
  // from replacing the other.
  QelFisbIngest::ingest(store, uplink(kNow, {blockFrame(icing), blockFrame(higher)}));
  EXPECT_TRUE(store.grids->contains("70-4000"));
  EXPECT_TRUE(store.grids->contains("70-6000"));

  using K = QelFisbKind;
  struct Case {
    K kind;
    uint8_t bin;
    bool meaningful;
  };
  // The cases sit on the edges of each kind's range. For icing the severity lies above the lowest
  // three bits, so 0x07 has severity 0, 0x08 has 1 and 0x30 has 6; only the middle one counts.
  // Lightning 15 has the same lowest three bits as 7, and both are refused. METAR is no grid kind,
  // so no bin of it means anything.
  const Case cases[] = {{K::nexradConus, 1, false}, {K::nexradConus, 2, true},   {K::icingLow, 0x07, false},
                        {K::icingLow, 0x08, true},  {K::icingLow, 0x30, false},  {K::cloudTops, 0, false},
                        {K::cloudTops, 14, true},   {K::cloudTops, 15, false},   {K::turbulenceHigh, 1, false},
                        {K::turbulenceHigh, 14, true}, {K::lightning, 7, false}, {K::lightning, 0, false},
                        {K::lightning, 3, true},    {K::lightning, 15, false},   {K::metar, 9, false}};
  for (const auto& c : cases)
    EXPECT_EQ(QelFisbIngest::isMeaningfulBin(c.kind, c.bin), c.meaningful)
        << qelFisbKindToString(c.kind) << " " << int(c.bin);
}

TEST(FisbIngestTimes, ApduProductTimesAndTextCleanUp) {
  struct Case {
    std::optional<int> month, day;
    int hour, minute;
    QelDate heard, expected;
  };
  const QelDate jan31 = QelDate::fromUnixSeconds(1706659200);  // 2024-01-31 00:00 UTC
  const QelDate may12 = kNow - 18 * 3600;                      // 2024-05-12 00:00 UTC
  // Where the date is missing or impossible, the day heard is used unless that puts the product
  // too far ahead. 12:00 heard at 01:00 is 11 hours ahead and stays on that day; 23:55 heard at
  // 00:05 is 23 hours 50 minutes ahead and moves back one day. A usable month and day are taken as
  // given, and hour 24 then rolls over into February.
  const Case cases[] = {
      {2, 30, 12, 0, may12 + 3600, may12 + 12 * 3600},            // no 30 February: hour and minute
      {std::nullopt, std::nullopt, 23, 55, may12 + 300, may12 - 300},  // yesterday
      {std::nullopt, std::nullopt, 10, 60, kNow, kNow},           // minute 60: the time heard
      {1, 31, 24, 0, jan31 + 3600, jan31 + 86400},                // hour 24: the next day
      {5, 12, 6, 30, kNow, may12 + 6.5 * 3600},
  };
  for (const auto& c : cases) {
    QelFisbApdu a;
    a.month = c.month;
    a.day = c.day;
    a.hour = c.hour;
    a.minute = c.minute;
    EXPECT_EQ(QelFisbIngest::apduProductTime(a, c.heard), c.expected) << c.hour << ":" << c.minute;
  }

  // Trailing blanks go from each line and empty lines go from the end, but the indent of the first
  // line stays.
  EXPECT_EQ(QelFisbIngest::cleanText("  METAR A  \nB \n\n"), "  METAR A\nB");
  EXPECT_EQ(QelFisbIngest::cleanText("\n\nX"), "X");
  // The three bytes are the UTF-8 form of U+2028, the line separator, which is trimmed like a
  // newline.
  EXPECT_EQ(QelFisbIngest::cleanText("\r\nA\xE2\x80\xA8"), "A");
}

}  // namespace fisb_ingest_test

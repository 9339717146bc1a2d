// Input items: reports made from merged waypoints, sources made from configurations, event
// contents rendered and flattened, stored events read back.

#include <gtest/gtest.h>

#include "history/history_codec.h"
#include "history/history_database.h"
#include "history/history_item.h"
#include "history/history_stored_event.h"
#include "tests/support/history_fixtures.h"

namespace {

using history_fixtures::kNoon;
using history_fixtures::track;

QelWaypoint waypoint(int64_t t, bool located) {
  QelWaypoint w;
  w.id = qelNewUuidText();
  w.created = QelDate::fromUnixMillis(t);
  if (located) w.location = QelLocation{53.1, -6.2};
  w.altitude = 3000;
  w.relayed = true;
  return w;
}

TEST(HistoryItem, AReportTakesItsPositionAndTheAgeCorrectionOnlyFromRadio) {
  QelWaypoint w = waypoint(kNoon, true);
  w.aircraft.emplace().positionAge = 2.5;
  QelTrack radio = track("adsb", "4CA7B1");
  radio.waypoints.push_back(w);
  const QelHistoryReport r = QelHistoryReport::make(w, radio, QelUuid::random(), true, true);
  EXPECT_EQ(r.time.unixMillis(), kNoon - 2500);
  ASSERT_TRUE(r.position);
  EXPECT_EQ(r.position->altitude, 3000);
  EXPECT_TRUE(r.position->relayed);
  EXPECT_FALSE(r.position->adsc);
  EXPECT_FALSE(r.partial);  // aircraft never carry a partial
  ASSERT_TRUE(r.record);
  EXPECT_TRUE(r.record->track.waypoints.empty());
  EXPECT_EQ(r.record->track.revision, radio.revision);

  QelTrack internet = track("adsb", "4CA7B1@net");
  EXPECT_EQ(QelHistoryReport::make(w, internet, QelUuid::random(), true, false).time.unixMillis(), kNoon);
  internet.sender = "4CA7B1";
  internet.origin = QelTrackOrigin::internet;
  EXPECT_EQ(QelHistoryReport::make(w, internet, QelUuid::random(), true, false).time.unixMillis(), kNoon);

  const QelHistoryReport unlocated = QelHistoryReport::make(waypoint(kNoon, false), radio, QelUuid::random(), true, false);
  EXPECT_FALSE(unlocated.position);
  EXPECT_FALSE(unlocated.record);
}

TEST(HistoryItem, ThePartialFollowsTheReportsKind) {
  QelWaypoint w = waypoint(kNoon, true);
  w.vessel.emplace().name = "SHIP";
  const QelHistoryReport vessel = QelHistoryReport::make(w, track("ais", "235000001"), QelUuid::random(), true, false);
  ASSERT_TRUE(vessel.partial);
  EXPECT_TRUE(vessel.partial->extra.vessel);
  // A glider never gets one, whatever its waypoint carries.
  EXPECT_FALSE(QelHistoryReport::make(w, track("ogn", "FLR1"), QelUuid::random(), true, false).partial);
  EXPECT_EQ(qelHistoryKindOfSource("fisb"), qelTrackKindFromSource("fisb"));
  EXPECT_EQ(qelHistoryKindOfSource("sonde"), QelTrackKind::balloon);
}

TEST(HistoryItem, SourcesFromConfigurations) {
  const QelUuid id = QelUuid::random();
  const QelUuid peripheral = QelUuid::random();
  const auto ble = QelHistorySource::fromConfig(id, "aprsBle", "Radio", "ignored", peripheral, std::nullopt);
  EXPECT_EQ(ble.feed, "aprs");
  EXPECT_EQ(ble.host, peripheral.text());
  EXPECT_TRUE(ble.records);
  EXPECT_FALSE(QelHistorySource::fromConfig(id, "adsbBle", "R", "", std::nullopt, true).host);
  EXPECT_FALSE(QelHistorySource::fromConfig(id, "adsbTcp", "R", "", std::nullopt, true).host);
  const auto ogn = QelHistorySource::fromConfig(id, "ognAprs", "OGN", "aprs.example", std::nullopt, false);
  EXPECT_EQ(ogn.feed, "ogn");
  EXPECT_TRUE(ogn.isInternet);
  EXPECT_FALSE(ogn.records);
  EXPECT_EQ(ogn.configId, id.text());
  EXPECT_FALSE(QelHistoryEvent::formatFromRawValue(5));
  EXPECT_FALSE(QelHistoryEvent::formatFromRawValue(-1));
}

TEST(HistoryItem, PayloadRecordsLeaveAbsentMembersOutAndWriteDatesInMilliseconds) {
  QelHistoryBalloon balloon;
  balloon.serial = "S1";
  EXPECT_EQ(qelHistoryPayloadJson(balloon), R"({"serial":"S1"})");
  QelHistoryDroneOperator op;
  op.latitude = 53;
  op.longitude = -6;
  op.time = QelDate::fromUnixSeconds(1.5);
  EXPECT_EQ(qelHistoryPayloadJson(op), R"({"latitude":53,"longitude":-6,"time":1500})");
  op.latitude = std::nan("");
  EXPECT_FALSE(qelHistoryPayloadJson(op));
  // A content that cannot be encoded still renders a summary, without payload.
  const auto rendered = QelHistoryEventContent::droneOperator(op).render();
  EXPECT_FALSE(rendered.payload);
  EXPECT_TRUE(rendered.payloadIsJSON);
  EXPECT_FALSE(rendered.summary.empty());
  const auto weather = QelHistoryEventContent::aprsWeather(QelStationWeather{}).render();
  EXPECT_FALSE(weather.payload);
  EXPECT_FALSE(weather.payloadIsJSON);
}

TEST(HistoryItem, FlatteningKeepsWhatTheEventBringsAndFillsTheRest) {
  QelHistoryEvent e;
  QelHistoryBalloon balloon;
  balloon.serial = "S1";
  e.content = QelHistoryEventContent::balloon(balloon);
  e.summary = "Own summary";
  const QelHistoryEvent flat = e.flattened();
  EXPECT_EQ(flat.summary, "Own summary");
  EXPECT_FALSE(flat.content);
  ASSERT_TRUE(flat.payload);
  EXPECT_TRUE(flat.payloadIsJSON);
  e.payload = std::vector<uint8_t>{'x'};
  e.payloadIsJSON = false;
  const QelHistoryEvent own = e.flattened();
  EXPECT_EQ(own.payload, std::vector<uint8_t>{'x'});
  EXPECT_FALSE(own.payloadIsJSON);
}

TEST(HistoryItem, StoredEventsReadEveryColumnAndNeverFail) {
  QelHistoryDatabase db(":memory:", false, true);
  db.exec("CREATE TABLE e(id, t, type, source_id, sighting_id, subject, peer, lat, lon, summary, format, payload)");
  const std::string text(300, 'z');
  const auto compressed = *compressPayload(std::vector<uint8_t>(text.begin(), text.end()));
  db.prepare("INSERT INTO e VALUES(1, 1500, 5, 2, NULL, 's', NULL, NULL, 4900000, NULL, 7, x'01')")->bind().run();
  db.prepare("INSERT INTO e VALUES(2, 1500, 10, 2, 9, NULL, NULL, 1, 2, 'sum', 4, x'0102')")->bind().run();
  db.prepare("INSERT INTO e VALUES(3, 1500, 60, 2, 9, NULL, NULL, 1, 2, 'sum', 2, ?1)")->bind(compressed).run();
  auto& rows = db.prepare("SELECT * FROM e ORDER BY id")->bind();
  ASSERT_TRUE(rows.step());
  const auto a = QelHistoryStoredEvent::fromRow(rows);
  EXPECT_DOUBLE_EQ(a.time.unixSeconds(), 1.5);
  EXPECT_FALSE(a.type);
  EXPECT_FALSE(a.latitude);
  EXPECT_DOUBLE_EQ(*a.longitude, 4.9);
  EXPECT_FALSE(a.payload);
  EXPECT_FALSE(a.isJSON);
  ASSERT_TRUE(rows.step());
  const auto b = QelHistoryStoredEvent::fromRow(rows);
  EXPECT_EQ(b.type, QelHistoryEventType::acars);
  EXPECT_FALSE(b.payload);  // a corrupt compressed payload
  EXPECT_TRUE(b.isJSON);
  ASSERT_TRUE(rows.step());
  const auto c = QelHistoryStoredEvent::fromRow(rows);
  EXPECT_EQ(c.payload, std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_FALSE(c.isJSON);
  EXPECT_FALSE(c.aprsMessage(true));  // no decoder installed
  EXPECT_FALSE(rows.step());
}

}  // namespace

// Sighting cards on files written by the recorder: the stored track with its newest position,
// events and the messages rebuilt from them, APRS messages naming a station, counterparts under
// other identities, and the cases that give no card.

#include <gtest/gtest.h>

#include <array>

#include "tests/support/history_reading_fixtures.h"

namespace reader_card_test {

using history_fixtures::kNoon;
using namespace history_reading_fixtures;

// Datalink messages are opaque to the history; the test decoder hands out the address of a
// marker per payload letter and refuses payloads reading "bad".
std::array<int, 26> markers;
const QelDatalinkMessage* marker(char letter) {
  return reinterpret_cast<const QelDatalinkMessage*>(&markers[static_cast<size_t>(letter - 'a')]);
}

struct TestDecoders {
  TestDecoders() {
    QelHistoryEventDecoders decoders;
    decoders.datalinkMessage = [](std::string_view line, QelDate, const std::optional<QelUuid>&,
                                  const std::optional<std::string>&,
                                  const std::optional<std::string>&) {
      if (line.size() != 1) return std::shared_ptr<const QelDatalinkMessage>();
      return std::shared_ptr<const QelDatalinkMessage>(std::shared_ptr<void>(), marker(line[0]));
    };
    // "SENDER>ADDRESSEE:text"
    decoders.aprsMessage = [](std::span<const uint8_t> bytes,
                              QelDate received) -> std::optional<QelAprsMessage> {
      const std::string line(bytes.begin(), bytes.end());
      const auto gt = line.find('>'), colon = line.find(':');
      if (gt == std::string::npos || colon == std::string::npos) return std::nullopt;
      QelAprsMessage message;
      message.sender = line.substr(0, gt);
      message.addressee = line.substr(gt + 1, colon - gt - 1);
      message.text = line.substr(colon + 1);
      message.received = received;
      message.id = message.idFromFields();
      return message;
    };
    QelHistoryEventDecoders::install(std::move(decoders));
  }
  ~TestDecoders() { QelHistoryEventDecoders::install({}); }
};

std::shared_ptr<const QelHistoryEvent> event(QelHistoryEventType type, int64_t t,
                                             std::optional<std::string> sender,
                                             std::optional<QelTrackKind> kind, std::string payload,
                                             const QelUuid& config = history_fixtures::radioConfig()) {
  auto e = std::make_shared<QelHistoryEvent>();
  e->time = QelDate::fromUnixMillis(t);
  e->type = type;
  e->configId = config;
  e->sender = std::move(sender);
  e->kind = kind;
  e->summary = "event";
  e->payload = std::vector<uint8_t>(payload.begin(), payload.end());
  e->payloadIsJSON = type != QelHistoryEventType::aprsMessage;
  return e;
}

std::shared_ptr<const QelHistoryEvent> aprsMessage(int64_t t, std::string subject, std::string peer,
                                                   const QelUuid& config = history_fixtures::radioConfig()) {
  auto e = std::make_shared<QelHistoryEvent>(
      *event(QelHistoryEventType::aprsMessage, t, std::nullopt, std::nullopt,
             subject + ">" + peer + ":hello " + std::to_string(t), config));
  e->subject = subject;
  e->peer = peer;
  return e;
}

TEST(ReaderCard, ShowsTheStoredTrackAtItsNewestPositionWithEventsAndDatalinkNewestFirst) {
  TestDecoders decoders;
  ReadingRig rig;
  QelTrack stored = history_fixtures::track("adsb", "3C6DD1");
  stored.callsign = "DLH4AB";
  rig.record(items(withRecord(history_fixtures::aircraft("3C6DD1", kNoon, 50.0, 8.0, 3000), stored),
              history_fixtures::aircraft("3C6DD1", kNoon + 300000, 50.5, 8.0, 5000),
              event(QelHistoryEventType::acars, kNoon + 1000, "3C6DD1", QelTrackKind::aircraft, "a"),
              event(QelHistoryEventType::acars, kNoon + 2000, "3C6DD1", QelTrackKind::aircraft, "bad"),
              event(QelHistoryEventType::vdl2, kNoon + 3000, "3C6DD1", QelTrackKind::aircraft, "c"),
              event(QelHistoryEventType::emergency, kNoon + 3000, "3C6DD1", QelTrackKind::aircraft, "{}")),
             kNoon + 301000);
  const int64_t id = rig.sightingId("3C6DD1");

  const auto card = rig.reader.card(id);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->sighting.sender, "3C6DD1");
  ASSERT_TRUE(card->source);
  EXPECT_EQ(card->source->name, "Roof");
  EXPECT_EQ(card->track.callsign, "DLH4AB");
  EXPECT_TRUE(card->track.expired);
  ASSERT_EQ(card->track.waypoints.size(), 1u);
  EXPECT_EQ(card->track.waypoints[0].id(), std::to_string(id) + "-last");
  EXPECT_EQ(card->track.waypoints[0].created().unixMillis(), kNoon + 300000);
  EXPECT_EQ(card->track.waypoints[0].altitude(), 5000);
  EXPECT_EQ(QelDate::fromReferenceSeconds(card->track.updated).unixMillis(), kNoon + 300000);
  ASSERT_EQ(card->events.size(), 4u);
  EXPECT_EQ(card->events[0].time.unixMillis(), kNoon + 1000);
  // The two events of the same millisecond are both there, next to each other.
  EXPECT_EQ(card->events[2].time, card->events[3].time);
  ASSERT_EQ(card->datalink.size(), 2u);
  EXPECT_EQ(card->datalink[0].get(), marker('c'));
  EXPECT_EQ(card->datalink[1].get(), marker('a'));
  EXPECT_TRUE(card->aprsMessages.empty());
  ASSERT_TRUE(card->seen);
  EXPECT_EQ(card->seen->count, 1);
}

TEST(ReaderCard, UsesTheJournaledPositionHoweverLongAgoTheSightingEnded) {
  ReadingRig rig;
  // The first point is sealed, the second still journaled (the recorder stopped without finishing).
  rig.recordEach({history_fixtures::aircraft("4CA500", kNoon + 540000, 50.0, 8.0),
                  history_fixtures::aircraft("4CA500", kNoon + 660000, 50.2, 8.0)});
  const int64_t id = rig.sightingId("4CA500");
  const auto sighting = rig.reader.sighting(id);
  ASSERT_TRUE(sighting);
  const int64_t tLast = sighting->tLast;
  ASSERT_EQ(tLast, kNoon + 660000);

  // The newest position is the journaled one, whenever the card is read: a recorder that is
  // paused seals nothing for as long as the pause lasts.
  const auto first = rig.reader.card(id);
  const auto second = rig.reader.card(id);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->track.waypoints[0].created().unixMillis(), kNoon + 660000);
  // Without a record the track is made from the sighting: a new id each time, revision 1.
  EXPECT_EQ(second->track.source, "adsb");
  EXPECT_EQ(second->track.revision, 1u);
  EXPECT_NE(second->track.id, first->track.id);
  EXPECT_EQ(QelDate::fromReferenceSeconds(second->track.updated).unixMillis(), tLast);
}

TEST(ReaderCard, ListsAprsMessagesNamingAStationWithinItsTimeNewestFirstAndAtMost200) {
  TestDecoders decoders;
  ReadingRig rig;
  // A station heard through the internet; its callsign holds an "@".
  const std::string sender = QelTrack::internetSender("DL1ABC@X");
  rig.record({history_fixtures::report(QelTrackKind::station, "aprsIs", sender, kNoon, 50.0, 8.0,
                                       std::nullopt, internetConfig()),
              history_fixtures::report(QelTrackKind::station, "aprsIs", sender, kNoon + 600000, 50.0,
                                       8.1, std::nullopt, internetConfig())},
             kNoon + 601000);
  std::vector<QelHistoryItem> messages;
  messages.push_back(aprsMessage(kNoon - 1, "DL1ABC@X", "DB0XYZ"));           // before it was heard
  messages.push_back(aprsMessage(kNoon, "DL1ABC@X", "DB0XYZ"));               // at tFirst
  messages.push_back(aprsMessage(kNoon + 600000, "DB0XYZ", "DL1ABC@X", internetConfig()));  // at tLast, as peer
  messages.push_back(aprsMessage(kNoon + 600001, "DB0XYZ", "DL1ABC@X"));      // after
  messages.push_back(aprsMessage(kNoon + 1000, "OTHER", "DB0XYZ"));           // someone else
  rig.record(messages, kNoon + 602000);
  const int64_t id = rig.sightingId(sender);

  const auto card = rig.reader.card(id);
  ASSERT_TRUE(card);
  ASSERT_EQ(card->aprsMessages.size(), 2u);
  EXPECT_EQ(card->aprsMessages[0].received.unixMillis(), kNoon + 600000);
  EXPECT_TRUE(card->aprsMessages[0].viaInternet);
  EXPECT_EQ(card->aprsMessages[1].received.unixMillis(), kNoon);
  EXPECT_FALSE(card->aprsMessages[1].viaInternet);

  std::vector<QelHistoryItem> many;
  for (int i = 0; i < 205; ++i) many.push_back(aprsMessage(kNoon + 100 + i, "DL1ABC@X", "DB0XYZ"));
  rig.record(many, kNoon + 604000);
  const auto full = rig.reader.card(id);
  ASSERT_TRUE(full);
  ASSERT_EQ(full->aprsMessages.size(), 200u);
  EXPECT_EQ(full->aprsMessages[0].received.unixMillis(), kNoon + 600000);
  EXPECT_EQ(full->aprsMessages[1].received.unixMillis(), kNoon + 304);

  // Messages naming an aircraft's sender are no business of its card.
  rig.record(items(history_fixtures::aircraft("DL1ABC", kNoon + 605000, 50.0, 8.0),
                   aprsMessage(kNoon + 605000, "DL1ABC", "DB0XYZ")),
             kNoon + 606000);
  const auto aircraftCard = rig.reader.card(rig.sightingId("DL1ABC"));
  ASSERT_TRUE(aircraftCard);
  EXPECT_TRUE(aircraftCard->aprsMessages.empty());
}

TEST(ReaderCard, FindsOverlappingSightingsUnderTheOtherIdentitiesOfTheVehicle) {
  ReadingRig rig;
  rig.devices->table["ABC124"] = {{false, true}};
  // The radio sighting spans [kNoon, kNoon + 120000].
  rig.record({history_fixtures::aircraft("ABC123", kNoon, 50.0, 8.0),
              history_fixtures::aircraft("ABC123", kNoon + 120000, 50.1, 8.0),
              // The internet form ends exactly when the radio sighting begins.
              history_fixtures::report(QelTrackKind::aircraft, "adsbJson", "ABC123@net",
                                       kNoon - 60000, 50.0, 8.0, std::nullopt, internetConfig()),
              history_fixtures::report(QelTrackKind::aircraft, "adsbJson", "ABC123@net", kNoon,
                                       50.0, 8.0, std::nullopt, internetConfig()),
              // The glider network's report begins exactly when it ends.
              glider("ICAABC123", kNoon + 120000, 50.1)},
             kNoon + 121000);
  rig.record({history_fixtures::aircraft("ABC124", kNoon + 200000, 51.0, 8.0),
              glider("ICAABC124", kNoon + 200000, 51.0)},
             kNoon + 201000);
  rig.recorder().finish({}, kNoon + 202000);

  const auto card = rig.reader.card(rig.sightingId("ABC123"));
  ASSERT_TRUE(card);
  ASSERT_EQ(card->counterparts.size(), 2u);
  EXPECT_EQ(card->counterparts[0].sighting.sender, "ABC123@net");
  EXPECT_EQ(card->counterparts[0].sourceName, "APRS-IS");
  EXPECT_TRUE(card->counterparts[0].track.expired);
  EXPECT_EQ(QelDate::fromReferenceSeconds(card->counterparts[0].track.updated).unixMillis(), kNoon);
  EXPECT_EQ(card->counterparts[1].sighting.sender, "ICAABC123");
  EXPECT_EQ(card->counterparts[1].track.glider->registration, "D-ABC1");

  // From the glider's side: the aircraft under both forms.
  const auto fromGlider = rig.reader.card(rig.sightingId("ICAABC123"));
  ASSERT_TRUE(fromGlider);
  ASSERT_EQ(fromGlider->counterparts.size(), 1u);  // the internet form ended before it began
  EXPECT_EQ(fromGlider->counterparts[0].sighting.sender, "ABC123");

  // A hidden glider is no counterpart, and has no card of its own.
  const auto hiddenSide = rig.reader.card(rig.sightingId("ABC124"));
  ASSERT_TRUE(hiddenSide);
  EXPECT_TRUE(hiddenSide->counterparts.empty());
  EXPECT_FALSE(rig.reader.card(rig.sightingId("ICAABC124")));

  // Once the internet source is removed its name says so.
  rig.writer()->exec("UPDATE source SET removed = 1 WHERE type = 'aprsIs'");
  EXPECT_EQ(rig.reader.card(rig.sightingId("ABC123"))->counterparts[0].sourceName,
            "APRS-IS (removed)");
  EXPECT_TRUE(rig.notes.empty());
}

TEST(ReaderCard, GivesNoCardForUnknownLeftOutOrUnreadableSightings) {
  ReadingRig rig;
  rig.record({history_fixtures::report(QelTrackKind::aircraft, "adsb", "ABCDEF", kNoon, 50.0, 8.0,
                                       std::nullopt, history_fixtures::quietConfig())},
             kNoon + 1000);
  EXPECT_FALSE(rig.reader.card(rig.sightingId("ABCDEF")));
  EXPECT_FALSE(rig.reader.card(999));
  EXPECT_TRUE(rig.notes.empty());

  QelHistoryReader missing(rig.folder.path() / "nowhere" / "History.sqlite", nullptr);
  std::vector<std::string> notes;
  missing.debugLog = [&](int64_t, const std::string& line) { notes.push_back(line); };
  EXPECT_FALSE(missing.card(1));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].rfind("History couldn't read sighting 1: SQLite ", 0), 0u);
}

TEST(ReaderEvents, ReadsASightingsEventsOldestFirstAndNothingRatherThanPartOnFailure) {
  ReadingRig rig;
  rig.record(items(history_fixtures::aircraft("4CA600", kNoon, 50.0, 8.0),
              event(QelHistoryEventType::emergency, kNoon + 5, "4CA600", QelTrackKind::aircraft, "{}"),
              event(QelHistoryEventType::acars, kNoon + 2, "4CA600", QelTrackKind::aircraft,
                    std::string(400, 'x')),  // long enough to be stored compressed
              event(QelHistoryEventType::acars, kNoon + 3, std::nullopt, std::nullopt, "unlinked")),
             kNoon + 1000);
  const int64_t id = rig.sightingId("4CA600");
  const auto events = rig.reader.events(id);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].time.unixMillis(), kNoon + 2);
  EXPECT_EQ(events[0].payload, std::vector<uint8_t>(400, 'x'));
  EXPECT_EQ(events[1].type, QelHistoryEventType::emergency);
  EXPECT_TRUE(rig.reader.events(id + 100).empty());

  rig.writer()->exec("DROP TABLE event");
  EXPECT_TRUE(rig.reader.events(id).empty());
  ASSERT_EQ(rig.notes.size(), 1u);
  EXPECT_EQ(rig.notes[0].rfind("History couldn't read sighting " + std::to_string(id) + "'s events: ", 0), 0u);
}

TEST(ReaderPath, ReadsTheWholePathAndFindsWhenItFirstEnteredAnArea) {
  ReadingRig rig;
  // Five points north along 8° E: three sealed, two journaled.
  rig.recordEach(aircraftFlight("4CA700", kNoon + 300000, 5, 120000, 50.0, 0.1));
  const int64_t id = rig.sightingId("4CA700");
  const auto path = rig.reader.path(id);
  ASSERT_EQ(path.size(), 5u);
  for (size_t i = 1; i < path.size(); ++i) EXPECT_LT(path[i - 1].t, path[i].t);
  EXPECT_TRUE(rig.reader.path(id + 1).empty());

  struct Case {
    QelHistoryArea area;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {{50.15, 50.25, 7.0, 9.0}, kNoon + 540000},          // the third point, in a chunk
      {{50.3, 50.3, 8.0, 8.0}, kNoon + 660000},            // exactly on the edges, journaled
      {{50.05, 50.09, 7.0, 9.0}, std::nullopt},            // inside the box, but no point in it
      {{49.0, 51.0, 9.0, 7.0}, std::nullopt},              // west east of east
  };
  for (const Case& c : cases) EXPECT_EQ(rig.reader.whenInView(id, c.area), c.expected);
  EXPECT_FALSE(rig.reader.whenInView(id + 1, {-90, 90, -180, 180}));
}

TEST(ReaderPath, AVesselsPathAndCardEndAtItsLastReport) {
  ReadingRig rig;
  // A precise report, kept, and a coarse one 500 m north in the same millisecond; an hour and a
  // half later the vessel's sighting has ended and its hour is sealed.
  QelHistoryReport precise = history_fixtures::report(QelTrackKind::vessel, "ais", "244123456",
                                                      kNoon, 52.123456, 4.654321);
  precise.position->speed = 8;
  precise.position->heading = 45;
  QelHistoryReport coarse = precise;
  coarse.position->latitude = 52.128333;
  coarse.position->longitude = 4.655;
  rig.record(items(precise, coarse), kNoon + 1000);
  rig.record({}, kNoon + 5400000);
  ASSERT_EQ(history_fixtures::count(*rig.writer(), "SELECT count(*) FROM position_tail"), 0);

  const int64_t id = rig.sightingId("244123456");
  const auto path = rig.reader.path(id);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back().t, kNoon);
  EXPECT_EQ(path.back().lat, 52128333);
  EXPECT_EQ(path.back().lon, 4655000);
  const auto card = rig.reader.card(id);
  ASSERT_TRUE(card);
  ASSERT_EQ(card->track.waypoints.size(), 1u);
  const auto last = card->track.waypoints.plainForm().back().location;
  ASSERT_TRUE(last);
  EXPECT_NEAR(last->latitude, 52.128333, 1e-9);
  EXPECT_NEAR(last->longitude, 4.655, 1e-9);
}

TEST(ReaderSize, CountsPagesLogAndReportsWithoutCountingRolledUpMinutesTwice) {
  ReadingRig rig;
  const auto empty = rig.reader.size();
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->since);
  EXPECT_EQ(empty->reports, 0);
  EXPECT_GT(empty->bytes, 0);

  // Three reports in one hour, rolled up by a batch of a later hour, then two more.
  rig.record({history_fixtures::aircraft("4CA800", kNoon, 50.0, 8.0),
              history_fixtures::aircraft("4CA800", kNoon + 60000, 50.1, 8.0),
              history_fixtures::aircraft("4CA801", kNoon + 120000, 50.1, 8.0)},
             kNoon + 130000);
  rig.record({history_fixtures::aircraft("4CA802", kNoon + 3600000, 50.0, 8.0),
              history_fixtures::aircraft("4CA802", kNoon + 3660000, 50.2, 8.0)},
             kNoon + 3700000);
  {
    auto db = rig.writer();
    ASSERT_GT(history_fixtures::count(*db, "SELECT count(*) FROM activity_hour"), 0);
  }
  const auto size = rig.reader.size();
  ASSERT_TRUE(size);
  EXPECT_EQ(size->reports, 5);
  ASSERT_TRUE(size->since);
  EXPECT_EQ(size->since->unixMillis(), kNoon);
  auto db = rig.writer();
  const int64_t pages = history_fixtures::count(*db, "PRAGMA page_count") *
                        history_fixtures::count(*db, "PRAGMA page_size");
  std::error_code error;
  const auto log = std::filesystem::file_size(rig.file().string() + "-wal", error);
  EXPECT_EQ(size->bytes, pages + (error ? 0 : static_cast<int64_t>(log)));
}

}  // namespace reader_card_test

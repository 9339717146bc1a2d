// The history's event builders: when a track's state is a moment worth an event (drone operator,
// balloon burst and landing, emergency), and the events of datalink messages and APRS packets.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

#include "history/history_event_builders.h"
#include "history/history_event_builders_messages.h"
#include "model/records/aircraft.h"
#include "model/records/drone.h"
#include "model/records/sonde.h"

namespace event_builders_test {

// Builds tracks, datalink facts and APRS packets in memory, passes them to the event builders and
// checks whether an event comes back and what it carries. The balloon and emergency builders get
// the present track together with the previous record or track, because their events depend on the
// change between the two; the operator rule compares with the last recorded mark. Small factories
// give a plain starting value, which the tests then alter one property at a time. Times are fixed
// numbers, so nothing depends on the clock. The one id made here on first use is shared by
// reference among the calls that need a configuration.
const QelUuid& config() {
  static const QelUuid id = *QelUuid::parse("0F0E0D0C-0B0A-0908-0706-050403020100");
  return id;
}

QelDate at(double unixSeconds) { return QelDate::fromUnixSeconds(unixSeconds); }

// An empty location gives a point with a time but no position, which the landing test needs.
QelWaypoint waypoint(double unixSeconds, std::optional<QelLocation> location) {
  QelWaypoint w;
  w.created = at(unixSeconds);
  w.location = location;
  return w;
}

QelTrack track(std::string source, std::string sender) {
  QelTrack t;
  t.id = "T";
  t.source = std::move(source);
  t.sender = std::move(sender);
  // updated is a bare number of seconds from the reference date, not from the Unix epoch. Expected
  // values must therefore go back through fromReferenceSeconds; passing it to at would give
  // another moment.
  t.updated = at(1000).sinceReference;
  return t;
}

TEST(HistoryEventBuilders, PlainSenderUndoesOnlyTheInternetForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"N0CALL%40home@net", "N0CALL@home"},
      {"A%2540B@net", "A%40B"},
      {"A%40B", "A%40B"},
      {"4CA7B1", "4CA7B1"},
  };
  // Unescaping goes with the @net ending and happens once: in A%2540B@net the %25 becomes %,
  // giving A%40B, which is not decoded again to A@B. Without the ending, A%40B stays as it is.
  for (const auto& [sender, plain] : cases) EXPECT_EQ(qelHistoryPlainSender(sender), plain) << sender;
}

TEST(HistoryEventBuilders, OperatorIsRecordedFirstThenEveryMinuteOrAfterTenMetres) {
  const QelHistoryOperatorMark last{{50.0, 8.0}, at(1000)};
  // One microdegree of latitude is 0.111195 m: 90 of them are 10.00755 m, 89 are 9.896355 m.
  struct Case {
    const char* name;
    double seconds;
    double latitude;
    double longitude;
    bool records;
  } cases[] = {
      {"30 s later, 5 m away", 1030, 50.0 + 45e-6, 8.0, false},
      {"30 s later, 12 m away", 1030, 50.0 + 108e-6, 8.0, true},
      {"60 s later, not moved", 1060, 50.0, 8.0, true},
      {"90 microdegrees north", 1001, 50.0 + 90e-6, 8.0, true},
      {"89 microdegrees north", 1001, 50.0 + 89e-6, 8.0, false},
      {"east offset shrinks with latitude", 1001, 50.0, 8.0 + 140e-6, true},
      {"not a coordinate", 1001, std::nan(""), 8.0, false},
  };
  // Cases one second after the mark test distance alone, as the minute is far off. The east offset
  // would be 140 x 0.111195 = 15.567 m at the equator; at latitude 50 it is multiplied by 0.6428,
  // which gives about 10.006 m and just reaches the limit. A NaN latitude must not pass as a long
  // distance.
  for (const auto& c : cases)
    EXPECT_EQ(qelHistoryShouldRecordOperator(at(c.seconds), last, c.latitude, c.longitude), c.records)
        << c.name;
  // With no earlier mark, the first position counts whatever its time.
  EXPECT_TRUE(qelHistoryShouldRecordOperator(at(1000), std::nullopt, 50, 8));
}

TEST(HistoryEventBuilders, DroneOperatorEventCarriesTheOperatorPosition) {
  QelTrack drone = track("rid", "1596F3%40X@net");
  // The track has no drone record yet, and the source name alone does not make an event.
  EXPECT_FALSE(qelHistoryDroneOperatorEvent(drone, at(1000), config()));
  QelDrone record;
  record.uasId = "1596F3";
  record.operatorId = "FIN87astrdge12k8";
  record.operatorLocation = QelLocation{60.1, 24.9};
  record.operatorAltitude = 12.5;
  record.operatorLocationType = 1;
  drone.drone = record;

  const auto event = qelHistoryDroneOperatorEvent(drone, at(1234), config());
  ASSERT_TRUE(event);
  EXPECT_EQ(event->type, QelHistoryEventType::droneOperator);
  // The event takes the time passed in, not the track's own update at 1000.
  EXPECT_EQ(event->time, at(1234));
  EXPECT_EQ(event->sender, "1596F3%40X@net");
  EXPECT_EQ(event->subject, "1596F3@X");
  EXPECT_EQ(event->kind, QelTrackKind::drone);
  EXPECT_EQ(event->latitude, 60.1);
  EXPECT_EQ(event->longitude, 24.9);
  // The details travel as a typed object in content, so the text and payload fields stay empty.
  // The chained test is true as soon as one of them is set.
  EXPECT_FALSE(event->summary || event->text || event->payload || event->key || event->peer);
  ASSERT_TRUE(event->content);
  // std::get throws if content holds another alternative, so this line also checks the kind of
  // content. The object is shared with event, which keeps it alive for the checks below.
  const auto& payload = *std::get<std::shared_ptr<const QelHistoryDroneOperator>>(event->content->value());
  EXPECT_EQ(payload.altitude, 12.5);
  EXPECT_EQ(payload.locationType, 1);
  EXPECT_EQ(payload.uasId, "1596F3");
  EXPECT_EQ(payload.operatorId, "FIN87astrdge12k8");
  EXPECT_EQ(payload.time, at(1234));
}

// Burst, landing and receive values are left out, so a test can show what the builder does without
// them and then add them one by one.
QelSonde sonde(QelSonde::Phase phase) {
  QelSonde s;
  s.serial = "T1234567";
  s.type = "RS41";
  s.phase = phase;
  s.maxAltitude = 31000;
  return s;
}

// The event must have content, and it must be a balloon: std::get throws on another alternative.
// The reference points into an object the event shares, so keep the event while using it.
const QelHistoryBalloon& balloonOf(const QelHistoryEvent& event) {
  return *std::get<std::shared_ptr<const QelHistoryBalloon>>(event.content->value());
}

TEST(HistoryEventBuilders, BurstIsPlacedAtTheWaypointNearestTheBurstTime) {
  QelTrack t = track("sonde", "T1234567");
  t.waypoints = {waypoint(100, QelLocation{50.0, 8.0}), waypoint(110, QelLocation{50.1, 8.1}),
                 waypoint(120, QelLocation{50.2, 8.2})};
  QelSonde s = sonde(QelSonde::Phase::descending);
  s.burstAltitude = 30500;
  s.burstTime = at(105);  // 5 s from both neighbours: the earlier one wins
  t.sonde = s;

  // First heard already descending: no previous record.
  const auto burst = qelHistoryBalloonEvent(t, nullptr, config());
  ASSERT_TRUE(burst);
  EXPECT_EQ(burst->type, QelHistoryEventType::balloonBurst);
  // The burst's own time wins over the track's update at 1000, even though the burst was noticed
  // later.
  EXPECT_EQ(burst->time, at(105));
  EXPECT_EQ(burst->subject, "T1234567");
  EXPECT_EQ(burst->kind, QelTrackKind::balloon);
  EXPECT_EQ(burst->latitude, 50.0);
  EXPECT_EQ(burst->longitude, 8.0);
  EXPECT_EQ(balloonOf(*burst).latitude, 50.0);
  EXPECT_EQ(balloonOf(*burst).burstAltitude, 30500);
  EXPECT_EQ(balloonOf(*burst).maxAltitude, 31000);
  EXPECT_FALSE(balloonOf(*burst).landedTime);

  // The nearest waypoint without a position leaves the burst at the last waypoint's.
  QelWaypoint unplacedPoint = t.waypoints[0].waypoint();
  unplacedPoint.location.reset();
  t.waypoints.set(0, unplacedPoint);
  const auto unplaced = qelHistoryBalloonEvent(t, nullptr, config());
  ASSERT_TRUE(unplaced);
  // 50.2 belongs to the last point, at 120. The point at 110 is just as near to the burst and has
  // a position (50.1), but the builder does not go on to the next nearest one.
  EXPECT_EQ(unplaced->latitude, 50.2);

  // The same phase again is no new moment; a previous record without phase is another phase.
  const QelSonde previous = s;
  EXPECT_FALSE(qelHistoryBalloonEvent(t, &previous, config()));
  QelSonde unknown = s;
  unknown.phase.reset();
  EXPECT_TRUE(qelHistoryBalloonEvent(t, &unknown, config()));
}

TEST(HistoryEventBuilders, BalloonEventsNeedARealChangeOfPhase) {
  QelTrack t = track("sonde", "S1@net");
  t.waypoints = {waypoint(100, QelLocation{50.0, 8.0})};
  const QelSonde ascending = sonde(QelSonde::Phase::ascending);

  t.sonde = ascending;
  EXPECT_FALSE(qelHistoryBalloonEvent(t, nullptr, config())) << "climbing is no event";

  // Descending without a burst altitude: nothing now, nor on the next descending report.
  QelSonde descending = sonde(QelSonde::Phase::descending);
  // The burst time is set, so the missing altitude is what holds the event back, although the
  // phase does change from ascending to descending.
  descending.burstTime = at(100);
  t.sonde = descending;
  EXPECT_FALSE(qelHistoryBalloonEvent(t, &ascending, config()));
  EXPECT_FALSE(qelHistoryBalloonEvent(t, &descending, config()));

  QelTrack noRecord = track("sonde", "S1");
  // Without a sonde record there is no phase to compare, and the builder returns nothing.
  EXPECT_FALSE(qelHistoryBalloonEvent(noRecord, nullptr, config()));
}

TEST(HistoryEventBuilders, LandingFallsBackToReceiveTimeThenTrackUpdate) {
  QelTrack t = track("sonde", "S%401@net");
  // An earlier point has a position and the last has none, which shows below that a landing does
  // not search backwards for a place.
  t.waypoints = {waypoint(100, QelLocation{50.0, 8.0}), waypoint(110, std::nullopt)};
  QelSonde landed = sonde(QelSonde::Phase::landed);
  landed.serial.reset();
  landed.landingAltitude = 150;
  landed.landingHeard = false;
  t.sonde = landed;
  const QelSonde descending = sonde(QelSonde::Phase::descending);

  auto event = qelHistoryBalloonEvent(t, &descending, config());
  ASSERT_TRUE(event);
  EXPECT_EQ(event->type, QelHistoryEventType::balloonLanding);
  EXPECT_EQ(event->time, QelDate::fromReferenceSeconds(t.updated));
  // The %40 in S%401@net becomes @ and the ending goes, leaving S@1.
  EXPECT_EQ(event->subject, "S@1") << "no serial: the plain sender";
  EXPECT_FALSE(event->latitude) << "the last waypoint has no position";
  EXPECT_EQ(balloonOf(*event).landingAltitude, 150);
  // Comparing an optional with false succeeds when it holds false and fails when it is empty, so
  // this tells "not heard" from "unknown".
  EXPECT_EQ(balloonOf(*event).landingHeard, false);

  // The receive time 900 is earlier than the track's update at 1000 and still replaces it; the
  // landing time 950 then replaces 900. The order is one of preference, not the latest or earliest
  // of the three.
  landed.received = at(900);
  t.sonde = landed;
  EXPECT_EQ(qelHistoryBalloonEvent(t, &descending, config())->time, at(900));
  landed.landedTime = at(950);
  t.sonde = landed;
  EXPECT_EQ(qelHistoryBalloonEvent(t, &descending, config())->time, at(950));
}

// A squawk of nullopt still leaves an aircraft record on the track, so a test can look at the
// emergency state by itself. The source can be changed to get a track of another kind with the
// same record.
QelTrack aircraftTrack(std::optional<std::string> squawk, std::string source = "adsb") {
  QelTrack t = track(std::move(source), "4CA7B1");
  QelAircraft a;
  a.squawk = std::move(squawk);
  t.aircraft = a;
  return t;
}

TEST(HistoryEventBuilders, EmergencyIsRecordedOnlyOnEnteringIt) {
  QelTrack first = aircraftTrack("7700");
  first.callsign = "EIN12";
  first.altitude = 12000;
  first.waypoints = {waypoint(500, QelLocation{53.4, -6.2})};
  const auto entered = qelHistoryEmergencyEvent(first, nullptr, config());
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->type, QelHistoryEventType::emergency);
  EXPECT_EQ(entered->subject, "EIN12");
  EXPECT_EQ(entered->peer, "7700");
  // The time comes from the waypoint at 500, not from the track's update at 1000.
  EXPECT_EQ(entered->time, at(500));
  EXPECT_EQ(entered->latitude, 53.4);
  const auto& payload = *std::get<std::shared_ptr<const QelHistoryEmergency>>(entered->content->value());
  EXPECT_EQ(payload.squawk, "7700");
  EXPECT_EQ(payload.callsign, "EIN12");
  EXPECT_EQ(payload.altitude, 12000);
  EXPECT_EQ(payload.longitude, -6.2);
  // The squawk alone raised this event; the separate emergency state was not reported and stays
  // empty in the payload.
  EXPECT_FALSE(payload.emergency);

  // Going from 7700 to 7600 swaps one emergency code for another. The builder asks whether the
  // previous track was already in an emergency, not whether the code is the same.
  const QelTrack other = aircraftTrack("7600");
  EXPECT_FALSE(qelHistoryEmergencyEvent(other, &first, config())) << "still in an emergency";
  const QelTrack calm = aircraftTrack("1200");
  // Leaving an emergency makes no event, but the calm track then serves as the previous one, so
  // the next code counts as a new entry.
  EXPECT_FALSE(qelHistoryEmergencyEvent(calm, &first, config()));
  QelTrack again = aircraftTrack("7500");
  const auto hijack = qelHistoryEmergencyEvent(again, &calm, config());
  ASSERT_TRUE(hijack);
  EXPECT_EQ(hijack->subject, "4CA7B1") << "no callsign: the plain sender";
  EXPECT_EQ(hijack->peer, "7500");
  EXPECT_EQ(hijack->time, QelDate::fromReferenceSeconds(again.updated)) << "no waypoint";
  EXPECT_FALSE(hijack->latitude);
}

TEST(HistoryEventBuilders, EmergencyStateCountsAndOtherKindsNever) {
  QelTrack state = aircraftTrack(std::nullopt);
  QelAircraft a = *state.aircraft;
  a.emergency = QelAircraft::Emergency::minfuel;
  state.aircraft = a;
  const auto event = qelHistoryEmergencyEvent(state, nullptr, config());
  ASSERT_TRUE(event);
  // peer carries the squawk, and there is none here; the state goes into the payload as text.
  EXPECT_FALSE(event->peer);
  EXPECT_EQ(std::get<std::shared_ptr<const QelHistoryEmergency>>(event->content->value())->emergency,
            "minfuel");

  // A state that is present but says none must count as calm, so testing for presence alone would
  // be wrong.
  a.emergency = QelAircraft::Emergency::none;
  state.aircraft = a;
  EXPECT_FALSE(qelHistoryEmergencyEvent(state, nullptr, config()));
  // The same code that made an event with source adsb makes none with ogn, although the aircraft
  // record is there.
  EXPECT_FALSE(qelHistoryEmergencyEvent(aircraftTrack("7700", "ogn"), nullptr, config()));
}

// Datalink ------------------------------------------------------------------------------------------

QelHistoryDatalinkFacts message() {
  // Starts without registration, flight or addresses, so a subject can come only from what a test
  // fills in.
  QelHistoryDatalinkFacts m;
  m.id = *QelUuid::parse("A0A0A0A0-B1B1-C2C2-D3D3-E4E4E4E4E4E4");
  m.received = at(2000);
  m.isVdl2 = true;
  return m;
}

TEST(HistoryEventBuilders, DatalinkSubjectFallsThroughItsCandidates) {
  struct Case {
    const char* name;
    std::function<void(QelHistoryDatalinkFacts&)> fill;
    std::optional<std::string> subject;
  } cases[] = {
      {"registration, trimmed", [](auto& m) { m.registration = " EI-ABC\t"; m.flight = "EIN1"; }, "EI-ABC"},
      {"ARINC 622 aircraft", [](auto& m) { m.arinc622Aircraft = ".EI-XYZ"; m.flight = "EIN1"; }, ".EI-XYZ"},
      {"blank registration skips the ARINC 622 aircraft",
       [](auto& m) { m.registration = "  "; m.arinc622Aircraft = "EI-XYZ"; m.flight = " EIN1 "; }, "EIN1"},
      {"frame address, untrimmed", [](auto& m) { m.flight = " "; m.frameAddress = " 4CA7B1"; m.aircraftAddress = "X"; }, " 4CA7B1"},
      {"aircraft address", [](auto& m) { m.aircraftAddress = "4CA7B1"; m.sourceAddress = "Y"; }, "4CA7B1"},
      {"AVLC source", [](auto& m) { m.sourceAddress = "10A3F2"; }, "10A3F2"},
      {"nothing", [](auto&) {}, std::nullopt},
  };
  // A fresh message per case keeps one case's candidates out of the next. The order is
  // registration, ARINC 622 aircraft, flight, frame address, aircraft address, AVLC source. The
  // ARINC 622 name is asked for when registration is absent; a blank registration is present, so
  // it blocks that name, and being empty after trimming it passes on to the flight.
  for (const auto& c : cases) {
    QelHistoryDatalinkFacts m = message();
    c.fill(m);
    EXPECT_EQ(qelDatalinkHistorySubject(m), c.subject) << c.name;
  }
}

TEST(HistoryEventBuilders, DatalinkEventIsAlwaysMadeAndPlacedOnlyByAValidAdscReport) {
  QelHistoryDatalinkFacts m = message();
  m.registration = "";
  m.flight = "  EIN1 ";
  const auto unmatched = qelHistoryDatalinkEvent(m, nullptr, config());
  EXPECT_EQ(unmatched.type, QelHistoryEventType::vdl2);
  EXPECT_EQ(unmatched.time, at(2000));
  // With no track passed and no aircraft address in the message, nothing identifies a sender, yet
  // the event is still made, with the flight as subject.
  EXPECT_FALSE(unmatched.sender);
  EXPECT_FALSE(unmatched.kind);
  EXPECT_EQ(unmatched.subject, "EIN1");
  EXPECT_EQ(unmatched.peer, "EIN1");
  EXPECT_EQ(unmatched.key, m.id);
  ASSERT_TRUE(unmatched.content);
  EXPECT_EQ(unmatched.content->contentCase(), QelHistoryEventContent::Case::datalink);
  EXPECT_FALSE(unmatched.summary || unmatched.text || unmatched.payload || unmatched.payloadIsJSON);

  m.isVdl2 = false;
  m.aircraftAddress = "4CA7B1";
  const auto matched = qelHistoryDatalinkEvent(m, nullptr, config());
  EXPECT_EQ(matched.type, QelHistoryEventType::acars);
  // No track is passed here either: the aircraft address in the message is enough to give the
  // sender and the kind.
  EXPECT_EQ(matched.sender, "4CA7B1");
  EXPECT_EQ(matched.kind, QelTrackKind::aircraft);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::optional<double> latitude, longitude, accuracy;
    bool placed;
  } reports[] = {
      {53.0, -6.0, std::nullopt, true}, {91.0, 0.0, std::nullopt, false}, {10.0, 180.0, 0.0, true},
      {10.0, -180.5, 1.0, false},       {10.0, 10.0, -1.0, false},         {10.0, 10.0, nan, false},
      {nan, 10.0, std::nullopt, false}, {10.0, std::nullopt, std::nullopt, false},
  };
  // Latitude must lie within 90 degrees and longitude within 180, the limit included: 180.0 is
  // placed, -180.5 is not. Accuracy may be missing or 0, but a negative or NaN value discards the
  // position. A refused report costs the event its position, not its existence.
  for (const auto& r : reports) {
    m.adsc = QelHistoryDatalinkFacts::Adsc{r.latitude, r.longitude, r.accuracy};
    const auto event = qelHistoryDatalinkEvent(m, nullptr, config());
    EXPECT_EQ(event.latitude.has_value(), r.placed) << r.latitude.value_or(0) << " " << r.longitude.value_or(0);
    EXPECT_EQ(event.longitude.has_value(), r.placed);
  }
}

// APRS ----------------------------------------------------------------------------------------------

struct AprsRig {
  QelStation station;
  std::optional<QelAprsMessage> message;
  QelHistoryAprsPacketFacts packet;

  explicit AprsRig(QelHistoryAprsPacketFacts::Kind kind) {
    packet.kind = kind;
    packet.subject = "N0CALL-9";
    packet.received = at(3000);
    packet.line = std::vector<uint8_t>{'N', '0', 'C', 'A', 'L', 'L', '>', 'A', 'P', ':', '>'};
  }
  // The packet borrows station and message by pointer. Setting both at each call picks up a
  // message added since the last one, passes null when there is none, and keeps the pointers on
  // this rig's own members.
  std::vector<QelHistoryEvent> events(std::optional<std::string> previousStatus, bool isNew) {
    packet.station = &station;
    packet.message = message ? &*message : nullptr;
    return qelHistoryAprsEvents(packet, "N0CALL-9", config(), previousStatus, isNew);
  }
};

QelAprsMessage aprsMessage(QelAprsMessage::Kind kind, std::string text,
                           std::optional<std::string> number = std::nullopt) {
  QelAprsMessage m;
  m.kind = kind;
  m.sender = "N0CALL-9";
  m.addressee = "W1AW";
  m.text = std::move(text);
  m.number = std::move(number);
  return m;
}

TEST(HistoryEventBuilders, AprsWeatherAloneGivesOneWeatherEventCarryingTheLine) {
  AprsRig rig(QelHistoryAprsPacketFacts::Kind::other);
  rig.station.weather = QelStationWeather{};
  rig.packet.location = QelLocation{52.0, 13.0};
  // The packet is passed as not new and is of kind other, so the weather on the station is what
  // brings the event.
  const auto events = rig.events(std::nullopt, false);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, QelHistoryEventType::aprsWeather);
  EXPECT_EQ(events[0].subject, "N0CALL-9");
  EXPECT_EQ(events[0].latitude, 52.0);
  EXPECT_EQ(events[0].kind, QelTrackKind::station);
  EXPECT_EQ(events[0].payload, rig.packet.line);
  EXPECT_FALSE(events[0].payloadIsJSON);
  EXPECT_EQ(events[0].time, at(3000));
  ASSERT_TRUE(events[0].content);
  EXPECT_EQ(events[0].content->contentCase(), QelHistoryEventContent::Case::aprsWeather);

  rig.packet.line.reset();
  EXPECT_TRUE(rig.events(std::nullopt, false).empty()) << "no raw line, nothing to decode again";
}

TEST(HistoryEventBuilders, AprsStatusIsRecordedWhenItChanges) {
  AprsRig rig(QelHistoryAprsPacketFacts::Kind::status);
  rig.station.status = "On the road";
  rig.packet.location = QelLocation{52.0, 13.0};
  // The station already holds the packet's status, so the earlier one has to come in separately;
  // equal texts make no event.
  EXPECT_TRUE(rig.events("On the road", false).empty());
  // An unknown earlier status counts as a change, just like a different text.
  for (const auto& previous : {std::optional<std::string>("At home"), std::optional<std::string>()}) {
    const auto events = rig.events(previous, false);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, QelHistoryEventType::aprsStatus);
    EXPECT_EQ(events[0].summary, "On the road");
    EXPECT_EQ(events[0].text, "On the road");
    EXPECT_EQ(events[0].longitude, 13.0);
  }
}

TEST(HistoryEventBuilders, AprsMessagesOnlyWhenNewTelemetryAlways) {
  AprsRig rig(QelHistoryAprsPacketFacts::Kind::status);
  rig.message = aprsMessage(QelAprsMessage::Kind::message, "Hello");
  rig.station.status = "Now";
  rig.station.weather = QelStationWeather{};
  // One packet can give several events, and their order is fixed: message, status, weather.
  const auto all = rig.events("Before", true);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].type, QelHistoryEventType::aprsMessage);
  EXPECT_EQ(all[0].subject, "N0CALL-9");
  EXPECT_EQ(all[0].peer, "W1AW");
  EXPECT_EQ(all[0].summary, "Hello");
  EXPECT_EQ(all[0].text, "Hello");
  EXPECT_EQ(all[1].type, QelHistoryEventType::aprsStatus);
  EXPECT_EQ(all[2].type, QelHistoryEventType::aprsWeather);
  // The earlier status now equals the station's and the message is not new, so two of the three
  // events fall away.
  EXPECT_EQ(rig.events("Now", false).size(), 1u) << "only the weather";

  AprsRig telemetry(QelHistoryAprsPacketFacts::Kind::telemetry);
  telemetry.station.lastInformation = "T#005,199,000,255,073,123,01101001";
  // A repeated report is still recorded: telemetry values do not depend on the new flag, and the
  // summary is the station's last information text.
  const auto repeated = telemetry.events(std::nullopt, false);
  ASSERT_EQ(repeated.size(), 1u);
  EXPECT_EQ(repeated[0].type, QelHistoryEventType::aprsTelemetry);
  EXPECT_EQ(repeated[0].summary, telemetry.station.lastInformation);
  EXPECT_FALSE(repeated[0].peer);
}

TEST(HistoryEventBuilders, AprsTelemetryDefinitionNamesItsSenderUnlessItIsTheSubject) {
  AprsRig rig(QelHistoryAprsPacketFacts::Kind::telemetryDefinition);
  rig.message = aprsMessage(QelAprsMessage::Kind::telemetryDefinition, "PARM.Volt,Temp");
  // Unlike the values, a definition arrives as a message and follows its rule: a repeat makes no
  // event.
  EXPECT_TRUE(rig.events(std::nullopt, false).empty());
  auto own = rig.events(std::nullopt, true);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].type, QelHistoryEventType::aprsTelemetry);
  EXPECT_EQ(own[0].summary, "PARM.Volt,Temp");
  // The message's sender, N0CALL-9, is also the subject, so naming it as peer would add nothing.
  // The sender W1AW-1 below differs and is named.
  EXPECT_FALSE(own[0].peer);
  rig.message->sender = "W1AW-1";
  EXPECT_EQ(rig.events(std::nullopt, true)[0].peer, "W1AW-1");
}

TEST(HistoryEventBuilders, AprsMessageSummaries) {
  const std::tuple<QelAprsMessage, std::string> cases[] = {
      {aprsMessage(QelAprsMessage::Kind::ack, "ack12", "12"), "ack 12"},
      {aprsMessage(QelAprsMessage::Kind::ack, "ack12"), "ack ack12"},
      {aprsMessage(QelAprsMessage::Kind::reject, "rej7", "7"), "reject 7"},
      {aprsMessage(QelAprsMessage::Kind::bulletin, "Net tonight", "3"), "Net tonight"},
  };
  // An acknowledgement or rejection shows its number after the word. Without a number the text
  // takes its place, so ack12 reads "ack ack12". A bulletin shows its text and leaves its number
  // out.
  for (const auto& [m, summary] : cases) EXPECT_EQ(qelAprsMessageHistorySummary(m), summary);
}

}  // namespace event_builders_test

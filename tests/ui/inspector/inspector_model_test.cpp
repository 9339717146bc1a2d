// What the inspector's pieces say, as plain values: the metrics row of each kind, the station and
// radiosonde facts, the position line, the summary items and age line of the header, the words of
// the message pieces, the origin block's via line and the primary action.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/track.h"
#include "ui/inspector/inspector_actions.h"
#include "ui/inspector/inspector_message_texts.h"
#include "ui/inspector/inspector_metrics.h"
#include "ui/inspector/inspector_origin.h"
#include "ui/inspector/inspector_summary.h"

namespace {

namespace M = QelInspectorMetrics;

// Each test fills a QelTrack by hand, hands it to the inspector's functions and compares the
// strings and flags they return, without building a widget. trackOf gives the bare track; a test
// then assigns the record of its kind, and assigns it again after each change to its local copy.
// value and detail pick cells out of a metrics row by title, while FixedContext answers the
// questions that the summary and origin functions ask beyond the track. Times start from this
// fixed moment, so no result depends on the real clock.
const QelDate kNow = QelDate::fromUnixSeconds(1'750'000'000.0);
const std::optional<std::string> kNoDistance;

// The source decides which kind of row a track gets, even with no record set: "adsb" gives the
// aircraft row, "nmea" the general one. A sender ending in "@net" is used for internet reports.
QelTrack trackOf(const std::string& source, const std::string& sender = "S1") {
  QelTrack track = QelTrack::make(sender, source, std::nullopt, std::nullopt, kNow);
  QelWaypoint waypoint;
  // The distance test measures from this same point and expects "0.0 mi", so the two must change
  // together.
  waypoint.location = QelLocation{52.0, 4.0};
  track.waypoints.push_back(waypoint);
  return track;
}

// The value of the cell titled `title`; "<none>" without a value, "<no cell>" without the cell.
std::string value(const QelMetricRow& row, const std::string& title) {
  for (const QelMetricCell& cell : row)
    if (cell.title == title) return cell.value.value_or("<none>");
  return "<no cell>";
}
// The same lookup for a cell's secondary text. The two placeholders keep an empty detail apart
// from a cell the row does not have.
std::string detail(const QelMetricRow& row, const std::string& title) {
  for (const QelMetricCell& cell : row)
    if (cell.title == title) return cell.detail.value_or("<none>");
  return "<no cell>";
}

TEST(InspectorMetrics, AircraftAltitudeLabelTextArrowsAndSquawk) {
  struct Case {
    const char* name;
    std::optional<bool> onGround;
    std::optional<int64_t> baro, geom, baroRate, geomRate;
    const char* label;
    const char* text;
  };
  // The arrow starts at 100 ft/min inclusive in both directions, so 100 and 99 sit on either side
  // of the limit. The first row has an altitude and a rate set to show that onGround overrides
  // both, while an unset onGround counts as not on the ground.
  const Case cases[] = {
      {"on the ground, whatever its rates", true, 36000, std::nullopt, -2000, std::nullopt, "Altitude", "On ground"},
      {"geometric only", false, std::nullopt, 5000, std::nullopt, std::nullopt, "Geometric alt", "5,000 ft"},
      {"barometric wins", std::nullopt, 36000, 36200, std::nullopt, std::nullopt, "Altitude", "36,000 ft"},
      {"climbing 100", std::nullopt, 1000, std::nullopt, 100, std::nullopt, "Altitude", "1,000 ft ▲"},
      {"descending 100", std::nullopt, 1000, std::nullopt, -100, std::nullopt, "Altitude", "1,000 ft ▼"},
      {"99 is level", std::nullopt, 1000, std::nullopt, 99, std::nullopt, "Altitude", "1,000 ft"},
      {"geometric rate when no barometric", std::nullopt, 1000, std::nullopt, std::nullopt, -150, "Altitude", "1,000 ft ▼"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelTrack track = trackOf("adsb");
    QelAircraft aircraft;
    aircraft.onGround = c.onGround;
    aircraft.baroAltitude = c.baro;
    aircraft.geomAltitude = c.geom;
    aircraft.baroRate = c.baroRate;
    aircraft.geomRate = c.geomRate;
    track.aircraft = aircraft;
    const QelMetricRow row = M::metrics(track, std::string("3.0 mi"));
    // Read by index because the title is itself under test: it changes to "Geometric alt" when
    // only that altitude is known.
    EXPECT_EQ(row[0].title, c.label);
    EXPECT_EQ(row[0].value, std::optional<std::string>(c.text));
    // The aircraft row has no distance cell: the distance goes into the position line.
    EXPECT_EQ(value(row, "Distance"), "<no cell>");
  }

  // An aircraft-kind track without a record: the track's altitude, no squawk.
  QelTrack bare = trackOf("adsb");
  // With no aircraft record, altitude, speed and heading come from the track's own fields.
  bare.altitude = 12500;
  bare.speed = 1200;
  bare.heading = 359;
  const QelMetricRow row = M::metrics(bare, kNoDistance);
  EXPECT_EQ(row[0].title, "Altitude");
  EXPECT_EQ(row[0].value, "12,500 ft");
  EXPECT_EQ(value(row, "Speed"), "1200 kt");  // plain, never grouped
  EXPECT_EQ(value(row, "Track"), "359° N");
  // The squawk cell keeps its place and its flag without a value, so the row's layout does not
  // depend on the record.
  EXPECT_TRUE(row[3].isSquawk);
  EXPECT_EQ(row[3].value, std::nullopt);

  EXPECT_TRUE(M::isEmergencySquawk(std::string("7700")));
  EXPECT_TRUE(M::isEmergencySquawk(std::string("7500")));
  EXPECT_FALSE(M::isEmergencySquawk(std::string("1200")));
  EXPECT_FALSE(M::isEmergencySquawk(std::nullopt));
}

TEST(InspectorMetrics, DroneVesselGliderReceiverTransitAndGeneralRows) {
  // Drone: the title follows the height type even without a height.
  QelTrack drone = trackOf("rid");
  QelDrone record;
  record.heightType = 0;
  // Metres per second: 5 × 1.944 is 9.7, shown as 10 kt.
  record.speedHorizontal = 5;
  drone.drone = record;
  QelMetricRow row = M::metrics(drone, std::string("1.2 mi"));
  EXPECT_EQ(row[0].title, "Above take-off");
  EXPECT_EQ(row[0].value, std::nullopt);
  EXPECT_EQ(value(row, "Speed"), "10 kt");
  EXPECT_EQ(value(row, "Distance"), "1.2 mi");
  // Type 1 and an unset type share the plain title; only type 0 gives "Above take-off".
  for (const std::optional<int64_t> type : {std::optional<int64_t>(1), std::optional<int64_t>()}) {
    record.heightType = type;
    // Metres: 121.9 / 0.3048 is 399.9, shown as 400 ft.
    record.height = 121.9;
    drone.drone = record;
    row = M::metrics(drone, kNoDistance);
    EXPECT_EQ(row[0].title, "Height");
    EXPECT_EQ(row[0].value, "400 ft");
    // Unlike the aircraft row, this one keeps its distance cell when there is no distance.
    EXPECT_EQ(value(row, "Distance"), "<none>");
  }

  // Vessel: the course rounds and wraps; the status falls back to "Off position".
  QelTrack ship = trackOf("ais", "244660000");
  QelVessel vessel;
  // Rounds to 360, which must then wrap to 000; wrapping before rounding would leave "360°".
  vessel.courseOverGround = 359.6;
  // Status 0 is a real value, not an absent one, so it has to win over offPosition.
  vessel.navigationStatus = 0;
  vessel.offPosition = true;
  ship.vessel = vessel;
  row = M::metrics(ship, kNoDistance);
  EXPECT_EQ(value(row, "Course"), "000° N");
  EXPECT_EQ(value(row, "Status"), "Under way");
  EXPECT_EQ(value(row, "Speed"), "<none>");
  vessel.navigationStatus.reset();
  vessel.courseOverGround.reset();
  ship.vessel = vessel;
  // The vessel record holds no speed here, so the track's own speed fills the cell; before this
  // line neither had one.
  ship.speed = 7;
  row = M::metrics(ship, kNoDistance);
  EXPECT_EQ(value(row, "Status"), "Off position");
  EXPECT_EQ(value(row, "Course"), "<none>");
  EXPECT_EQ(value(row, "Speed"), "7 kt");

  // Glider: arrows only beyond 100 ft/min, the flight level detail, the climb in both units.
  QelTrack glider = trackOf("ogn", "FLRDD1234");
  glider.altitude = 3200;
  QelGlider g;
  // Exactly at the limit, which is exclusive for gliders: 100 gives no arrow and 101 below does,
  // while aircraft already get one at 100. In metric it is 100 × 0.00508 = 0.508, shown as +0.5
  // m/s.
  g.climbRate = 100;
  // Rounds up to 85 and is padded to three digits, FL085.
  g.flightLevel = 84.5;
  glider.glider = g;
  row = M::metrics(glider, kNoDistance);
  EXPECT_EQ(value(row, "Altitude"), "3,200 ft");
  EXPECT_EQ(detail(row, "Altitude"), "FL085");
  EXPECT_EQ(value(row, "Climb"), "+100 ft/min");
  EXPECT_EQ(detail(row, "Climb"), "+0.5 m/s");
  g.climbRate = 101;
  g.flightLevel.reset();
  glider.glider = g;
  row = M::metrics(glider, kNoDistance);
  EXPECT_EQ(value(row, "Altitude"), "3,200 ft ▲");
  EXPECT_EQ(detail(row, "Altitude"), "<none>");
  // Zero has no sign in ft/min but keeps the plus in m/s.
  g.climbRate = 0;
  glider.glider = g;
  row = M::metrics(glider, kNoDistance);
  EXPECT_EQ(value(row, "Climb"), "0 ft/min");
  EXPECT_EQ(detail(row, "Climb"), "+0.0 m/s");

  // An OGN receiver: its status, or placeholders without one.
  g.isReceiver = true;
  glider.glider = g;
  row = M::metrics(glider, kNoDistance);
  EXPECT_EQ(value(row, "Aircraft"), "<none>");
  EXPECT_EQ(detail(row, "Aircraft"), "<none>");
  QelGlider::Status status;
  status.visibleSenders = 3;
  status.senders = 12;
  status.version = "1.0.6";
  g.status = status;
  glider.glider = g;
  row = M::metrics(glider, kNoDistance);
  EXPECT_EQ(value(row, "Aircraft"), "3");
  EXPECT_EQ(detail(row, "Aircraft"), "of 12, last hour");
  EXPECT_EQ(value(row, "Version"), "1.0.6");

  // Transit: the occupancy percentage without a status.
  QelTrack bus = trackOf("transit", "bus-1");
  QelTransitVehicle vehicle;
  vehicle.routeId = "R7";
  vehicle.occupancyPercentage = 45;
  // Metres per second, as for the drone: 10 × 1.944 is 19.4, shown as 19 kt.
  vehicle.speed = 10;
  bus.transit = vehicle;
  row = M::metrics(bus, kNoDistance);
  EXPECT_EQ(value(row, "Route"), "R7");
  EXPECT_EQ(value(row, "Occupancy"), "45%");
  EXPECT_EQ(value(row, "Speed"), "19 kt");
  // The cell stays in the row and only loses its value.
  vehicle.occupancyPercentage.reset();
  bus.transit = vehicle;
  EXPECT_EQ(value(M::metrics(bus, kNoDistance), "Occupancy"), "<none>");

  // Any other kind without a record (the GPS): the general row.
  QelTrack gps = trackOf("nmea", "GPS");
  gps.altitude = 30;
  row = M::metrics(gps, std::string("0.1 mi"));
  // The title tells the general row from the others: aircraft say "Track" and vessels "Course".
  EXPECT_EQ(row[2].title, "Heading");
  EXPECT_EQ(value(row, "Altitude"), "30 ft");
  EXPECT_EQ(value(row, "Distance"), "0.1 mi");
}

TEST(InspectorMetrics, NonFiniteAndHugeMeasuresShowAsAbsent) {
  QelTrack drone = trackOf("rid");
  QelDrone record;
  record.height = std::numeric_limits<double>::infinity();
  // Finite, so a check for infinity alone would let it through, yet far beyond any integer type.
  // Converting such a double to an integer is undefined in C++, so the range must be checked
  // before the conversion.
  record.speedHorizontal = 1e300;
  drone.drone = record;
  const QelMetricRow row = M::metrics(drone, kNoDistance);
  EXPECT_EQ(row[0].value, std::nullopt);
  EXPECT_EQ(row[1].value, std::nullopt);
  EXPECT_EQ(M::flightLevelText(std::nan("")), std::nullopt);
  EXPECT_EQ(M::gustText(-std::numeric_limits<double>::infinity()), std::nullopt);
  QelSonde sonde;
  sonde.altitude = std::nan("");
  sonde.heading = std::numeric_limits<double>::infinity();
  EXPECT_EQ(value(M::sondeFacts(sonde, kNoDistance)[0], "Altitude"), "<none>");
}

TEST(InspectorMetrics, StationFactsByWeatherMotionAndRange) {
  QelTrack track = trackOf("aprs", "PA3XYZ");
  // A moving weather station shows the weather, no speed or course.
  QelStation station;
  // Speed and course are set so that the missing "Speed" cell below shows weather winning over
  // motion, not a lack of data.
  station.speed = 30;
  station.course = 90;
  QelStationWeather weather;
  weather.humidity = 65;
  // The half rounds up, to 18 mph.
  weather.windGust = 17.5;
  station.weather = weather;
  auto rows = M::stationFacts(station, track, std::string("2.0 mi"));
  // Stops the test here on a wrong count, because rows[1] would otherwise be read out of bounds.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(value(rows[0], "Humidity"), "65 %");
  EXPECT_EQ(value(rows[1], "Gust"), "18 mph");
  EXPECT_EQ(value(rows[1], "Distance"), "2.0 mi");
  EXPECT_EQ(value(rows[0], "Speed"), "<no cell>");

  // A moving station without weather.
  station.weather.reset();
  rows = M::stationFacts(station, track, kNoDistance);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(value(rows[0], "Speed"), "30 kt");
  EXPECT_EQ(value(rows[0], "Course"), "090° E");

  // A fixed station: its range from the first source present, only when positive.
  struct Case {
    std::optional<double> phg, own, frequency;
    const char* range;
  };
  // The order is PHG, own range, frequency range, and the first one present settles it even when
  // it is unusable: a PHG range of 0 hides the 12, and -3 hides the 25. A fraction gets one
  // decimal, 5.26 to 5.3, while 12 has none.
  const Case cases[] = {{0, 12, std::nullopt, "<none>"},
                        {std::nullopt, 12, std::nullopt, "12 mi"},
                        {std::nullopt, std::nullopt, 5.26, "5.3 mi"},
                        {std::nullopt, -3, 25, "<none>"}};
  for (const Case& c : cases) {
    QelStation fixed;
    // An unset c.phg leaves out the whole PHG, which is not the same as a PHG whose range is 0:
    // only the first lets the search go on.
    if (c.phg) fixed.phg = QelStation::PHG{10, 20, 3, std::nullopt, std::nullopt, *c.phg};
    fixed.rangeMiles = c.own;
    fixed.frequencyRangeMiles = c.frequency;
    EXPECT_EQ(value(M::stationFacts(fixed, track, kNoDistance)[0], "Range"), c.range);
  }
  // Its altitude, else the track's, else nothing.
  QelStation fixed;
  EXPECT_EQ(value(M::stationFacts(fixed, track, kNoDistance)[0], "Altitude"), "<none>");
  // The station has no altitude of its own, so the row falls back to the track's, already in feet.
  track.altitude = 1200;
  EXPECT_EQ(value(M::stationFacts(fixed, track, kNoDistance)[0], "Altitude"), "1,200 ft");
}

TEST(InspectorMetrics, SondeFlightAndSensorRows) {
  QelSonde sonde;
  // Metres: 1234 / 0.3048 is 4048.6, shown as 4,049 ft, with 1.2 km as the detail.
  sonde.altitude = 1234;
  sonde.verticalSpeed = 5.2;
  // Rounds to 360 and wraps to 000, as a vessel's course does.
  sonde.heading = 359.5;
  sonde.horizontalSpeed = 10;
  sonde.temperature = -12.34;
  auto rows = M::sondeFacts(sonde, kNoDistance);
  EXPECT_EQ(value(rows[0], "Altitude"), "4,049 ft");
  EXPECT_EQ(detail(rows[0], "Altitude"), "1.2 km");
  EXPECT_EQ(value(rows[0], "Rate"), "↑ 5.2 m/s");
  EXPECT_EQ(detail(rows[0], "Speed"), "000° N");
  EXPECT_EQ(value(rows[1], "Temperature"), "-12.3 °C");
  // The ascent rate wins over the vertical speed; a landed sonde has no rate at all.
  sonde.ascentRate = -3;
  EXPECT_EQ(value(M::sondeFacts(sonde, kNoDistance)[0], "Rate"), "↓ 3.0 m/s");
  // Both rates are still set; the phase alone replaces them with a word and drops the detail.
  sonde.phase = QelSonde::Phase::landed;
  rows = M::sondeFacts(sonde, kNoDistance);
  EXPECT_EQ(value(rows[0], "Rate"), "Landed");
  EXPECT_EQ(detail(rows[0], "Rate"), "<none>");
}

TEST(InspectorMetrics, PositionTextCarriesTheDistanceForAircraftOnly) {
  EXPECT_EQ(M::positionText(trackOf("adsb"), 47.12345, 8.54321, std::string("12 mi")), "47.12345°, 8.54321° · 12 mi");
  EXPECT_EQ(M::positionText(trackOf("adsb"), 47.12345, 8.54321, kNoDistance), "47.12345°, 8.54321°");
  EXPECT_EQ(M::positionText(trackOf("ais"), 47.12345, 8.54321, std::string("12 mi")), "47.12345°, 8.54321°");
  // Without the user's location there is no distance.
  EXPECT_EQ(M::distanceText(trackOf("adsb"), std::nullopt), std::nullopt);
  // A distance of zero is still a distance and must not be treated as absent.
  EXPECT_EQ(M::distanceText(trackOf("adsb"), QelLocation{52.0, 4.0}), "0.0 mi");
}

// A context that answers only what the header asks.
class FixedContext : public QelTrackContext {
 public:
  bool isLive() const override { return true; }
  std::optional<QelLocation> myLocation() const override { return std::nullopt; }
  uint64_t datalinkRevision() const override { return 0; }
  std::vector<std::shared_ptr<const QelDatalinkMessage>> datalinkMessages(const std::string&) const override { return {}; }
  uint64_t aprsMessagesRevision() const override { return 0; }
  // Answers for the bare callsign only, so a lookup that still carried "@net" would find nothing
  // and the station message test would fail.
  std::vector<QelAprsMessage> aprsMessages(const std::string& callsign) const override {
    return callsign == "PA3XYZ" ? messages : std::vector<QelAprsMessage>{};
  }
  uint64_t currentTracksRevision() const override { return 0; }
  std::vector<QelTrackRef> relatedTracks(const QelTrack&) const override { return {}; }
  bool hasPublishedTrack(const QelTrack&) const override { return true; }
  std::optional<std::string> sourceName(const QelTrack&) const override { return name; }
  std::optional<std::string> internetServer(const QelTrack&) const override { return server; }
  std::optional<std::string> attribution(const QelTrack&) const override { return std::nullopt; }
  void checkDeviceDatabase(const std::string&) override {}

  // Set by the tests. It is read on each call, so one context can serve several cases in a row.
  std::optional<std::string> name;
  std::optional<std::string> server;
  std::vector<QelAprsMessage> messages;
};

// Keeps the order and drops the styles, for tests that compare the words alone.
std::vector<std::string> texts(const std::vector<QelSummaryItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.text);
  return out;
}

TEST(InspectorSummary, ItemsPerKindWithTheirBadges) {
  FixedContext context;
  // An internet report names its source and server.
  QelTrack net = trackOf("adsb", "A1B2C3@net");
  net.origin = QelTrackOrigin::internet;
  // A name of blanks counts as none, so the text falls back to "Internet source" and does not show
  // a gap before "via".
  context.name = "  ";
  context.server = "feed.example";
  EXPECT_EQ(texts(QelInspectorSummary::items(net, context))[0], "Internet · Internet source via feed.example");

  // A drone: its ID type unless a serial number, "Emergency" in red.
  QelTrack drone = trackOf("rid", "DRONE1");
  QelDrone record;
  // ID type 1 is a serial number, which the summary does not mention; type 3 further down is
  // named.
  record.idType = 1;
  record.status = 3;
  drone.drone = record;
  auto items = QelInspectorSummary::items(drone, context);
  // back() on an empty vector is undefined, so the test has to stop here first.
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](auto& i) { return i.text == "Serial number"; }), 0);
  EXPECT_EQ(items.back().text, "Emergency");
  EXPECT_EQ(items.back().style, QelSummaryItem::Style::emergency);
  record.idType = 3;
  drone.drone = record;
  const std::vector<std::string> words = texts(QelInspectorSummary::items(drone, context));
  EXPECT_NE(std::find(words.begin(), words.end(), "UTM-assigned ID"), words.end());

  // A sonde: encrypted hides the phase.
  QelTrack sonde = trackOf("sonde", "S1234567");
  QelSonde s;
  s.isEncrypted = true;
  // Set together with isEncrypted so that the missing "Descending" shows the phase being held
  // back, not merely unknown.
  s.phase = QelSonde::Phase::descending;
  sonde.sonde = s;
  items = QelInspectorSummary::items(sonde, context);
  EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                          [](auto& i) { return i.text == "Encrypted" && i.style == QelSummaryItem::Style::emergency; }));
  EXPECT_FALSE(std::any_of(items.begin(), items.end(), [](auto& i) { return i.text == "Descending"; }));
  // Both are cleared because either alone would still put one of the two words in the list.
  s.isEncrypted.reset();
  s.phase.reset();
  sonde.sonde = s;
  items = QelInspectorSummary::items(sonde, context);
  EXPECT_FALSE(std::any_of(items.begin(), items.end(),
                           [](auto& i) { return i.text == "Encrypted" || i.text == "Descending"; }));

  // An aircraft: the category's name, else the type code; the registration once.
  QelTrack plane = trackOf("adsb", "3C6444");
  QelAircraft aircraft;
  // Category A3 has a name, "Large", so the type code set beside it must not appear.
  aircraft.category = "A3";
  aircraft.typeCode = "A333";
  aircraft.registration = "D-AIKO";
  plane.aircraft = aircraft;
  plane.callsign = "DLH4AB";
  EXPECT_EQ(texts(QelInspectorSummary::items(plane, context)),
            (std::vector<std::string>{"ADS-B", "Large", "D-AIKO", "3C6444"}));
  // This category yields no name, so the type code A333 takes its place in the list.
  aircraft.category = "D7";
  plane.aircraft = aircraft;
  plane.callsign.reset();
  // Without a callsign the registration is the name: it is not said twice.
  EXPECT_EQ(texts(QelInspectorSummary::items(plane, context)), (std::vector<std::string>{"ADS-B", "A333", "3C6444"}));
}

TEST(InspectorSummary, AgeLineAndBadge) {
  QelTrack track = trackOf("adsb");
  // track.updated counts from the reference date, not from 1970 like kNow's argument, so it needs
  // this other conversion before ages can be added to it.
  const QelDate updated = QelDate::fromReferenceSeconds(track.updated);
  // At 3 s the age is left out and at 42 s it is shown. Larger ages keep one unit and round down:
  // 3700 s is 1h and 720 s is 12m.
  EXPECT_EQ(QelInspectorSummary::ageLine(track, updated + 3), (QelAgeLine{"Live", true}));
  EXPECT_EQ(QelInspectorSummary::ageLine(track, updated + 42), (QelAgeLine{"Live · 42s", true}));
  EXPECT_EQ(QelInspectorSummary::ageLine(track, updated + 3700), (QelAgeLine{"Live · 1h", true}));
  // From here on the track is no longer live: the age stands alone with "ago", and the flag turns
  // false.
  track.expired = true;
  EXPECT_EQ(QelInspectorSummary::ageLine(track, updated + 720), (QelAgeLine{"12m ago", false}));

  // An expired emergency: quiet and without its mark live, never quiet and marked in a card.
  QelAircraft aircraft;
  aircraft.squawk = "7700";
  track.aircraft = aircraft;
  const auto live = QelInspectorSummary::badge(track, true);
  EXPECT_TRUE(live.isQuiet);
  EXPECT_FALSE(live.isEmergency);
  // Same track, only the second argument differs, so where the badge is shown decides both flags,
  // not the data.
  const auto stored = QelInspectorSummary::badge(track, false);
  EXPECT_FALSE(stored.isQuiet);
  EXPECT_TRUE(stored.isEmergency);
  EXPECT_EQ(stored.size, 42);
}

TEST(InspectorSummary, StationMessagesLeaveOutTelemetryDefinitions) {
  FixedContext context;
  QelAprsMessage definition;
  definition.kind = QelAprsMessage::Kind::telemetryDefinition;
  QelAprsMessage message;
  message.kind = QelAprsMessage::Kind::message;
  message.text = "hi";
  // The definition comes first, so returning the first message unfiltered would fail the text
  // check below.
  context.messages = {definition, message};
  // The station is asked for under its sender in display form.
  QelTrack net = trackOf("aprs", "PA3XYZ@net");
  const auto messages = QelInspectorSummary::stationMessages(net, context);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "hi");
  // With nothing but definitions the result is empty, not a list with a blank entry.
  context.messages = {definition};
  EXPECT_TRUE(QelInspectorSummary::stationMessages(net, context).empty());
}

TEST(InspectorMessageTexts, AprsMessageLines) {
  using Kind = QelAprsMessage::Kind;
  struct Case {
    Kind kind;
    const char* sender;
    std::optional<std::string> number, replyAck, group;
    const char* text;
  };
  // The sender decides the direction: the station being shown, PA3XYZ, gives "to" and another one
  // "from". The message number follows "{" and the reply acknowledgement "}", so the first row
  // ends in {12}AB and the second, without a number, in }AB alone. Acknowledgements and rejections
  // show their number in place of the text, and the bulletin kinds name their group when they have
  // one.
  const Case cases[] = {
      {Kind::message, "PA3XYZ", "12", "AB", std::nullopt, "to PD0ABC: hello{12}AB · 3m"},
      {Kind::message, "PD0ABC", std::nullopt, "AB", std::nullopt, "from PD0ABC: hello}AB · 3m"},
      {Kind::ack, "PD0ABC", "7", std::nullopt, std::nullopt, "from PD0ABC: ack7 · 3m"},
      {Kind::reject, "PD0ABC", "7", std::nullopt, std::nullopt, "from PD0ABC: rej7 · 3m"},
      {Kind::bulletin, "PD0ABC", std::nullopt, std::nullopt, std::nullopt, "Bulletin: hello · 3m"},
      {Kind::groupBulletin, "PD0ABC", std::nullopt, std::nullopt, "WX", "Bulletin WX: hello · 3m"},
      {Kind::announcement, "PD0ABC", std::nullopt, std::nullopt, "A", "Announcement A: hello · 3m"},
      {Kind::nws, "PD0ABC", std::nullopt, std::nullopt, "SVR", "NWS SVR: hello · 3m"},
  };
  for (const Case& c : cases) {
    QelAprsMessage message;
    message.kind = c.kind;
    message.sender = c.sender;
    message.addressee = "PD0ABC";
    message.text = "hello";
    message.number = c.number;
    message.replyAck = c.replyAck;
    message.group = c.group;
    EXPECT_EQ(QelInspectorMessageTexts::aprsMessageText(message, "PA3XYZ", "3m"), c.text);
  }
}

TEST(InspectorMessageTexts, DatalinkSummaryCellsAndButtonTitles) {
  QelDatalinkSummary summary;
  summary.messageCount = 1234;
  summary.departure = "EHAM";
  summary.links = std::vector<std::string>{"ACARS", "VDL2"};
  // The count shown is the larger of the summary's own and the one passed in: 1234 against 2 here,
  // then 1300 against 1234 below.
  auto cells = QelInspectorMessageTexts::datalinkSummaryCells(summary, 2, std::nullopt);
  EXPECT_EQ(cells[0].value, "1,234");
  EXPECT_EQ(cells[0].detail, "ACARS + VDL2");
  EXPECT_EQ(cells[1].value, std::nullopt);
  EXPECT_EQ(cells[2].value, std::nullopt);
  // With no destination yet, the detail is the departure alone, without an arrow.
  EXPECT_EQ(cells[2].detail, "EHAM");
  summary.destination = "KJFK";
  // Both times are set on purpose: take-off is the later event and wins over leaving the gate. The
  // four digits are shown as 08:30.
  summary.wheelsOff = "0830";
  summary.gateOut = "0815";
  cells = QelInspectorMessageTexts::datalinkSummaryCells(summary, 1300, std::string("5m"));
  EXPECT_EQ(cells[0].value, "1,300");
  EXPECT_EQ(cells[1].value, "5m");
  EXPECT_EQ(cells[2].value, "OFF 08:30");
  EXPECT_EQ(cells[2].detail, "EHAM → KJFK");

  // Up to three messages the title carries no number; the fourth brings in the count.
  EXPECT_EQ(QelInspectorMessageTexts::messagesButtonTitle(3), "Messages");
  EXPECT_EQ(QelInspectorMessageTexts::messagesButtonTitle(4), "All 4 Messages");
  EXPECT_EQ(QelInspectorMessageTexts::showAllTitle(60, false), "Show all 60");
  EXPECT_EQ(QelInspectorMessageTexts::showAllTitle(60, true), "Show fewer");
}

TEST(InspectorOrigin, ViaLineOfInternetReports) {
  FixedContext context;
  struct Case {
    const char* q;
    bool radio;
  };
  // In APRS, qAR marks a packet that a gateway heard on radio and qAC one that a station sent to
  // the server itself. An unknown construct must not be claimed as heard on radio.
  for (const Case c : {Case{"qAR", true}, Case{"qAC", false}, Case{"qZZ", false}}) {
    QelTrack net = trackOf("aprs", "PA3XYZ@net");
    QelStation station;
    QelAprsPath path;
    path.qConstruct = c.q;
    station.path = path;
    net.station = station;
    const QelOriginBlock block = QelInspectorOrigin::block(net, context);
    // The next line reads through via, so a missing one has to end the test here.
    ASSERT_TRUE(block.via) << c.q;
    EXPECT_EQ(block.via->heardOnRadio, c.radio) << c.q;
  }
  // An OGN receiver's own beacon came over the network, an aircraft's was heard by a receiver.
  QelTrack ogn = trackOf("ogn", "FLRDD1234@net");
  QelGlider glider;
  glider.receiver = "EHLE";
  ogn.glider = glider;
  EXPECT_TRUE(QelInspectorOrigin::block(ogn, context).via->heardOnRadio);
  // The receiver name is unchanged; this flag alone turns the via line from radio to network.
  glider.isReceiver = true;
  ogn.glider = glider;
  EXPECT_FALSE(QelInspectorOrigin::block(ogn, context).via->heardOnRadio);
  // A radio track with no other report has no block at all.
  EXPECT_TRUE(QelInspectorOrigin::block(trackOf("adsb"), context).isEmpty());
}

TEST(InspectorActions, PrimaryActionPerCase) {
  using Kind = QelPrimaryAction::Kind;
  // In these two calls the first flag rules out following: with the others false there is no
  // action at all, with both true the action is the whole path.
  EXPECT_EQ(QelInspectorActions::primaryAction(trackOf("adsb"), true, false, false), std::nullopt);
  EXPECT_EQ(QelInspectorActions::primaryAction(trackOf("adsb"), true, true, true)->kind, Kind::showWholePath);
  // The last flag turns "Follow" into "Following" for the aircraft below, but the GPS keeps "Show"
  // even with it set.
  const auto gps = QelInspectorActions::primaryAction(trackOf("nmea", "GPS"), false, false, true);
  EXPECT_EQ(gps->title, "Show");
  EXPECT_EQ(gps->helpText, std::nullopt);
  const auto follow = QelInspectorActions::primaryAction(trackOf("adsb"), false, false, false);
  EXPECT_EQ(follow->title, "Follow");
  EXPECT_EQ(follow->symbol, "dot.scope");
  EXPECT_FALSE(follow->isPrimary);
  // Only the last flag differs from the call before, and it changes the title, the symbol and
  // isPrimary together.
  const auto following = QelInspectorActions::primaryAction(trackOf("adsb"), false, false, true);
  EXPECT_EQ(following->title, "Following");
  EXPECT_EQ(following->symbol, "scope");
  EXPECT_TRUE(following->isPrimary);
}

}  // namespace

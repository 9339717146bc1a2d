// A traffic row's texts: the emergency tag, the relay badge, the detail line with its styled squawk
// and source suffix, the distance and age columns, and what the kind badge is given.

#include "ui/traffic/traffic_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/traffic/traffic_test_tracks.h"
#include "texts/aprs_texts.h"
#include "texts/drone_texts.h"

namespace {

using Piece = QelTrafficRow::Piece;
using Style = Piece::Style;

// The row's clock is fixed at the test time, so ages do not depend on when the test runs. Miles,
// selection and the like keep the row's own defaults unless a test sets them.
QelTrafficRow rowOf(QelTrackRef track, std::optional<std::string> sourceName = std::nullopt) {
  QelTrafficRow row;
  row.track = std::move(track);
  row.now = kQelTrafficTestTime;
  row.sourceName = std::move(sourceName);
  return row;
}

// Builds a readsb aircraft track. The edit gets a copy of the record beside the track, and the
// copy is written back after the edit returns. Record changes must go through the first parameter,
// because a change made to t.aircraft inside the edit would be overwritten.
QelTrackRef aircraft(const std::function<void(QelAircraft&, QelTrack&)>& edit) {
  return qelTrafficTrack("~ABC123", "adsb", [&](QelTrack& t) {
    QelAircraft a = *t.aircraft;
    a.format = QelAircraft::Format::readsbJson;
    edit(a, t);
    t.aircraft = a;
  });
}

// emergencyTag is tested here apart from expiry, and shownEmergencyTag after the table adds that
// condition.
TEST(TrafficRow, EmergencyTagTakesTheFirstRuleThatApplies) {
  using E = QelAircraft::Emergency;
  // The squawk is tried first: 7700 with the state general gives "7700" and not the state's text.
  // An ordinary squawk does not take part, so 1200 with lifeguard falls through to "Lifeguard,
  // medical". Stations and drones have their own sources for the tag, and a track with none of
  // these has no tag.
  const struct {
    const char* name;
    QelTrackRef track;
    std::optional<std::string> tag;
  } cases[] = {
      {"squawk over state", aircraft([](QelAircraft& a, QelTrack&) {
         a.squawk = "7700";
         a.emergency = E::general;
       }),
       "7700"},
      {"hijack code shows the code", aircraft([](QelAircraft& a, QelTrack&) { a.squawk = "7500"; }),
       "7500"},
      {"state with an ordinary squawk", aircraft([](QelAircraft& a, QelTrack&) {
         a.squawk = "1200";
         a.emergency = E::lifeguard;
       }),
       "Lifeguard, medical"},
      {"minimum fuel", aircraft([](QelAircraft& a, QelTrack&) { a.emergency = E::minfuel; }),
       "Minimum fuel"},
      {"reserved", aircraft([](QelAircraft& a, QelTrack&) { a.emergency = E::reserved; }),
       "Emergency, reserved code"},
      {"state none", aircraft([](QelAircraft& a, QelTrack&) { a.emergency = E::none; }),
       std::nullopt},
      {"Mic-E emergency",
       qelTrafficTrack("N0CALL", "aprs",
                       [](QelTrack& t) { t.station.mutate().micEMessage = "Emergency"; }),
       "Emergency"},
      {"drone status 3",
       qelTrafficTrack("RID1", "rid", [](QelTrack& t) { t.drone.mutate().status = 3; }),
       "Emergency"},
      {"no aircraft record", qelTrafficTrack("V1", "ais"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rowOf(c.track).emergencyTag(), c.tag) << c.name;

  // An expired emergency shows no capsule; its squawk stays bold red in the detail line.
  const auto expired = qelTrafficTrack("~ABC123", "adsb", [](QelTrack& t) {
    t.aircraft.edit([&](QelAircraft& a) { a.squawk = "7700"; });
    t.expired = true;
  });
  EXPECT_EQ(rowOf(expired).shownEmergencyTag(), std::nullopt);
  EXPECT_EQ(rowOf(expired).detailText(), (QelTrafficRow::Pieces{{"7700", Style::emergency}}));
  // The same squawk on a live track is shown, so it is the expiry above that hides the capsule.
  EXPECT_EQ(rowOf(cases[0].track).shownEmergencyTag(), "7700");
}

// Expected values are lists of styled pieces, so the table checks where the style changes as well
// as the text.
TEST(TrafficRow, DetailLinesByKind) {
  // Makes an aircraft with a UAT part at 2500 ft. The qualifier, the relayed flag and the format
  // vary on their own, because the relay badge depends on them together: the same adsb_icao record
  // gives "UAT" as dump978Json and no badge as readsbJson.
  const auto uat = [](const char* qualifier, bool relayed, QelAircraft::Format format) {
    return aircraft([=](QelAircraft& a, QelTrack& t) {
      a.format = format;
      a.uat.emplace().addressQualifier = QelAircraftUat::AddressQualifier{qualifier};
      t.altitude = 2500;
      qelPlaceTrack(t, QelLocation{52, 4});
      // The last waypoint is copied out, changed and put back with replaceBack. The track has to
      // be placed first, since back() needs a waypoint to exist.
      QelWaypoint last = t.waypoints.back().waypoint();
      last.relayed = relayed;
      t.waypoints.replaceBack(last);
    });
  };
  const QelStation moving = [] {
    QelStation s;
    s.speed = 30;
    s.course = 90;
    s.comment = "on the road";
    return s;
  }();
  // The track's speed and heading repeat the station's own speed and course. The expected text is
  // the station's detail alone, so the track's figures must not be appended a second time.
  const QelTrackRef station = qelTrafficTrack("N0CALL", "aprs", [&](QelTrack& t) {
    t.station = moving;
    t.speed = 30;
    t.heading = 90;
  });
  const QelTrackRef bare = aircraft([](QelAircraft&, QelTrack&) {});
  // Neighbouring texts of one style are joined: "4.5k ft · 1200" is a single plain piece. An
  // emergency squawk splits the line, so 7600 between an altitude and a relay badge gives three
  // pieces, and the separators belong to the plain ones around it.
  const struct {
    const char* name;
    QelTrackRef track;
    QelTrafficRow::Pieces pieces;
  } cases[] = {
      {"on the ground hides altitude and arrow",
       aircraft([](QelAircraft& a, QelTrack& t) {
         // The altitude of 500 and the climb rate of 2000 are set on purpose; being on the ground
         // must hide both.
         a.onGround = true;
         a.baroRate = 2000;
         t.altitude = 500;
       }),
       {{"GND", Style::plain}}},
      {"flight level with its climb arrow",
       aircraft([](QelAircraft& a, QelTrack& t) {
         // 35000 ft divided by 100 is flight level 350, the positive rate gives the upward arrow,
         // and the heading 87 is padded to three digits.
         a.baroRate = 1500;
         t.altitude = 35000;
         t.speed = 452;
         t.heading = 87;
       }),
       {{"FL350 \u25B2 \u00B7 452 kt \u00B7 087\u00B0", Style::plain}}},
      {"no altitude: the category",
       aircraft([](QelAircraft& a, QelTrack&) {
         // Both the category and the type are known, and the category's text is the one shown.
         a.category = "A3";
         a.typeCode = "B738";
       }),
       {{"Large", Style::plain}}},
      {"no altitude or category: the type",
       aircraft([](QelAircraft& a, QelTrack&) { a.typeCode = "B738"; }),
       {{"B738", Style::plain}}},
      {"nothing known: the kind word", bare, {{"Aircraft", Style::plain}}},
      {"only a squawk",
       aircraft([](QelAircraft& a, QelTrack&) { a.squawk = "1200"; }),
       {{"1200", Style::plain}}},
      {"ordinary squawk in the line's style",
       aircraft([](QelAircraft& a, QelTrack& t) {
         // The emergency state does not restyle the squawk. Only the code itself decides, and 1200
         // is an ordinary one.
         a.squawk = "1200";
         a.emergency = QelAircraft::Emergency::lifeguard;
         t.altitude = 4500;
       }),
       {{"4.5k ft \u00B7 1200", Style::plain}}},
      {"emergency squawk bold red, relay after it",
       aircraft([](QelAircraft& a, QelTrack& t) {
         a.squawk = "7600";
         a.format = QelAircraft::Format::dump978Json;
         a.uat.emplace();
         t.altitude = 700;
       }),
       {{"700 ft \u00B7 ", Style::plain},
        {"7600", Style::emergency},
        {" \u00B7 UAT", Style::plain}}},
      {"dump978, not relayed",
       uat("adsb_icao", false, QelAircraft::Format::dump978Json),
       {{"2.5k ft \u00B7 UAT", Style::plain}}},
      {"relayed track file",
       uat("tisb_trackfile", true, QelAircraft::Format::dump978Json),
       {{"2.5k ft \u00B7 TIS-B", Style::plain}}},
      {"UAT part heard on 1090",
       uat("adsb_icao", false, QelAircraft::Format::readsbJson),
       {{"2.5k ft", Style::plain}}},
      {"ADS-C point without a UAT part",
       aircraft([](QelAircraft&, QelTrack& t) {
         // The position adds no text of its own. With no altitude known the kind word stands in,
         // and the ADS-C badge follows it.
         qelPlaceTrack(t, QelLocation{10, 10});
         QelWaypoint last = t.waypoints.back().waypoint();
         last.adsc = true;
         t.waypoints.replaceBack(last);
       }),
       {{"Aircraft \u00B7 ADS-C", Style::plain}}},
      {"aircraft kind without a record",
       qelTrafficTrack("~A", "adsb", [](QelTrack& t) { t.altitude = 700; }),
       {{"700 ft", Style::plain}}},
      {"other kinds: grouped feet",
       qelTrafficTrack("T1", "sonde", [](QelTrack& t) { t.altitude = 12500; }),
       {{"12,500 ft", Style::plain}}},
      {"vessel off position",
       qelTrafficTrack("244000001", "ais",
                       [](QelTrack& t) {
                         t.vessel.mutate().offPosition = true;
                         t.speed = 12;
                       }),
       {{"12 kt \u00B7 Off position", Style::plain}}},
      {"navigational status wins",
       qelTrafficTrack("244000001", "ais",
                       [](QelTrack& t) {
                         // Both facts are set, and the status text replaces "Off position" instead
                         // of joining it.
                         t.vessel.mutate().offPosition = true;
                         t.vessel.mutate().navigationStatus = 5;
                       }),
       {{"Moored", Style::plain}}},
      {"a station's own detail only", station, {{qelTrafficDetail(moving), Style::plain}}},
      {"drone at 10 m/s is 19 kt",
       qelTrafficTrack("RID1", "rid", [](QelTrack& t) { t.drone.mutate().speedHorizontal = 10; }),
       {{*qelTrafficDetail(QelDrone{}, 19, std::nullopt), Style::plain}}},
      {"drone at 1.3 m/s is 3 kt",
       qelTrafficTrack("RID1", "rid", [](QelTrack& t) { t.drone.mutate().speedHorizontal = 1.3; }),
       {{*qelTrafficDetail(QelDrone{}, 3, std::nullopt), Style::plain}}},
      {"drone speed past any integer is no speed",
       qelTrafficTrack("RID1", "rid",
                       [](QelTrack& t) {
                         // Drone speeds are in m/s and are rounded to whole knots: 10 is about
                         // 19.4 and gives 19, 1.3 is about 2.5 and gives 3. 1e300 fits no integer
                         // type, so the speed must be dropped before the conversion, while the
                         // altitude of 400 is still shown.
                         t.drone.mutate().speedHorizontal = 1e300;
                         t.altitude = 400;
                       }),
       {{*qelTrafficDetail(QelDrone{}, std::nullopt, 400), Style::plain}}},
  };
  for (const auto& c : cases) EXPECT_EQ(rowOf(c.track).detailText(), c.pieces) << c.name;

  // The source suffix follows whatever the detail is, in the tertiary style; an empty name adds
  // nothing.
  EXPECT_EQ(rowOf(station, "Feed").detailLine(),
            (QelTrafficRow::Pieces{{qelTrafficDetail(moving), Style::plain},
                                   {" \u00B7 Feed", Style::source}}));
  EXPECT_EQ(rowOf(bare, "").detailLine(), (QelTrafficRow::Pieces{{"Aircraft", Style::plain}}));
}

TEST(TrafficRow, DistanceAndAgeColumns) {
  const auto updatedAgo = [](double seconds, bool expired) {
    return qelTrafficTrack("~A", "adsb", [=](QelTrack& t) {
      t.updated = kQelTrafficTestTime.sinceReference - seconds;
      t.expired = expired;
    });
  };
  // The expired flag decides between "Live" and an age, not the time itself: a track last updated
  // 7200 s ago is still "Live" when it has not expired. Ages are cut to whole units, so 90 s is
  // "1m ago" and 7200 s is "2h ago".
  const struct {
    double ago;
    bool expired;
    const char* age;
  } cases[] = {{7200, false, "Live"},
               {0, false, "Live"},
               {90, true, "1m ago"},
               {7200, true, "2h ago"},
               {45, true, "45s ago"}};
  for (const auto& c : cases)
    EXPECT_EQ(rowOf(updatedAgo(c.ago, c.expired)).ageText(), QString::fromUtf8(c.age)) << c.ago;

  QelTrafficRow row = rowOf(updatedAgo(0, false));
  // A row without a distance gives a single blank, not an empty text.
  EXPECT_EQ(row.distanceText(), QStringLiteral(" "));
  // A short distance keeps one decimal, so 3.27 becomes 3.3, while 12.4 is shown as a whole
  // number.
  row.miles = 3.27;
  EXPECT_EQ(row.distanceText(), QStringLiteral("3.3 mi"));
  row.miles = 12.4;
  EXPECT_EQ(row.distanceText(), QStringLiteral("12 mi"));
}

TEST(TrafficRow, BadgeAndTitleLineFollowTheTrack) {
  const auto expiredEmergency = aircraft([](QelAircraft& a, QelTrack& t) {
    a.squawk = "7700";
    a.category = "A5";
    a.addressType = QelAircraft::AddressType{"adsb_icao"};
    // A heading past a full turn is brought back into range: 450 - 360 = 90.
    t.heading = 450;
    t.expired = true;
  });
  QelKindBadge::Options badge = rowOf(expiredEmergency).badge();
  EXPECT_EQ(badge.kind, QelTrackKind::aircraft);
  EXPECT_EQ(badge.heading, 90);
  EXPECT_EQ(badge.size, 34);
  // Expiry makes the badge quiet and also takes away its emergency look, although the squawk is
  // still 7700.
  EXPECT_TRUE(badge.isQuiet);
  EXPECT_FALSE(badge.isEmergency);
  EXPECT_EQ(badge.category, "A5");
  EXPECT_EQ(badge.addressType, QelAircraft::AddressType{"adsb_icao"});

  // The weather part turns the glider's badge into a weather station. The internet mark comes from
  // the form of the sender, as no origin is set here, and the category comes from the glider's own
  // ADS-B category.
  const auto weather = qelTrafficTrack(QelTrack::internetSender("FNT1"), "ogn", [](QelTrack& t) {
    t.glider.mutate().weather.emplace().temperature = 12.0;
    t.glider.mutate().adsbCategory = "B1";
  });
  badge = rowOf(weather).badge();
  EXPECT_EQ(badge.kind, QelTrackKind::glider);
  EXPECT_TRUE(badge.isWeatherStation);
  EXPECT_TRUE(badge.isInternet);
  EXPECT_EQ(badge.category, "B1");
  EXPECT_FALSE(badge.isReceiver);

  const auto bus =
      qelTrafficTrack("V1", "transit", [](QelTrack& t) { t.transit.mutate().routeType = 3; });
  // Route type 3 is a bus in GTFS, and the badge takes its symbol from that.
  EXPECT_EQ(rowOf(bus).badge().symbolName, "bus.fill");

  // An object names its owner in its detail, never beside its name.
  const auto object = qelTrafficTrack("OBJ1", "aprs", [](QelTrack& t) {
    t.callsign = "Field Day";
    t.station.mutate().kind = QelStation::Kind::object;
    t.station.mutate().originator = "W1AW";
  });
  EXPECT_EQ(rowOf(object).shownOwner(), std::nullopt);
  EXPECT_TRUE(rowOf(object).badge().isObject);
  // The callsign takes the title, so the sender is shown beside it as the owner. An empty datalink
  // record is enough for hasMessages.
  const auto named = aircraft([](QelAircraft& a, QelTrack& t) {
    t.callsign = "KLM1023";
    a.datalink.emplace();
  });
  EXPECT_EQ(rowOf(named).shownOwner(), "~ABC123");
  EXPECT_TRUE(rowOf(named).hasMessages());
  EXPECT_FALSE(rowOf(object).hasMessages());
}

}  // namespace

// A track's stored points: their JSON form, equality and hash pinned on a table of tracks (the
// texts and hashes were taken from the plain list of waypoints the points used to be).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "model/track.h"
#include "tests/model/track_fixtures.h"

namespace track_points_test {

using namespace track_fixtures;

// Makes a point with just an id, a time and a sender; every optional part stays unset until a test
// fills it in. The time is given in Unix milliseconds, so tests that add 1 per point get distinct
// times one millisecond apart.
QelWaypoint point(std::string id, int64_t millis, std::string sender = "4CA7B5") {
  QelWaypoint w;
  w.id = std::move(id);
  w.created = at(millis);
  w.sender = std::move(sender);
  return w;
}

// Gives the tests one fixed track without points, so that differences in JSON text or hash come
// from what a test puts into it. The literal id, times and revision are part of the pinned texts
// and hashes below, and changing one here invalidates every row of kGolden.
QelTrack base(const char* sender = "4CA7B5", const char* source = "adsb") {
  QelTrack track;
  track.id = "0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9";
  track.sender = sender;
  track.source = source;
  track.created = at(kT0);
  // The update time is a bare number of seconds since the reference date, not a date. The JSON
  // therefore shows 787593600 for it while the same instant in `created` is 1765900800000:
  // 1765900800 - 978307200 = 787593600.
  track.updated = at(kT0).sinceReference;
  track.revision = 3;
  return track;
}

// Spans latitudes 50 to 55 and longitudes 5 to 15, which contains the locations that the tests
// pass to add() with it. The added reports in cases(), for example, run from latitude 51.00 to
// 52.49 near longitude 8.
QelMercatorProjection projection() {
  QelMercatorProjection p;
  p.extend(QelLocation{50, 5});
  p.extend(QelLocation{55, 15});
  return p;
}

// The track with its point `index` changed by `change`.
template <class Change>
QelTrack withPoint(QelTrack track, size_t index, Change change) {
  // A stored point is not edited in place: it is expanded to a full waypoint, changed, and written
  // back through set(). The track comes in by value, so the caller's track stays as it was.
  // `index` must be below the number of points.
  QelWaypoint waypoint = track.waypoints[index].waypoint();
  change(waypoint);
  track.waypoints.set(index, waypoint);
  return track;
}

// One row of the table. The name labels failures, and ReadBackGivesAnEqualTrack also picks the
// rows it leaves out by this text, so renaming a row can bring it back into that test.
struct Case {
  const char* name;
  QelTrack track;
};

// Every kind of point content: ids of each form, senders, callsigns, numbers beyond 32 bits, the
// flags in each state, points without a location and with -0.0, every record kind, and long
// lists made by adding reports (thinned at a projection, across chunk boundaries).
std::vector<Case> cases() {
  // Rows are matched with kGolden by position alone, so a new case needs its golden row at the
  // same place. The last row is the one pinned by length and hash instead of by its text.
  std::vector<Case> list;
  list.push_back({"no points", base()});

  {
    QelTrack track = base();
    track.waypoints = {point("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", kT0)};
    list.push_back({"one point", track});
  }
  {
    QelTrack track = base();
    std::vector<QelWaypoint> points;
    // Besides plain texts of 0, 1, 16 and 17 bytes, these are near misses of an upper-case UUID:
    // lower case, 35 and 37 characters, a wrong separator and a first letter that is not
    // hexadecimal. Each must come back exactly as written. Only the byte that is not UTF-8 changes
    // in the JSON, where it becomes U+FFFD.
    for (const char* id :
         {"", "P", "123456-15", "98765-last", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQ",
          "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
          "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", "E621E1F8XC36C-495A-93FC-0C247A3E6E5F",
          "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "caf\xC3\xA9", "bad\xFFutf8",
          "00000000-0000-0000-0000-000000000000"})
      points.push_back(point(id, kT0 + int64_t(points.size())));
    track.waypoints = points;
    list.push_back({"ids", track});
  }
  {
    QelTrack track = base();
    QelWaypoint a = point("A", kT0, "");
    QelWaypoint b = point("B", kT0 + 1, "OTHER@net");
    QelWaypoint c = point("C", kT0 + 2, "a very long sender name beyond the short form");
    // An empty callsign is not an absent one: this point is written with "callsign":"" while point
    // D, which never sets it, has no such key. The empty sender is likewise written out as an
    // empty text.
    a.callsign = "";
    b.callsign = "DLH4AB";
    c.callsign = "A CALLSIGN LONGER THAN SIXTEEN BYTES";
    track.waypoints = {a, b, c, point("D", kT0 + 3)};
    list.push_back({"senders and callsigns", track});
  }
  {
    QelTrack track = base();
    std::vector<QelWaypoint> points;
    using Int32 = std::numeric_limits<int32_t>;
    using Int64 = std::numeric_limits<int64_t>;
    // Both ends of the 32-bit range, the first value beyond each, and both ends of the 64-bit
    // range, next to small values. Narrowing any of them to 32 bits would show up in the JSON and
    // the hash.
    const int64_t values[] = {0,
                              -1,
                              35000,
                              Int32::max(),
                              int64_t(Int32::max()) + 1,
                              Int32::min(),
                              int64_t(Int32::min()) - 1,
                              Int64::max(),
                              Int64::min()};
    for (size_t i = 0; i < std::size(values); ++i) {
      QelWaypoint w = point("N" + std::to_string(i), kT0 + int64_t(i));
      w.altitude = values[i];
      // Speed walks the table backwards on even points and heading takes the entry four further on
      // for every third point, so one point mixes narrow and wide numbers and some leave fields
      // unset. Point 6 has altitude -2147483649, speed values[2] = 35000 and heading values[10 %
      // 9] = -1.
      if (i % 2 == 0) w.speed = values[std::size(values) - 1 - i];
      if (i % 3 == 0) w.heading = values[(i + 4) % std::size(values)];
      w.location = QelLocation{50.0 + double(i), 8.0};
      points.push_back(w);
    }
    track.waypoints = points;
    list.push_back({"numbers", track});
  }
  {
    QelTrack track = base();
    std::vector<QelWaypoint> points;
    // All nine pairs of unset, false and true. The id counts them with `adsc` running fastest, so
    // F5 is relayed = false with adsc = true. Unset must stay distinct from false: F0 has neither
    // key in its JSON, F4 has both as false.
    const std::optional<bool> states[] = {std::nullopt, false, true};
    for (const auto& relayed : states)
      for (const auto& adsc : states) {
        QelWaypoint w = point("F" + std::to_string(points.size()), kT0 + int64_t(points.size()));
        w.relayed = relayed;
        w.adsc = adsc;
        points.push_back(w);
      }
    // The sign of a zero survives in the JSON text, where this latitude is written as -0. Equality
    // does not see that sign, so only the text and its golden row pin it.
    points[1].location = QelLocation{-0.0, 0.0};
    points[2].location = QelLocation{0.0, -0.0};
    points[3].location = QelLocation{-89.999999, 179.123456789012};
    // A tenth of a millisecond after the reference date. The JSON carries whole milliseconds, so
    // this point and the next are both written as 978307200000 and the fraction cannot be read
    // back.
    points[4].created = QelDate{0.0001};
    points[5].created = QelDate{-0.0};
    track.waypoints = points;
    list.push_back({"flags, locations and times", track});
  }
  {
    QelTrack track = base("244660000", "ais");
    // Each point from here on carries a different kind of record, so the golden row pins the JSON
    // form of all seven kinds. Most senders differ from the track's own as well, so they cannot
    // simply be taken over from the track.
    QelWaypoint a = point("R1", kT0, "244660000");
    a.vessel = vessel();
    QelWaypoint b = point("R2", kT0 + 1, "DL1ABC-9");
    b.station = station(kT0 + 1);
    QelWaypoint c = point("R3", kT0 + 2, "1581F5FJD22");
    c.drone = drone(1);
    QelWaypoint d = point("R4", kT0 + 3, "S1234567");
    d.sonde = sonde(12, kT0 + 3);
    QelWaypoint e = point("R5", kT0 + 4, "bus-17");
    e.transit = transit(kT0 + 4);
    QelWaypoint f = point("R6", kT0 + 5);
    f.aircraft = aircraft();
    QelWaypoint g = point("R7", kT0 + 6, "FLRDDA5BA");
    g.glider = QelGlider{};
    // mutate() gives write access to the held record. The equality test below calls it on points
    // that have no such record and expects a change, so it has to work on an empty holder too.
    g.glider.mutate().aircraftType = 1;
    track.waypoints = {a, b, c, d, e, f, g};
    list.push_back({"records", track});
  }
  {
    // Reports as the world adds them: records reduced, every other report thinned away, more
    // than two chunks' worth kept.
    QelTrack track = base();
    const QelMercatorProjection p = projection();
    for (int i = 0; i < 150; ++i) {
      // Builds ids in the shape of a UUID: eight digits, the fixed middle, then twelve digits,
      // because 100000000000 + i keeps its length for all 150 reports. The last group makes each
      // id unique even though the first repeats every ten reports.
      const std::string id = "0000000" + std::to_string(i % 10) + "-AAAA-4BBB-8CCC-" +
                             std::to_string(100000000000 + i);
      QelWaypoint w = point(id, kT0 + 1000 * int64_t(i));
      // The callsign changes once, at report 70, in the middle of the straight stretch, so the
      // list holds both runs of equal callsigns and a change between them.
      w.callsign = i < 70 ? "DLH4AB" : "DLH4AC";
      w.altitude = 30000 + 25 * i;
      w.speed = 450;
      w.heading = 87;
      w.aircraft = aircraft();
      // A zig-zag with a straight stretch in the middle, which thinning shortens.
      const double east = i >= 40 && i < 100 ? 0.0 : (i % 2 == 0 ? 0.05 : -0.05);
      // Reports 40 to 99 all lie on longitude 8.0 and move north by 0.01 degrees, so each inner
      // one is on the line between its neighbours. Outside that stretch the longitude jumps
      // between 8.05 and 7.95, which bends the path at every report.
      w.location = QelLocation{51.0 + 0.01 * i, 8.0 + east};
      if (i % 25 == 24) w.relayed = true;
      track.add(w, &p, w.created);
    }
    list.push_back({"added reports", track});
  }
  return list;
}

// The forms the list of waypoints gave, in the order of cases(): the JSON text (or, for a long
// one, its length and std::hash) and the track's hash.
struct Golden {
  // When this is null the text is checked through `length` and `textHash`; otherwise those two are
  // unused and stand as 0.
  const char* json;
  size_t length;
  // The result of std::hash for a string is left to each standard library, so this number, unlike
  // the JSON texts, is tied to the library and the 64-bit size_t it was taken with.
  size_t textHash;
  size_t hash;
};
// These rows are expected values, not output to refresh at will: a row that stops matching means
// that the stored points no longer look like the plain list did, in text or in hash.
const Golden kGolden[] = {
    {"{\"id\":\"0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9\",\"sender\":\"4CA7B5\",\"source\":\"adsb\","
     "\"created\":1765900800000,\"updated\":787593600,\"expired\":false,\"waypoints\":[],"
     "\"revision\":3}",
     0, 0, 11688481408675448786u},
    {"{\"id\":\"0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9\",\"sender\":\"4CA7B5\",\"source\":\"adsb\","
     "\"created\":1765900800000,\"updated\":787593600,\"expired\":false,"
     "\"waypoints\":[{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"created\":1765900800000,"
     "\"sender\":\"4CA7B5\"}],\"revision\":3}",
     0, 0, 5317654962314807209u},
    {"{\"id\":\"0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9\",\"sender\":\"4CA7B5\",\"source\":\"adsb\","
     "\"created\":1765900800000,\"updated\":787593600,\"expired\":false,"
     "\"waypoints\":[{\"id\":\"\",\"created\":1765900800000,\"sender\":\"4CA7B5\"},{\"id\":\"P\","
     "\"created\":1765900800001,\"sender\":\"4CA7B5\"},{\"id\":\"123456-15\","
     "\"created\":1765900800002,\"sender\":\"4CA7B5\"},{\"id\":\"98765-last\","
     "\"created\":1765900800003,\"sender\":\"4CA7B5\"},{\"id\":\"ABCDEFGHIJKLMNOP\","
     "\"created\":1765900800004,\"sender\":\"4CA7B5\"},{\"id\":\"ABCDEFGHIJKLMNOPQ\","
     "\"created\":1765900800005,"
     "\"sender\":\"4CA7B5\"},{\"id\":\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\","
     "\"created\":1765900800006,"
     "\"sender\":\"4CA7B5\"},{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5\","
     "\"created\":1765900800007,"
     "\"sender\":\"4CA7B5\"},{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F0\","
     "\"created\":1765900800008,"
     "\"sender\":\"4CA7B5\"},{\"id\":\"E621E1F8XC36C-495A-93FC-0C247A3E6E5F\","
     "\"created\":1765900800009,"
     "\"sender\":\"4CA7B5\"},{\"id\":\"G621E1F8-C36C-495A-93FC-0C247A3E6E5F\","
     "\"created\":1765900800010,\"sender\":\"4CA7B5\"},{\"id\":\"caf\xC3\xA9\","
     "\"created\":1765900800011,\"sender\":\"4CA7B5\"},{\"id\":\"bad\xEF\xBF\xBDutf8\","
     "\"created\":1765900800012,"
     "\"sender\":\"4CA7B5\"},{\"id\":\"00000000-0000-0000-0000-000000000000\","
     "\"created\":1765900800013,\"sender\":\"4CA7B5\"}],\"revision\":3}",
     0, 0, 8262057676019077227u},
    {"{\"id\":\"0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9\",\"sender\":\"4CA7B5\",\"source\":\"adsb\","
     "\"created\":1765900800000,\"updated\":787593600,\"expired\":false,"
     "\"waypoints\":[{\"id\":\"A\",\"created\":1765900800000,\"sender\":\"\","
     "\"callsign\":\"\"},{\"id\":\"B\",\"created\":1765900800001,\"sender\":\"OTHER@net\","
     "\"callsign\":\"DLH4AB\"},{\"id\":\"C\",\"created\":1765900800002,"
     "\"sender\":\"a very long sender name beyond the short form\","
     "\"callsign\":\"A CALLSIGN LONGER THAN SIXTEEN BYTES\"},{\"id\":\"D\","
     "\"created\":1765900800003,\"sender\":\"4CA7B5\"}],\"revision\":3}",
     0, 0, 6190038802336401698u},
    {"{\"id\":\"0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9\",\"sender\":\"4CA7B5\",\"source\":\"adsb\","
     "\"created\":1765900800000,\"updated\":787593600,\"expired\":false,"
     "\"waypoints\":[{\"id\":\"N0\",\"created\":1765900800000,\"sender\":\"4CA7B5\",\"altitude\":0,"
     "\"speed\":-9223372036854775808,\"heading\":2147483648,\"location\":{\"latitude\":50,"
     "\"longitude\":8}},{\"id\":\"N1\",\"created\":1765900800001,\"sender\":\"4CA7B5\","
     "\"altitude\":-1,\"location\":{\"latitude\":51,\"longitude\":8}},{\"id\":\"N2\","
     "\"created\":1765900800002,\"sender\":\"4CA7B5\",\"altitude\":35000,\"speed\":-2147483649,"
     "\"location\":{\"latitude\":52,\"longitude\":8}},{\"id\":\"N3\",\"created\":1765900800003,"
     "\"sender\":\"4CA7B5\",\"altitude\":2147483647,\"heading\":9223372036854775807,"
     "\"location\":{\"latitude\":53,\"longitude\":8}},{\"id\":\"N4\",\"created\":1765900800004,"
     "\"sender\":\"4CA7B5\",\"altitude\":2147483648,\"speed\":2147483648,"
     "\"location\":{\"latitude\":54,\"longitude\":8}},{\"id\":\"N5\",\"created\":1765900800005,"
     "\"sender\":\"4CA7B5\",\"altitude\":-2147483648,\"location\":{\"latitude\":55,"
     "\"longitude\":8}},{\"id\":\"N6\",\"created\":1765900800006,\"sender\":\"4CA7B5\","
     "\"altitude\":-2147483649,\"speed\":35000,\"heading\":-1,\"location\":{\"latitude\":56,"
     "\"longitude\":8}},{\"id\":\"N7\",\"created\":1765900800007,\"sender\":\"4CA7B5\","
     "\"altitude\":9223372036854775807,\"location\":{\"latitude\":57,"
     "\"longitude\":8}},{\"id\":\"N8\",\"created\":1765900800008,\"sender\":\"4CA7B5\","
     "\"altitude\":-9223372036854775808,\"speed\":0,\"location\":{\"latitude\":58,"
     "\"longitude\":8}}],\"revision\":3}",
     0, 0, 2642295517396530217u},
    {"{\"id\":\"0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9\",\"sender\":\"4CA7B5\",\"source\":\"adsb\","
     "\"created\":1765900800000,\"updated\":787593600,\"expired\":false,"
     "\"waypoints\":[{\"id\":\"F0\",\"created\":1765900800000,"
     "\"sender\":\"4CA7B5\"},{\"id\":\"F1\",\"created\":1765900800001,\"sender\":\"4CA7B5\","
     "\"location\":{\"latitude\":-0,\"longitude\":0},\"adsc\":false},{\"id\":\"F2\","
     "\"created\":1765900800002,\"sender\":\"4CA7B5\",\"location\":{\"latitude\":0,"
     "\"longitude\":-0},\"adsc\":true},{\"id\":\"F3\",\"created\":1765900800003,"
     "\"sender\":\"4CA7B5\",\"location\":{\"latitude\":-89.999999,\"longitude\":179.123456789012},"
     "\"relayed\":false},{\"id\":\"F4\",\"created\":978307200000,\"sender\":\"4CA7B5\","
     "\"relayed\":false,\"adsc\":false},{\"id\":\"F5\",\"created\":978307200000,"
     "\"sender\":\"4CA7B5\",\"relayed\":false,\"adsc\":true},{\"id\":\"F6\","
     "\"created\":1765900800006,\"sender\":\"4CA7B5\",\"relayed\":true},{\"id\":\"F7\","
     "\"created\":1765900800007,\"sender\":\"4CA7B5\",\"relayed\":true,"
     "\"adsc\":false},{\"id\":\"F8\",\"created\":1765900800008,\"sender\":\"4CA7B5\","
     "\"relayed\":true,\"adsc\":true}],\"revision\":3}",
     0, 0, 4414985260810362001u},
    {"{\"id\":\"0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9\",\"sender\":\"244660000\",\"source\":\"ais\","
     "\"created\":1765900800000,\"updated\":787593600,\"expired\":false,"
     "\"waypoints\":[{\"id\":\"R1\",\"created\":1765900800000,\"sender\":\"244660000\","
     "\"vessel\":{\"name\":\"EVER GIVEN\",\"speedOverGround\":12.5,"
     "\"messageCounts\":{\"1\":3}}},{\"id\":\"R2\",\"created\":1765900800001,"
     "\"sender\":\"DL1ABC-9\",\"station\":{\"reportedTime\":1765900799001,"
     "\"positionForm\":\"uncompressed\",\"course\":90,\"comment\":\"on the road\","
     "\"packetCounts\":{\"position\":1},\"received\":1765900800001}},{\"id\":\"R3\","
     "\"created\":1765900800002,\"sender\":\"1581F5FJD22\",\"drone\":{\"uasId\":\"1581F5FJD22\","
     "\"speedHorizontal\":3.5,\"lastMessageType\":1,\"messageCounts\":{\"1\":1}}},{\"id\":\"R4\","
     "\"created\":1765900800003,\"sender\":\"S1234567\",\"sonde\":{\"type\":\"RS41\","
     "\"serial\":\"S1234567\",\"frame\":12,\"received\":1765900800003,"
     "\"altitude\":1012}},{\"id\":\"R5\",\"created\":1765900800004,\"sender\":\"bus-17\","
     "\"transit\":{\"vehicleId\":\"bus-17\",\"routeId\":\"M41\",\"speed\":8.5,"
     "\"reported\":1765900800004}},{\"id\":\"R6\",\"created\":1765900800005,\"sender\":\"4CA7B5\","
     "\"aircraft\":{\"callsign\":\"DLH4AB\",\"baroAltitude\":35000,\"format\":\"sbs\","
     "\"sbsCounts\":{\"3\":2}}},{\"id\":\"R7\",\"created\":1765900800006,\"sender\":\"FLRDDA5BA\","
     "\"glider\":{\"aircraftType\":1}}],\"revision\":3}",
     0, 0, 7215581764614899927u},
    {nullptr, 17834u, 13188831539146475u, 15791234221072944456u},
};

TEST(TrackPoints, JsonAndHashAreThoseOfTheWaypointList) {
  const std::vector<Case> list = cases();
  // Has to stop the test rather than just record a failure, since the loop indexes kGolden with
  // positions of `list` and a longer list would read past the table.
  ASSERT_EQ(list.size(), std::size(kGolden));
  for (size_t i = 0; i < list.size(); ++i) {
    const QelTrack& track = list[i].track;
    const Golden& golden = kGolden[i];
    const std::string text = qelRecordToJsonText(track);
    if (golden.json) {
      EXPECT_EQ(text, golden.json) << list[i].name;
    } else {
      EXPECT_EQ(text.size(), golden.length) << list[i].name;
      EXPECT_EQ(std::hash<std::string>()(text), golden.textHash) << list[i].name;
    }
    // The text is produced in two ways, directly from the track and through a tree of JSON values.
    // Both have to agree byte for byte, including key order and the form of numbers.
    EXPECT_EQ(track.toJson().jsonText(), text) << list[i].name;
    EXPECT_EQ(std::hash<QelTrack>()(track), golden.hash) << list[i].name;
  }
}

TEST(TrackPoints, EqualityComparesEveryPointField) {
  for (const Case& c : cases()) {
    const QelTrack copy = c.track;
    EXPECT_EQ(copy, c.track) << c.name;
    // Without points there is nothing to change, and size() - 1 on an unsigned zero would wrap
    // around to a huge index.
    if (c.track.waypoints.empty()) continue;
    const size_t last = c.track.waypoints.size() - 1;
    // First, middle and last point, so a comparison that looks only at one end of the list fails.
    // With a single point all three are index 0 and the same checks simply run three times.
    for (size_t index : {size_t{0}, last / 2, last}) {
      using W = QelWaypoint&;
      // Each entry starts again from the unchanged track and alters one field of one point. The
      // changes are picked to differ from whatever was there: altitude ^ 1 turns unset into 1 and
      // 35000 into 35001, and `relayed` goes from unset or false to true and from true to false.
      const std::pair<const char*, QelTrack> changed[] = {
          {"id", withPoint(c.track, index, [](W w) { w.id += "x"; })},
          {"created", withPoint(c.track, index, [](W w) { w.created = w.created + 0.001; })},
          {"sender", withPoint(c.track, index, [](W w) { w.sender += "x"; })},
          {"callsign",
           withPoint(c.track, index, [](W w) { w.callsign = w.callsign.value_or("") + "x"; })},
          {"altitude",
           withPoint(c.track, index, [](W w) { w.altitude = w.altitude.value_or(0) ^ 1; })},
          {"speed", withPoint(c.track, index, [](W w) { w.speed = w.speed.value_or(0) ^ 1; })},
          {"heading", withPoint(c.track, index,
                                [](W w) {
                                  // Switches between set and unset instead of changing the number,
                                  // so that presence itself is compared. Location and `adsc` below
                                  // are handled the same way.
                                  w.heading = w.heading ? std::nullopt : std::optional<int64_t>(7);
                                })},
          {"location",
           withPoint(c.track, index,
                     [](W w) {
                       w.location = w.location ? std::nullopt : std::optional(QelLocation{1, 2});
                     })},
          {"relayed",
           withPoint(c.track, index, [](W w) { w.relayed = !w.relayed.value_or(false); })},
          {"adsc", withPoint(c.track, index,
                             [](W w) { w.adsc = w.adsc ? std::nullopt : std::optional(false); })},
          {"vessel", withPoint(c.track, index, [](W w) { w.vessel.mutate().name = "OTHER"; })},
          {"glider", withPoint(c.track, index, [](W w) { w.glider.mutate().aircraftType = 9; })},
      };
      for (const auto& [field, track] : changed) {
        EXPECT_NE(track, c.track) << c.name << " " << field << " " << index;
        // Hashing as such only promises that equal tracks hash alike. Asking for a different hash
        // here shows that the changed field really feeds it; a field left out of the hash would
        // still pass the line above.
        EXPECT_NE(std::hash<QelTrack>()(track), std::hash<QelTrack>()(c.track))
            << c.name << " " << field << " " << index;
      }
    }
  }
}

TEST(TrackPoints, EqualityOfNumbersIsThatOfTheValues) {
  QelTrack zero = base();
  zero.waypoints = {point("Z", kT0)};
  // Copied before `zero` gets its location, so both tracks have the same id, time and sender and
  // end up differing only in the sign of the zeros.
  QelTrack negative = zero;
  zero = withPoint(zero, 0, [](QelWaypoint& w) { w.location = QelLocation{0.0, 0.0}; });
  negative = withPoint(negative, 0, [](QelWaypoint& w) { w.location = QelLocation{-0.0, -0.0}; });
  EXPECT_EQ(zero, negative);
  // Follows from the equality above: equal tracks must hash alike, so the hash cannot be taken
  // from the raw bits of a double, where 0.0 and -0.0 differ.
  EXPECT_EQ(std::hash<QelTrack>()(zero), std::hash<QelTrack>()(negative));

  // A point that is not a number is equal to nothing, not even to itself or its copy.
  const QelTrack nan = withPoint(zero, 0, [](QelWaypoint& w) {
    w.location = QelLocation{std::nan(""), 1};
  });
  const QelTrack copy = nan;
  // Comparing an object with itself rules out a shortcut that calls two lists equal because they
  // are the same object or share their chunks. The check goes through == because that is the
  // operator whose answer matters here.
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(copy == nan);
}

TEST(TrackPoints, ReadBackGivesAnEqualTrack) {
  for (const Case& c : cases()) {
    // Not every value survives the text: a fraction of a millisecond, a byte that is not UTF-8.
    if (c.name == std::string_view("flags, locations and times") ||
        c.name == std::string_view("ids"))
      continue;
    const std::string text = qelRecordToJsonText(c.track);
    // Reads the text back in two ways, straight into a track and through a parsed JSON value, the
    // counterparts of the two ways of writing compared above. Both must rebuild optional fields,
    // wide numbers and all kinds of records.
    EXPECT_EQ(qelRecordFromJsonText<QelTrack>(text), c.track) << c.name;
    EXPECT_EQ(QelTrack::fromJson(*QelJsonValue::parse(text)), c.track) << c.name;
  }
}

// An aircraft report at `location`.
QelWaypoint report(int i, QelLocation location) {
  // The id is random on every call, so two reports never compare equal even at the same place.
  // Expected values must therefore be saved from the list itself and cannot be rebuilt by calling
  // report() again.
  QelWaypoint w = point(QelUuid::random().text(), kT0 + 1000 * int64_t(i));
  w.callsign = "DLH4AB";
  w.altitude = 30000 + i;
  w.aircraft = aircraft();
  w.location = location;
  return w;
}

// A staircase, alternately north and east: three points in a row never line up, so nothing is
// thinned away.
QelLocation staircase(int i) {
  // The integer divisions make the two coordinates take turns: i = 0 to 3 give (51.00, 8.00),
  // (51.05, 8.00), (51.05, 8.05) and (51.10, 8.05).
  return QelLocation{51.0 + 0.05 * ((i + 1) / 2), 8.0 + 0.05 * (i / 2)};
}

TEST(TrackPoints, APublishedTrackNeverChangesWhenTheWorldAddsToIt) {
  const QelMercatorProjection p = projection();
  // Lengths at and around the chunk boundaries; the next reports either extend the track or
  // (straight on) make thinning replace its last point, also the last of a full chunk.
  constexpr size_t kChunk = QelTrackPoints::kChunkSize;
  for (const size_t length : {size_t{1}, size_t{2}, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk,
                              2 * kChunk + 1, size_t{100}})
    for (const bool straight : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (straight ? " straight" : " zig-zag"));
      QelTrack live = base();
      int i = 0;
      for (; i < int(length); ++i) live.add(report(i, staircase(i)), &p, at(kT0));
      // Confirms that the staircase really escaped thinning; otherwise the list would be shorter
      // and the chosen lengths would no longer sit at the chunk boundaries.
      ASSERT_EQ(live.waypoints.size(), length);
      // Copying the track is all that publishing means here. The copy shares chunks with `live`,
      // so the plain waypoints saved next are what later shows that its contents stayed the same.
      const QelTrack published = live;
      const std::vector<QelWaypoint> before = published.waypoints.plainForm();

      for (int more = 0; more < 3; ++more, ++i) {
        const size_t size = live.waypoints.size();
        QelLocation next = staircase(i);
        // Two points are needed to have a direction to continue. With length 1 the first straight
        // report is therefore an ordinary step of the staircase, and replacing starts with the
        // second.
        if (straight && size >= 2) {
          // On along the last step: the last point lies between its neighbours and goes.
          const QelLocation a = *live.waypoints[size - 2].location();
          const QelLocation b = *live.waypoints[size - 1].location();
          // Goes as far beyond b as b is from a: a = (51.05, 8.00) and b = (51.05, 8.05) give
          // (51.05, 8.10). Every step runs due north or due east, so the three points also line up
          // on the Mercator projection.
          next = QelLocation{2 * b.latitude - a.latitude, 2 * b.longitude - a.longitude};
        }
        ASSERT_TRUE(live.add(report(i, next), &p, at(kT0)));
        // A replaced last point leaves the size as it was, an added one raises it by one. Checking
        // this for each report makes sure that the intended path, thinning or extending, was
        // taken.
        EXPECT_EQ(live.waypoints.size(), straight && size >= 2 ? size : size + 1);
      }
      EXPECT_EQ(published.waypoints.plainForm(), before);
      EXPECT_NE(published, live);
      // Only the chunk that thinning changed was copied; reports added after the published points
      // may even share its chunk.
      const size_t shared = straight ? (length - 1) / kChunk : length / kChunk;
      for (size_t c = 0; c < shared; ++c)
        EXPECT_EQ(&live.waypoints[c * kChunk], &published.waypoints[c * kChunk]) << c;
      if (straight) {
        // The chunk of the last published point was copied before its replacement, so the same
        // index is at another address. This holds for length 1 too: there the replaced point is
        // index 1, but the copy of its chunk takes index 0 along.
        EXPECT_NE(&live.waypoints[length - 1], &published.waypoints[length - 1]);
      }
    }
}

TEST(TrackPoints, CopiesThatGrowApartKeepTheirOwnPoints) {
  QelTrackPoints original;
  for (int i = 0; i < 5; ++i) original.push_back(point("P" + std::to_string(i), kT0 + i));
  const std::vector<QelWaypoint> before = original.plainForm();
  QelTrackPoints first = original;
  QelTrackPoints second = original;
  // The first takes the shared chunk's room; the second finds it taken and copies the chunk.
  first.push_back(point("F", kT0 + 10));
  // `first` has already written F into the slot after the shared five points. Writing S there as
  // well would change what `first` holds, so this list moves to its own chunk, as the address
  // checks below confirm.
  second.push_back(point("S", kT0 + 20));
  EXPECT_EQ(&first[0], &original[0]);
  EXPECT_NE(&second[0], &original[0]);
  // Makes a second holder of F, so that replacing the last point of `first` must not write into
  // the slot `kept` still reads.
  QelTrackPoints kept = first;
  first.replaceBack(point("G", kT0 + 30));  // a point others hold: copied first
  first.push_back(point("H", kT0 + 40));

  EXPECT_EQ(original.plainForm(), before);
  EXPECT_EQ(kept.size(), 6u);
  EXPECT_EQ(kept[5].id(), "F");
  EXPECT_EQ(second[5].id(), "S");
  EXPECT_EQ(first[5].id(), "G");
  EXPECT_EQ(first[6].id(), "H");
  for (const QelTrackPoints* list : {&first, &second, &kept})
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ((*list)[i].waypoint(), before[i]);
  // Equal lists stay equal however their chunks are shared.
  QelTrackPoints rebuilt(kept.plainForm());
  // `rebuilt` is made from plain waypoints and shares no chunk with `kept`, so equality has to go
  // by the points and not by addresses.
  EXPECT_EQ(rebuilt, kept);
  EXPECT_NE(kept, first);
}

// The list of full chunks has room like a chunk: copies that fill chunks while others hold them,
// change a point inside or outlive the lists that wrote into that room each keep their own points.
TEST(TrackPoints, CopiesThatFillChunksApartKeepTheirOwnPoints) {
  constexpr size_t kChunk = QelTrackPoints::kChunkSize;
  // The id is a prefix plus the index in the list, so the letter tells which list wrote a point
  // and the number shows that it sits where it belongs.
  const auto named = [](const std::string& prefix, size_t i) {
    return point(prefix + std::to_string(i), kT0 + int64_t(i));
  };
  const auto grow = [&](QelTrackPoints& list, const std::string& prefix, size_t count) {
    // The end is fixed before the loop because size() rises with every push; testing against a
    // live size() + count would never finish.
    for (size_t i = list.size(), end = list.size() + count; i < end; ++i)
      list.push_back(named(prefix, i));
  };
  // Each run is a prefix and the index at which it ends, not a length: {"O", 2}, {"X", 3} means
  // that 0 and 1 are O points and 2 is an X point. The last end is also the expected size of the
  // whole list.
  const auto expectPoints = [&](const QelTrackPoints& list,
                                const std::vector<std::pair<std::string, size_t>>& runs) {
    size_t i = 0;
    for (const auto& [prefix, end] : runs)
      for (; i < end; ++i) ASSERT_EQ(list[i].id(), prefix + std::to_string(i)) << i;
    EXPECT_EQ(list.size(), i);
  };
  // Held through a pointer so that the list can be destroyed in the middle of the test while
  // others still share its chunks.
  auto original = std::make_unique<QelTrackPoints>();
  grow(*original, "O", 5 * kChunk + 3);
  auto first = std::make_unique<QelTrackPoints>(*original);
  QelTrackPoints second = *original;
  // The first fills chunks into the shared room; the second finds it taken and copies.
  grow(*first, "F", 3 * kChunk);
  // Starts at the same index as the F points but ends elsewhere, inside a chunk: 5 * kChunk + 3
  // plus 2 * kChunk + 5 is 7 * kChunk + 8.
  grow(second, "S", 2 * kChunk + 5);
  EXPECT_EQ(&(*first)[0], &(*original)[0]);
  EXPECT_EQ(&second[0], &(*original)[0]);
  QelTrackPoints kept = *first;
  // Changes a point in the first chunk, which all four lists share at this moment. `first` alone
  // may see X; the run {"O", 2}, {"X", 3} and the address check below cover both halves of that.
  first->set(2, named("X", 2));  // inside a chunk that others hold: copied first
  grow(*first, "F", 40 * kChunk);  // past the room the list of chunks had

  expectPoints(*original, {{"O", 5 * kChunk + 3}});
  expectPoints(kept, {{"O", 5 * kChunk + 3}, {"F", 8 * kChunk + 3}});
  expectPoints(second, {{"O", 5 * kChunk + 3}, {"S", 7 * kChunk + 8}});
  expectPoints(*first, {{"O", 2}, {"X", 3}, {"O", 5 * kChunk + 3}, {"F", 48 * kChunk + 3}});
  EXPECT_NE(&(*first)[0], &kept[0]);
  // Once the lists that wrote into the room are gone, the one left reuses it for its own.
  original.reset();
  first.reset();
  // Moves the remaining holder of the F points and then gives `kept` a fresh empty list, so that
  // it no longer holds anything of them. `last` is then their only owner, while `second` still
  // shares the early O chunks.
  QelTrackPoints last = std::move(kept);
  kept = QelTrackPoints();
  grow(last, "L", 4 * kChunk);
  expectPoints(last, {{"O", 5 * kChunk + 3}, {"F", 8 * kChunk + 3}, {"L", 12 * kChunk + 3}});
  // Checked again after `last` has grown, because `second` still reads chunks that go back to the
  // destroyed original; reusing room must not touch those.
  expectPoints(second, {{"O", 5 * kChunk + 3}, {"S", 7 * kChunk + 8}});
  EXPECT_EQ(QelTrackPoints(last.plainForm()), last);
}

TEST(TrackPoints, ReadLikeTheWaypointsTheyWereMadeFrom) {
  const std::vector<Case> list = cases();
  for (const Case& c : list) {
    const std::vector<QelWaypoint> waypoints = c.track.waypoints.plainForm();
    const QelTrackPoints points(waypoints);
    ASSERT_EQ(points.size(), waypoints.size());
    EXPECT_EQ(points, c.track.waypoints) << c.name;
    size_t i = 0;
    for (const QelTrackPoint& point : points) {
      const QelWaypoint& w = waypoints[i++];
      // `i` was already advanced when the waypoint was fetched, so a failure message shows the
      // index plus one.
      EXPECT_EQ(point.waypoint(), w) << c.name << " " << i;
      EXPECT_EQ(point.id(), w.id);
      EXPECT_EQ(point.sender(), w.sender);
      EXPECT_EQ(point.callsign(), w.callsign);
      EXPECT_EQ(point.altitude(), w.altitude);
      EXPECT_EQ(point.location(), w.location);
      EXPECT_EQ(point.adsc(), w.adsc);
      EXPECT_EQ(point.station(), w.station);
    }
    EXPECT_EQ(points.end() - points.begin(), std::ptrdiff_t(waypoints.size()));
    // The first index past the end must throw rather than read on. For the case without points
    // this is at(0).
    EXPECT_THROW(points.at(waypoints.size()), std::out_of_range);
  }
}

// A point holds its record as the difference from a base its track's points share: reports of
// every kind whose record changes in one field, changes back, changes in many (a new base), holds
// a -0.0, changes inside a nested record, and goes, read back as they were stored, to the sign of a
// zero (the JSON text tells it).
TEST(TrackPoints, RecordsThatChangeFromReportToReportReadBackAsStored) {
  struct Kind {
    const char* name;
    // Fills in the record of one kind for a given step and leaves the rest of the point alone.
    // Leaving the record unset is how a step says that it has none.
    std::function<void(QelWaypoint&, int)> set;  // the record of the report at step `step`
  };
  const auto step = [](int i) { return kT0 + 1000 * int64_t(i); };
  // Steps: 0 first, 1 one field changed, 2 back to the first, 3 many fields changed, 4 a -0.0,
  // 5 a nested record or text changed, 6 no record, 7 the first again.
  const Kind kinds[] = {
      {"vessel",
       [&](QelWaypoint& w, int i) {
         if (i == 6) return;
         QelVessel v = vessel();
         if (i == 1 || i == 3) v.speedOverGround = 13.25;
         if (i == 3) {
           v.name = "EVER GREEN, a much longer name than before";
           v.destination = "ROTTERDAM";
           v.courseOverGround = 271.5;
           v.trueHeading = 270;
           v.messageCounts = {{1, 4}, {5, 1}};
           v.received = at(step(i));
         }
         if (i == 4) v.speedOverGround = -0.0;
         if (i == 5) v.weather = QelWeather{};
         w.vessel = v;
       }},
      {"station",
       [&](QelWaypoint& w, int i) {
         if (i == 6) return;
         // The record's times follow the argument, so steps 2 and 7 pass the time of step 0 to get
         // the very first record again. Passing their own time would make them differ from it, and
         // the comparisons of points 0, 2 and 7 below would fail.
         QelStation s = station(step(i == 2 || i == 7 ? 0 : i));
         if (i == 3) {
           s.ambiguity = 2;
           s.gridSquare = "JO62QM";
           s.daoDatum = "W";
           s.positionForm = QelStation::PositionForm::micE;
         }
         if (i == 4 || i == 5) {
           // Puts a nested record into the station. Steps 4 and 5 both have one, with different
           // temperatures, so the nested record appears, changes inside and is gone again at step
           // 6.
           QelStationWeather& weather = s.weather.emplace();
           weather.temperature = i == 4 ? -0.0 : 21.5;
           weather.windSpeed = 4.5;
         }
         w.station = s;
       }},
      {"drone",
       [&](QelWaypoint& w, int i) {
         if (i == 6) return;
         QelDrone d = drone(QelDrone::kLocation);
         if (i == 1 || i == 3) d.speedHorizontal = 4.0;
         if (i == 3) {
           d.direction = 182.5;
           d.altitudeGeo = 120.0;
           d.height = 80.0;
           d.positionTime = at(step(i));
         }
         if (i == 4) d.speedVertical = -0.0;
         if (i == 5) d.status = 2;
         w.drone = d;
       }},
      {"sonde",
       [&](QelWaypoint& w, int i) {
         if (i == 6) return;
         // Frame and time both go back to step 0 for steps 2 and 7, since the fixture derives the
         // altitude from the frame as well: frame 12 gives altitude 1012 in the golden text.
         QelSonde s = sonde(i == 2 || i == 7 ? 0 : i, step(i == 2 || i == 7 ? 0 : i));
         if (i == 4) s.altitude = -0.0;
         if (i == 5) s.type = "DFM";
         w.sonde = s;
       }},
      {"transit",
       [&](QelWaypoint& w, int i) {
         if (i == 6) return;
         QelTransitVehicle t = transit(step(i == 2 || i == 7 ? 0 : i));
         if (i == 3) {
           t.routeId = "M10";
           t.bearing = 12.5;
           t.stopId = "Alexanderplatz";
         }
         if (i == 4) t.speed = -0.0;
         if (i == 5) t.label = "Bus 17";
         w.transit = t;
       }},
      {"aircraft and glider",
       [&](QelWaypoint& w, int i) {
         if (i == 6) return;
         QelAircraft a = aircraft();
         if (i == 1 || i == 3) a.baroAltitude = 35100;
         if (i == 4) a.track = -0.0;
         w.aircraft = a;
         // Two kinds on one point at once. At step 5 the aircraft is as at first while the glider
         // has a new time, so one record changes without the other.
         w.glider = glider(step(i == 2 || i == 7 ? 0 : i));
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::vector<QelWaypoint> reports;
    for (int i = 0; i < 8; ++i) {
      QelWaypoint w = point("P" + std::to_string(i), step(i));
      w.location = staircase(i);
      kind.set(w, i);
      reports.push_back(w);
    }
    QelTrackPoints whole, stored;
    // Fills two lists from the same reports: push_back() must keep a report as given, pushStored()
    // must keep what storedCopy() makes of it. The expected value for each list differs
    // accordingly in the checks below.
    for (const QelWaypoint& w : reports) {
      whole.push_back(w);
      stored.pushStored(w);
    }
    for (size_t i = 0; i < reports.size(); ++i) {
      SCOPED_TRACE(i);
      const QelWaypoint kept = reports[i].storedCopy();
      EXPECT_EQ(whole[i].waypoint(), reports[i]);
      EXPECT_EQ(stored[i].waypoint(), kept);
      EXPECT_EQ(whole[i].waypoint().toJson().jsonText(), reports[i].toJson().jsonText());
      EXPECT_EQ(stored[i].waypoint().toJson().jsonText(), kept.toJson().jsonText());
      EXPECT_EQ(stored[i].station(), kept.station);
      EXPECT_EQ(stored[i].vessel(), kept.vessel);
    }
    EXPECT_EQ(whole, QelTrackPoints(reports));
    EXPECT_EQ(QelTrackPoints(stored.plainForm()), stored);
    // The record that changed back is the first one again.
    const auto records = [](const QelTrackPoint& p) {
      // Collects only the seven records, so that points can be compared without their ids, times
      // and locations, which differ at every step.
      return std::make_tuple(p.vessel(), p.aircraft(), p.station(), p.drone(), p.sonde(),
                             p.transit(), p.glider());
    };
    EXPECT_EQ(records(whole[0]), records(whole[7]));
    EXPECT_EQ(records(whole[0]), records(whole[2]));
    EXPECT_NE(records(whole[0]), records(whole[1]));

    // The same over several blocks of points, as a track is kept while published: a copy is held
    // before every report (the list writes into the room of blocks and arenas the copies share),
    // some copies then take a report of their own (into an arena they share with the list), every
    // other report of a second list replaces its last point while a copy holds it (an arena shared
    // by a copy whose original is thinned), and the list keeps every other point.
    QelTrackPoints published, thinned;
    std::vector<QelWaypoint> expected, thinnedExpected;
    std::vector<QelTrackPoints> copies;
    std::vector<std::pair<QelTrackPoints, std::vector<QelWaypoint>>> thinnedCopies;
    for (int round = 0; round < 4; ++round)
      for (size_t i = 0; i < reports.size(); ++i) {
        // Taken before the report is added, so copies[k] holds exactly the first k reports. The 32
        // rounds of adding thus leave 32 copies of lengths 0 to 31.
        copies.push_back(published);
        published.pushStored(reports[i]);
        expected.push_back(reports[i].storedCopy());
        thinnedCopies.emplace_back(thinned, thinnedExpected);
        // Even reports are added and odd ones replace the point just added, so `thinned` ends with
        // 16 points, those of steps 1, 3, 5 and 7 in each round. Step 0 comes first, so there is
        // always a last point to replace.
        if (i % 2 == 1) {
          thinned.replaceBackStored(reports[i]);
          thinnedExpected.back() = reports[i].storedCopy();
        } else {
          thinned.pushStored(reports[i]);
          thinnedExpected.push_back(reports[i].storedCopy());
        }
      }
    const auto prefix = [](const std::vector<QelWaypoint>& all, size_t count) {
      return std::vector<QelWaypoint>(all.begin(), all.begin() + std::ptrdiff_t(count));
    };
    for (size_t k = 0; k < copies.size(); k += 3) {
      // Copy k adds at index k, where `published` has already written its own report. The +3 picks
      // another step than k % 8, so a point that ended up in the wrong list is noticed: copy 3
      // adds step 6 where the list has step 3.
      copies[k].pushStored(reports[(k + 3) % reports.size()]);
      std::vector<QelWaypoint> own = prefix(expected, k);
      own.push_back(reports[(k + 3) % reports.size()].storedCopy());
      EXPECT_EQ(copies[k].plainForm(), own) << k;
    }
    // Run only after every third copy has added its own report, so it also shows that those writes
    // did not reach the copies left alone.
    for (size_t k = 0; k < copies.size(); ++k) {
      if (k % 3 != 0) {
        EXPECT_EQ(copies[k].plainForm(), prefix(expected, k)) << k;
      }
    }
    EXPECT_EQ(published.plainForm(), expected);
    EXPECT_EQ(thinned.plainForm(), thinnedExpected);
    for (const auto& [copy, had] : thinnedCopies) EXPECT_EQ(copy.plainForm(), had);
    std::vector<bool> keep;
    std::vector<QelWaypoint> chosen;
    for (size_t i = 0; i < expected.size(); ++i) {
      // Keeps indices 0, 2, 4 and so on, 16 of the 32 points. retain() takes one flag per point,
      // in list order.
      keep.push_back(i % 2 == 0);
      if (keep.back()) chosen.push_back(expected[i]);
    }
    published.retain(keep);
    // The copies that shared the old blocks go away before the result is read, so the kept points
    // must hold all they need themselves, the base of their record differences included.
    copies.clear();
    EXPECT_EQ(published.plainForm(), chosen);
    EXPECT_EQ(QelTrackPoints(published.plainForm()), published);
  }
}

TEST(TrackPoints, NumbersAtTheEdgesOfTheirInlineWidthsReadBack) {
  // Altitude is held in 32 bits, speed and heading in 16; wider values live beside the point.
  const int64_t values[] = {0, -1, 32767, 32768, -32768, -32769, 65535, 2147483647, -2147483648,
                            2147483648, -2147483649};
  QelTrackPoints points;
  std::vector<QelWaypoint> waypoints;
  for (size_t i = 0; i < std::size(values); ++i) {
    QelWaypoint w = point("E" + std::to_string(i), kT0 + int64_t(i));
    w.location = QelLocation{50.0, 8.0};
    w.altitude = values[i];
    // The same value goes into fields of different width: for 32768 the altitude fits its 32 bits
    // while the speed is one past the end of its 16.
    w.speed = values[i];
    // Shifted by three entries so that one point can mix inline and wide values; E0 has speed 0
    // inline and heading 32768 beside the point.
    w.heading = values[(i + 3) % std::size(values)];
    points.push_back(w);
    waypoints.push_back(w);
  }
  ASSERT_EQ(points.size(), waypoints.size());
  for (size_t i = 0; i < waypoints.size(); ++i) {
    EXPECT_EQ(points[i].altitude(), waypoints[i].altitude) << i;
    EXPECT_EQ(points[i].speed(), waypoints[i].speed) << i;
    EXPECT_EQ(points[i].heading(), waypoints[i].heading) << i;
    EXPECT_EQ(points[i].waypoint(), waypoints[i]) << i;
  }
  EXPECT_EQ(points.plainForm(), waypoints);
}

TEST(TrackPoints, StampsTellAnExtendedListFromAChangedOne) {
  QelTrackPoints points;
  for (int i = 0; i < 40; ++i) points.push_back(point("P" + std::to_string(i), kT0 + i));
  const QelTrackPoints copy = points;
  std::vector<uint64_t> stamps;
  for (const QelTrackPoint& p : points) stamps.push_back(p.stamp());
  // A set drops duplicates, so equal sizes mean that all 40 stamps differ.
  EXPECT_EQ(std::set<uint64_t>(stamps.begin(), stamps.end()).size(), stamps.size());
  EXPECT_EQ(copy[39].stamp(), stamps[39]);

  points.push_back(point("P40", kT0 + 40));
  // Adding a point leaves earlier stamps alone. Together with set() below this lets a reader
  // compare one stamp: if the one at index i is unchanged, so are the points up to i.
  EXPECT_EQ(points[39].stamp(), stamps[39]);
  points.replaceBack(point("Q40", kT0 + 40));
  points.replaceBack(point("Q40", kT0 + 40));  // even an equal point is a new write
  EXPECT_EQ(points[39].stamp(), stamps[39]);
  const uint64_t replaced = points[40].stamp();
  EXPECT_NE(replaced, 0u);

  // Points 0 to 19 keep their stamps and 20 to 40 all get new ones, though only one point was
  // written. Renewing just number 20 would leave the last stamp as it was and hide the change from
  // someone who looks only there.
  points.set(20, point("P20", kT0 + 20));  // the same value: still every later stamp is new
  EXPECT_EQ(points[19].stamp(), stamps[19]);
  for (size_t i = 20; i < 40; ++i) EXPECT_NE(points[i].stamp(), stamps[i]) << i;
  EXPECT_NE(points[40].stamp(), replaced);
  // The copy kept its points and stamps.
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(copy[i].stamp(), stamps[i]);
}

// Thinning keeps some points as new ones; a list that shared the chunks keeps its own, and the
// kept points keep their senders once that list is gone too.
TEST(TrackPoints, RetainKeepsTheChosenPointsAndACopyThatSharedThemAsItWas) {
  QelTrackPoints points;
  std::vector<QelWaypoint> all, chosen;
  std::vector<bool> keep;
  for (int i = 0; i < 40; ++i) {
    // Every third point has a sender of its own and the others share one, so kept points carry
    // both sorts, for example A0 and A12 next to 4CA7B5.
    QelWaypoint w = point("P" + std::to_string(i), kT0 + i, i % 3 ? "4CA7B5" : "A" + std::to_string(i));
    points.push_back(w);
    all.push_back(points.back().waypoint());
    // Keeps 0, 4, ... 36 and also the last point, 39, which makes 11 of 40.
    keep.push_back(i % 4 == 0 || i == 39);
    if (keep.back()) chosen.push_back(all.back());
  }
  // Optional so that the copy can be dropped later in the test, leaving the thinned list without
  // anyone to share with.
  std::optional<QelTrackPoints> copy = points;
  points.retain(keep);
  EXPECT_EQ(copy->plainForm(), all);
  // Even a kept point at an unchanged index gets a new stamp, so thinning cannot be mistaken for
  // plain extension of the list.
  EXPECT_NE(points[0].stamp(), (*copy)[0].stamp());
  copy.reset();
  EXPECT_EQ(points.plainForm(), chosen);
  // The thinned list must still take new points, here its twelfth.
  points.push_back(point("P40", kT0 + 40));
  EXPECT_EQ(points.size(), chosen.size() + 1);
}

}  // namespace track_points_test

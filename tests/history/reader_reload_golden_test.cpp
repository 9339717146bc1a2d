// The reload of the last hour on a recorded hour of mixed traffic, compared with what the reload
// gave when it still built every point as a whole waypoint first: every track, every point and the
// forgotten senders, with and without thinning. The file tests/data/history/reload-golden.jsonl
// holds that result, one track's JSON a line (sorted by sender), each pass after a "#" line.
// QEL_WRITE_RELOAD_GOLDEN=1 writes the file anew from the current reload; do so only when a
// change of the stored forms or of this fixture is meant to change it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/history_reading_fixtures.h"

namespace reader_reload_golden_test {

using history_fixtures::kNoon;
using namespace history_reading_fixtures;

constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kNow = kNoon + 2 * kHour;

const std::filesystem::path kGolden =
    std::filesystem::path(QEL_TEST_VECTORS_DIR) / "history" / "reload-golden.jsonl";

// Records with fixed ids, so that the golden does not change from run to run.
QelTrack fixedTrack(const std::string& source, const std::string& sender, int64_t t, int serial) {
  QelTrack track = history_fixtures::track(source, sender, t);
  char id[40];
  std::snprintf(id, sizeof id, "AAAAAAAA-0000-4000-8000-%012d", serial);
  track.id = id;
  track.callsign = "FIX" + std::to_string(serial);
  return track;
}

QelHistoryReport withPartial(QelHistoryReport report, QelHistoryExtra extra) {
  report.partial = std::make_shared<const QelHistoryPartial>(QelHistoryPartial{std::move(extra)});
  return report;
}

QelHistoryReport positioned(QelTrackKind kind, const std::string& feed, const std::string& sender,
                            int64_t t, double lat, double lon, int i) {
  QelHistoryReport report =
      history_fixtures::report(kind, feed, sender, t, lat, lon, 1000 + 37 * i);
  QelHistoryPosition& p = *report.position;
  if (i % 5 == 3) p.altitude.reset();
  p.speed = i % 6 == 4 ? std::optional<int64_t>() : std::optional<int64_t>(120 + i);
  p.heading = i % 6 == 4 ? std::optional<int64_t>() : std::optional<int64_t>((i * 23) % 360);
  p.relayed = i % 7 == 2;
  p.adsc = i % 11 == 5;
  return report;
}

// An hour and a half of traffic of every kind that keeps points, up to kNow.
std::vector<QelHistoryReport> traffic() {
  std::vector<QelHistoryReport> reports;
  const int64_t start = kNow - 90 * kMinute;
  // An aircraft with its record, zigzagging so that thinning keeps some corners.
  for (int i = 0; i < 60; ++i) {
    auto r = positioned(QelTrackKind::aircraft, "adsb", "3C6DD1", start + i * 90000,
                        50.0 + 0.01 * i, 8.0 + (i % 4 == 1 ? 0.2 : 0.0) + 0.001 * i, i);
    if (i == 0) r = withRecord(r, fixedTrack("adsb", "3C6DD1", r.time.unixMillis(), 1));
    reports.push_back(r);
  }
  // Two sightings of one sender: the newer one, with its own record, is the one reloaded.
  for (int i = 0; i < 8; ++i)
    reports.push_back(positioned(QelTrackKind::aircraft, "adsb", "4CA001", kNow - 50 * kMinute + i * kMinute,
                                 -33.9 + 0.003 * i, -18.4 - 0.004 * i, i));
  for (int i = 0; i < 12; ++i) {
    auto r = positioned(QelTrackKind::aircraft, "adsb", "4CA001", kNow - 25 * kMinute + i * kMinute,
                        -33.8 - 0.002 * i, -18.3 + 0.001 * i * i, i);
    if (i == 0) r = withRecord(r, fixedTrack("adsb", "4CA001", r.time.unixMillis(), 2));
    reports.push_back(r);
  }
  // An internet aircraft without a record: a fresh track.
  for (int i = 0; i < 10; ++i)
    reports.push_back(positioned(QelTrackKind::aircraft, "adsbJson", "4CA003@net",
                                 kNow - 40 * kMinute + i * 2 * kMinute, 47.1, 11.0 + 0.01 * i, i));
  // A vessel whose record changes every fourth point.
  for (int i = 0; i < 30; ++i) {
    QelHistoryExtra extra;
    extra.vessel.emplace();
    extra.vessel->name = "NORDLYS";
    extra.vessel->shipType = 60 + i / 4;
    reports.push_back(withPartial(
        positioned(QelTrackKind::vessel, "ais", "211000001", start + i * 3 * kMinute, 54.3 + 0.001 * i,
                   10.1 + 0.002 * i, i),
        extra));
  }
  // An APRS station, a transit vehicle and a drone, each with its position part per point.
  for (int i = 0; i < 20; ++i) {
    QelHistoryExtra station;
    station.station.emplace();
    station.station->comment = i % 3 == 0 ? "mobile" : "mobile k";
    station.station->altitude = 300 + i;
    reports.push_back(withPartial(positioned(QelTrackKind::station, "aprs", "N0CALL-9",
                                             start + i * 4 * kMinute, 48.1 + 0.004 * i, 11.5, i),
                                  station));
    QelHistoryExtra transit;
    transit.transit.emplace();
    transit.transit->routeId = "12";
    transit.transit->bearing = 45.5 + i;
    transit.transit->speed = i % 2 ? std::optional<double>(8.25) : std::nullopt;
    reports.push_back(withPartial(positioned(QelTrackKind::transit, "gtfsRealtime", "V12",
                                             start + 30 * kMinute + i * 2 * kMinute, 59.91 + 0.0005 * i,
                                             10.75 - 0.0007 * i, i),
                                  transit));
    QelHistoryExtra drone;
    drone.drone.emplace();
    drone.drone->uasId = "DRONE-1";
    drone.drone->direction = double(i * 17 % 360);
    reports.push_back(withPartial(positioned(QelTrackKind::drone, "remoteId", "DRONE1",
                                             kNow - 30 * kMinute + i * kMinute, 52.52 + 0.0001 * i,
                                             13.40 + 0.0001 * i, i),
                                  drone));
  }
  // A balloon launched twenty hours ago and still heard four hours ago: its whole flight.
  for (int i = 0; i < 20; ++i) {
    QelHistoryExtra sonde;
    sonde.sonde.emplace();
    sonde.sonde->frame = 1000 + i * 300;
    sonde.sonde->altitude = 500.0 + 1200.0 * i;
    reports.push_back(withPartial(positioned(QelTrackKind::balloon, "sonde", "T1234567",
                                             kNow - 20 * kHour + i * 50 * kMinute, 48.0 + 0.02 * i,
                                             9.0 + 0.03 * i, i),
                                  sonde));
  }
  // Gliders: one the device database hides, one it strips, one shown as recorded.
  const char* gliders[] = {"FLRDD1111", "FLRDD2222", "FLRDD3333"};
  for (int g = 0; g < 3; ++g) {
    for (int i = 0; i < 6; ++i) {
      auto r = positioned(QelTrackKind::glider, "ogn", gliders[g], kNow - 20 * kMinute + i * kMinute + g * 1000,
                          46.0 + 0.01 * g, 7.0 + 0.005 * i, i);
      if (i == 0) {
        QelTrack track = fixedTrack("ogn", gliders[g], r.time.unixMillis(), 10 + g);
        track.glider.emplace();
        track.glider.mutate().registration = std::string("D-") + (gliders[g] + 3);
        track.glider.mutate().competitionNumber = "X" + std::to_string(g);
        r = withRecord(r, track);
      }
      reports.push_back(r);
    }
  }
  std::stable_sort(reports.begin(), reports.end(),
                   [](const QelHistoryReport& a, const QelHistoryReport& b) { return a.time < b.time; });
  return reports;
}

// Thinning compares spans of map points: a window at 250 m a map unit is all it needs.
QelMercatorProjection thinningMap() {
  QelMercatorProjection map;
  map.isInitialized = true;
  map.zoom = 250;
  return map;
}

// One pass's lines: each track's JSON (the fresh tracks' random ids blanked), then the forgotten.
std::vector<std::string> lines(QelHistoryReader::Reload reload, const std::string& title) {
  std::vector<std::string> out{"# " + title};
  std::sort(reload.tracks.begin(), reload.tracks.end(),
            [](const QelTrack& a, const QelTrack& b) { return a.sender < b.sender; });
  for (QelTrack& track : reload.tracks) {
    if (!track.id.starts_with("AAAAAAAA-")) track.id.clear();
    out.push_back(track.toJson().jsonText());
  }
  for (const std::string& sender : reload.forgotten) out.push_back("forgotten " + sender);
  return out;
}

TEST(ReaderReloadGolden, RebuildsEveryTrackAndPointOfAnHourOfMixedTrafficAsBefore) {
  ReadingRig rig;
  rig.devices->table["DD1111"] = {{false, true}};
  rig.devices->table["DD2222"] = {{true, false}};
  rig.clockNow = kNow + 5000;
  rig.recordEach(traffic());

  const auto map = thinningMap();
  std::vector<std::string> got = lines(rig.reader.recentTracks(kNow, nullptr), "whole");
  for (std::string& line : lines(rig.reader.recentTracks(kNow, &map), "thinned"))
    got.push_back(std::move(line));
  // Points with a record beside them, thinned points and both sightings' edges are in the golden:
  // a fixture that lost them would compare nothing worth comparing.
  ASSERT_GE(got.size(), 20u);

  if (std::getenv("QEL_WRITE_RELOAD_GOLDEN")) {
    std::filesystem::create_directories(kGolden.parent_path());
    std::ofstream out(kGolden);
    for (const std::string& line : got) out << line << '\n';
  }
  std::ifstream in(kGolden);
  ASSERT_TRUE(in) << kGolden;
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
}

}  // namespace reader_reload_golden_test

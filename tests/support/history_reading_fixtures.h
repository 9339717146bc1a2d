#pragma once
// Shared pieces of the history reading tests: a History folder written by the real recorder, a
// reader on its file with a fixed clock, a glider device table and a captured debug log, and
// builders of recorded traffic.

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "history/history_reader.h"
#include "history/history_recorder_privacy.h"
#include "history/history_statement.h"
#include "tests/support/history_fixtures.h"

namespace history_reading_fixtures {

// The OGN device database as a table: keys are the six address digits of an OGN sender
// ("FLR" / "ICA" + six hex digits) or the glider record's address.
class FakeGliderDevices : public QelHistoryGliderDevices {
 public:
  void loadCached() override {
    ++loadCalls;
    if (hasFile) loaded = true;
  }
  bool isLoaded() const override { return loaded; }
  std::vector<Entry> entries(const std::string& key) const override {
    const auto found = table.find(key);
    return found == table.end() ? std::vector<Entry>{} : found->second;
  }
  std::optional<std::string> deviceKey(std::string_view sender,
                                       const std::optional<std::string>& address,
                                       std::optional<int64_t>) const override {
    if (sender.size() == 9) return qelAsciiUpper(sender.substr(3));
    if (address) return qelAsciiUpper(*address);
    return std::nullopt;
  }

  std::map<std::string, std::vector<Entry>> table;
  bool hasFile = true;
  bool loaded = false;
  int loadCalls = 0;
};

inline const QelUuid& internetConfig() {
  static const QelUuid id = *QelUuid::parse("CCCCCCCC-DDDD-EEEE-FFFF-000000000000");
  return id;
}

// The recorder tests' sources and an internet source (APRS-IS).
inline std::vector<QelHistorySource> readingSources() {
  auto sources = history_fixtures::defaultSources();
  QelHistorySource internet;
  internet.configId = internetConfig().text();
  internet.type = "aprsIs";
  internet.feed = "aprsIs";
  internet.name = "APRS-IS";
  internet.isInternet = true;
  sources.push_back(internet);
  return sources;
}

// A recorder and a reader on one History folder. The reader's clock is `clockNow`.
struct ReadingRig {
  ReadingRig() {
    rig.recorder.open(readingSources(), history_fixtures::kNoon - 86400000 * int64_t{3});
    reader.debugLog = [this](int64_t, const std::string& line) { notes.push_back(line); };
  }

  QelHistoryRecorder& recorder() { return rig.recorder; }
  // One regular batch at `now`.
  void record(std::vector<QelHistoryItem> items, int64_t now) {
    recorder().record(items, now, false);
  }
  // Each item in its own batch, one second after the item's time.
  void recordEach(const std::vector<QelHistoryReport>& reports) {
    for (const QelHistoryReport& report : reports)
      record({report}, report.time.unixMillis() + 1000);
  }
  std::filesystem::path file() const { return folder.history() / "History.sqlite"; }
  // A writer connection beside the recorder's, for damaging a row the recorder wrote.
  std::unique_ptr<QelHistoryDatabase> writer() { return history_fixtures::openCheck(folder.history()); }

  // The ids of `sender`'s sightings, oldest first.
  std::vector<int64_t> sightingIds(const std::string& sender) {
    auto db = writer();
    auto statement = db->prepareUncached(
        "SELECT s.id FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id WHERE v.sender = ?1 "
        "ORDER BY s.id");
    statement->bind(sender);
    std::vector<int64_t> ids;
    while (statement->step()) ids.push_back(statement->int64(0));
    return ids;
  }
  int64_t sightingId(const std::string& sender) {
    const auto ids = sightingIds(sender);
    return ids.empty() ? -1 : ids.back();
  }

  history_fixtures::TempFolder folder;
  history_fixtures::RecorderRig rig{folder.history()};
  std::shared_ptr<FakeGliderDevices> devices = std::make_shared<FakeGliderDevices>();
  int64_t clockNow = history_fixtures::kNoon;
  std::vector<std::string> notes;
  QelHistoryReader reader{folder.history() / "History.sqlite", devices, [this] { return clockNow; }};
};

// Positioned reports of one sender: `count` points from `t0`, `step` ms apart, moving north by
// `dlat` degrees each.
inline std::vector<QelHistoryReport> flight(QelTrackKind kind, const std::string& feed,
                                            const std::string& sender, int64_t t0, int count,
                                            int64_t step, double lat0 = 50.0, double dlat = 0.01,
                                            double lon = 8.0) {
  std::vector<QelHistoryReport> reports;
  for (int i = 0; i < count; ++i)
    reports.push_back(history_fixtures::report(kind, feed, sender, t0 + i * step, lat0 + i * dlat,
                                               lon, 1000 + 100 * i));
  return reports;
}

inline std::vector<QelHistoryReport> aircraftFlight(const std::string& sender, int64_t t0, int count,
                                                    int64_t step, double lat0 = 50.0,
                                                    double dlat = 0.01, double lon = 8.0) {
  return flight(QelTrackKind::aircraft, "adsb", sender, t0, count, step, lat0, dlat, lon);
}

// A batch of items of mixed kinds (reports, events ...), in order.
template <class... Items>
std::vector<QelHistoryItem> items(Items&&... values) {
  std::vector<QelHistoryItem> out;
  out.reserve(sizeof...(Items));
  (out.emplace_back(std::forward<Items>(values)), ...);
  return out;
}

// A report that also carries the track's whole record.
inline QelHistoryReport withRecord(QelHistoryReport report, QelTrack track) {
  report.record = history_fixtures::record(std::move(track));
  return report;
}

// A glider of the OGN feed with a registration, at `t`.
inline QelHistoryReport glider(const std::string& sender, int64_t t, double lat, double lon = 8.0) {
  QelTrack track = history_fixtures::track("ogn", sender, t);
  QelGlider record;
  record.registration = "D-" + sender.substr(3, 4);
  record.competitionNumber = "X1";
  track.glider = record;
  return withRecord(history_fixtures::report(QelTrackKind::glider, "ogn", sender, t, lat, lon),
                    std::move(track));
}

// The times of a track's waypoints, in ms.
inline std::vector<int64_t> waypointTimes(const QelTrack& track) {
  std::vector<int64_t> times;
  for (const QelTrackPoint& point : track.waypoints) times.push_back(point.created().unixMillis());
  return times;
}

// Sets the process's time zone (TZ) for a test and puts the previous one back afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous_)
      setenv("TZ", previous_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace history_reading_fixtures

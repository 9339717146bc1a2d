#pragma once
// Shared pieces of the history recorder tests: a private temporary History folder, a recorder
// on it with a fixed time zone and a controllable free-space answer, the recorder's parts alone
// without a file, the integrity check, and small builders of tracks, reports and items.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/uuid.h"
#include "history/history_database.h"
#include "history/history_item.h"
#include "history/history_recorder.h"
#include "history/history_statement.h"
#include "model/track.h"

namespace history_fixtures {

// A fresh folder under the temporary directory, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qel-history-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path history() const { return path_ / "History"; }

 private:
  std::filesystem::path path_;
};

// 2024-03-10 12:00:00 UTC, a Sunday; the recorder tests run in UTC+1 without summer time.
inline constexpr int64_t kNoon = 1710072000000;
inline constexpr int64_t kZoneOffsetSeconds = 3600;

inline const QelUuid& radioConfig() {
  static const QelUuid id = *QelUuid::parse("11111111-2222-3333-4444-555555555555");
  return id;
}
inline const QelUuid& quietConfig() {
  static const QelUuid id = *QelUuid::parse("66666666-7777-8888-9999-AAAAAAAAAAAA");
  return id;
}

inline std::vector<QelHistorySource> defaultSources() {
  QelHistorySource radio;
  radio.configId = radioConfig().text();
  radio.type = "adsbTcp";
  radio.feed = "adsb";
  radio.name = "Roof";
  radio.host = "192.0.2.1";
  QelHistorySource quiet = radio;
  quiet.configId = quietConfig().text();
  quiet.name = "Not recorded";
  quiet.records = false;
  return {radio, quiet};
}

// A recorder on its own folder; free space is whatever `freeBytes` says.
struct RecorderRig {
  explicit RecorderRig(const std::filesystem::path& folder)
      : recorder(folder, "1.0",
                 [this](const std::filesystem::path&) { return freeBytes; },
                 QelHistoryCalendar::fixedOffset(kZoneOffsetSeconds)) {
    recorder.diagnosticNote = [this](const std::string& line) { notes.push_back(line); };
  }
  QelHistoryStatus open(int64_t now = kNoon) { return recorder.open(defaultSources(), now); }

  std::optional<int64_t> freeBytes = int64_t{50} * 1000 * 1000 * 1000;
  std::vector<std::string> notes;
  QelHistoryRecorder recorder;
};

// The recorder's parts that decide in memory, alone and without a file, in the rig's time zone.
struct PartsRig {
  QelHistorySightingBook sightings{QelHistoryCalendar::fixedOffset(kZoneOffsetSeconds)};
  QelHistorySourceBook sources;
  QelHistoryActivityCounts activity;
  QelHistoryEventQueue events{sightings, sources, activity};

  // A report heard as the recorder hears one of a recorded source (its activity is not counted).
  QelHistorySightingBook::Heard hear(const QelHistoryReport& report) {
    return sightings.hear(report, sources.sourceIdFor(report.configId.text()), false, nullptr);
  }
  // The one live sighting.
  QelHistorySightingBook::SightingRef live() const { return sightings.live().begin()->second; }
};

// A second, independent connection on the recorder's file, for checking what was committed.
inline std::unique_ptr<QelHistoryDatabase> openCheck(const std::filesystem::path& folder) {
  auto db = std::make_unique<QelHistoryDatabase>((folder / "History.sqlite").string(), false, false);
  db->exec("PRAGMA busy_timeout = 5000");
  return db;
}

inline int64_t count(QelHistoryDatabase& db, const char* sql) { return db.scalarInt64(sql).value_or(-1); }

// What PRAGMA integrity_check finds: "ok" for a sound file, else its findings, one a line.
inline std::string integrity(QelHistoryDatabase& db) {
  auto check = db.prepareUncached("PRAGMA integrity_check");
  check->bind();
  std::string found;
  while (check->step()) found += (found.empty() ? "" : "\n") + check->text(0);
  return found;
}
inline std::string integrity(const std::filesystem::path& folder) { return integrity(*openCheck(folder)); }

// A report of `sender` heard at `t` (ms), with a position unless `lat` is absent.
inline QelHistoryReport report(QelTrackKind kind, std::string feed, std::string sender, int64_t t,
                               std::optional<double> lat = std::nullopt, double lon = 0,
                               std::optional<int64_t> altitude = std::nullopt,
                               const QelUuid& config = radioConfig()) {
  QelHistoryReport r;
  r.configId = config;
  r.kind = kind;
  r.feed = std::move(feed);
  r.sender = std::move(sender);
  r.time = QelDate::fromUnixMillis(t);
  if (lat) {
    QelHistoryPosition position;
    position.latitude = *lat;
    position.longitude = lon;
    position.altitude = altitude;
    // Standing still unless the test says otherwise: thinning then compares with the last point.
    position.speed = 0;
    position.heading = 0;
    r.position = position;
  }
  return r;
}

inline QelHistoryReport aircraft(std::string sender, int64_t t, std::optional<double> lat = std::nullopt,
                                 double lon = 0, std::optional<int64_t> altitude = std::nullopt) {
  return report(QelTrackKind::aircraft, "adsb", std::move(sender), t, lat, lon, altitude);
}

// A blank track of `source` and `sender`, updated at `t`.
inline QelTrack track(std::string source, std::string sender, int64_t t = kNoon) {
  QelTrack result;
  result.id = qelNewUuidText();
  result.source = std::move(source);
  result.sender = std::move(sender);
  result.created = QelDate::fromUnixMillis(t);
  result.updated = QelDate::fromUnixMillis(t).sinceReference;
  return result;
}

inline std::shared_ptr<const QelHistoryRecord> record(QelTrack value) {
  auto box = std::make_shared<QelHistoryRecord>();
  box->track = std::move(value);
  return box;
}

}  // namespace history_fixtures

// The recorder's construction, its two batch entry points and the reset of its pending state.

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <ctime>
#include <limits>
#include <utility>

#include "history/history_recorder.h"

namespace history_recorder_state_detail {

// The current UTC time as "yyyy-MM-ddTHH:mm:ss.SSSZ", the stamp of a diagnostic line.
std::string nowStamp() {
  const auto now = std::chrono::system_clock::now();
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(qelFloorDivide(ms, 1000));
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms - qelFloorDivide(ms, 1000) * 1000));
  return buffer;
}

}  // namespace history_recorder_state_detail

int64_t qelHistoryMillis(const QelDate& date) {
  const double millis = std::round(date.unixSeconds() * 1000.0);
  if (!std::isfinite(millis)) return 0;
  if (millis >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (millis <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(millis);
}

QelHistoryRecorder::QelHistoryRecorder(std::filesystem::path directoryPath, std::string version,
                                       FreeSpaceProbe probe,
                                       std::optional<QelHistoryCalendar> localCalendar)
    : directory(std::move(directoryPath)),
      fileURL(directory / "History.sqlite"),
      appVersion(std::move(version)),
      calendar(localCalendar ? std::move(*localCalendar) : QelHistoryCalendar::system()),
      freeSpace(probe ? std::move(probe) : FreeSpaceProbe(&QelHistoryRecorder::defaultFreeSpace)) {}

QelHistoryRecorder::~QelHistoryRecorder() {
  if (db) db->close();
}

std::optional<int64_t> QelHistoryRecorder::defaultFreeSpace(const std::filesystem::path& path) {
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) return std::nullopt;
  const unsigned long long bytes =
      static_cast<unsigned long long>(info.f_bavail) * static_cast<unsigned long long>(info.f_frsize);
  if (bytes > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max()))
    return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(bytes);
}

void QelHistoryRecorder::note(const std::string& text) const {
  if (diagnosticNote) diagnosticNote(history_recorder_state_detail::nowStamp() + " " + text);
}

void QelHistoryRecorder::record(const std::vector<QelHistoryItem>& items, int64_t now, bool force) {
  if (!db) return;
  checkFreeSpace(now);
  if (!status.isRecording() && !retryAt) return;
  ingestItems(items, now);

  std::vector<SightingRef> expired;
  for (const auto& [key, sighting] : live)
    if (!continues(*sighting, now)) expired.push_back(sighting);
  // Closed in id order, so that `closed` does not depend on the hash map's order.
  std::sort(expired.begin(), expired.end(),
            [](const SightingRef& a, const SightingRef& b) { return a->id < b->id; });
  for (const auto& sighting : expired) closeSighting(sighting);

  if (!retryAt || now >= *retryAt || force) writeBatch(now, force);
}

void QelHistoryRecorder::finish(const std::vector<QelHistoryItem>& items, int64_t now) {
  if (!db || (!status.isRecording() && !retryAt)) {
    closeDatabase();
    return;
  }
  ingestItems(items, now);
  closeAllSightings(now);
  if (db) {
    int logFrames = 0, checkpointed = 0;
    sqlite3_wal_checkpoint_v2(db->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames,
                              &checkpointed);
    db->walCounter().frames = 0;
  }
  closeDatabase();
  // Nothing more is written: another copy of the application may record here now.
  lock.reset();
}

void QelHistoryRecorder::resetPending() {
  live.clear();
  closed.clear();
  closedByKey.clear();
  newVehicles.clear();
  newSightings.clear();
  pendingEvents.clear();
  activity.clear();
  sourceWrites.clear();
  forgets.clear();
  unlinkedEvents.clear();
  pendingAttaches.clear();
  pendingRecordUpdates.clear();
  rawBlocks.clear();
  finishedRawBlocks.clear();
  purge = PurgeState{};
  privacy = PrivacyState{};
  unjournaledCount = 0;
  retryAt.reset();
}

void QelHistoryRecorder::closeDatabase() {
  if (db) {
    db->close();
    db.reset();
  }
  if (status.isRecording()) status = QelHistoryStatus::closed();
}

std::vector<QelHistoryRecorder::SightingRef> QelHistoryRecorder::sightingsInWriteOrder() const {
  std::vector<SightingRef> out;
  out.reserve(live.size() + closed.size());
  for (const auto& [key, sighting] : live) out.push_back(sighting);
  std::sort(out.begin(), out.end(),
            [](const SightingRef& a, const SightingRef& b) { return a->id < b->id; });
  out.insert(out.end(), closed.begin(), closed.end());
  return out;
}

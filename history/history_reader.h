#pragma once
// The read side of the history file: one query-only connection, opened on first use, on which
// every history read runs (reload of the last hour, size, events, replay windows, sighting paths
// and cards, activity, days). The recorder writes the same file through its own connection; the
// file is in WAL mode, so a read sees every committed batch whole and never holds up recording.
//
// The reader has no lock: the facade calls it only on its serial read queue "QelHistory.reader"
// (or a test from one thread). Operations the facade calls never throw: a failure goes to the
// debug log as one line ("History couldn't ...: " + the error) and the operation returns its
// empty or partial result. The inner operations that other reads build on (a sighting's points,
// its stored track, its counterparts, the replay sighting) throw QelHistoryError.
//
// Glider privacy applies on every path that rebuilds a track: a glider whose owner asked not to be
// tracked is left out, one not to be identified loses its identifying fields.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/mercator_projection.h"
#include "history/history_activity.h"
#include "history/history_card_data.h"
#include "history/history_counterpart.h"
#include "history/history_database.h"
#include "history/history_days.h"
#include "history/history_point.h"
#include "history/history_record_cache.h"
#include "history/history_recorder_privacy.h"
#include "history/history_replay.h"
#include "history/history_search.h"
#include "history/history_sighting.h"
#include "history/history_size.h"
#include "history/history_source_row.h"
#include "history/history_stored_event.h"
#include "model/track.h"
#include "model/waypoint.h"

// The columns of every position-tail query, in the order qelHistoryTailPoint reads them.
inline constexpr const char* kQelHistoryTailColumns =
    "sighting_id, t, lat, lon, alt, speed, heading, flags, extra";

// The waypoint of a stored point: `id` and `sender` as given, created at t, the point's values,
// the per-kind records of its extra (none when the extra does not decode), relayed and adsc true
// or absent. Never fails.
QelWaypoint qelHistoryPointWaypoint(const QelHistoryPoint& point, std::string id,
                                    std::string sender);

// The point of the current row of a statement selecting kQelHistoryTailColumns (column 0, the
// sighting id, is the caller's).
QelHistoryPoint qelHistoryTailPoint(const QelHistoryStatement& row);

// The points of a chunk row: `points` NULL counts as empty, `extras` NULL as absent.
std::vector<QelHistoryPoint> qelHistoryChunkPoints(const QelHistoryStatement& row, int pointsColumn,
                                                   int extrasColumn, int tStartColumn,
                                                   int latMinColumn, int lonMinColumn);

// Thins points in map coordinates like a live track: the middle one of three goes when half the
// area of their bounding box is below 50. Nothing is thinned with an uninitialised projection or
// fewer than three points. The second form thins in place.
std::vector<QelHistoryPoint> thinHistoryPoints(const std::vector<QelHistoryPoint>& points,
                                               const QelMercatorProjection& map);
void thinHistoryPointsInPlace(std::vector<QelHistoryPoint>& points, const QelMercatorProjection& map);

// The track points of a sighting's points, in the given order: the waypoint of each point as
// qelHistoryPointWaypoint makes it, with the id "<sighting id>-<index>", made without the waypoint.
QelTrackPoints qelHistoryTrackPoints(int64_t sightingId, std::span<const QelHistoryPoint> points,
                                     const std::string& sender);

class QelHistoryGeneration;
struct QelHistorySearchTerms;

class QelHistoryReader {
 public:
  struct Reload {
    std::vector<QelTrack> tracks;
    // Senders of glider sightings that privacy now hides, in the order met.
    std::vector<std::string> forgotten;
  };

  // The current time in ms since 1970.
  using Clock = std::function<int64_t()>;
  // One line of the debug log with the time it was written.
  using DebugLog = std::function<void(int64_t time, const std::string& line)>;

  // Opens nothing. `devices` may be null: then no glider database is loaded and gliders are shown
  // as recorded. `clock` defaults to the system clock.
  QelHistoryReader(std::filesystem::path fileURL, std::shared_ptr<QelHistoryGliderDevices> devices,
                   Clock clock = {});
  QelHistoryReader(const QelHistoryReader&) = delete;
  QelHistoryReader& operator=(const QelHistoryReader&) = delete;

  // Connection (history_reader.cpp) --------------------------------------------------------------

  // The open connection, opened first when there is none: read-write without create (a missing
  // file is an error, never a new file), query-only, reader settings. Throws QelHistoryError; a
  // failed open leaves no connection and the next call tries again.
  QelHistoryDatabase& database();
  // Closes and drops the connection and empties the record cache (its window counter stays).
  void close();
  // Gives up the read under way and refuses every read after it (the quit: a reload of the last
  // hour would hold it for seconds): their statements fail as interrupted and no connection opens
  // again. Any thread may call it.
  void stop() { stopped_ = true; }

  // A stored record (a QelTrack's JSON) read back; nothing when it does not decode.
  std::optional<QelTrack> decodeTrack(std::span<const uint8_t> bytes) const;
  // The track of a sighting without a usable record: a new id, `sender`, `feed` as its source, the
  // configured source's id (a new one when `configId` is absent or no UUID), internet origin for
  // the internet flag or an "@net" sender, created and updated now.
  QelTrack freshTrack(const std::string& sender, const std::string& feed, int64_t flags,
                      const std::optional<std::string>& configId) const;

  // Reload of the last hour (history_reader_reload.cpp) -----------------------------------------

  // A track keeps the points a live track keeps of the same reports (QelScheduledPoints): with a
  // `pointInterval` (ms), at most one point per interval on the live schedule, and at a `map`,
  // none that adds nothing there. So a busy feed's hour reloads with what its trails held, not
  // with every recorded position.
  //
  // With a `keeping`, the caller keeps of each track what it keeps of a live one as the track is
  // built, before the next is: a busy sky's hour, built whole first, would hold every point of it
  // at once, and thinned only then it would leave its kept points spread over all the memory the
  // whole took. On the reader's thread.
  struct ReloadKeeping {
    // The points each sighting read keeps by the live rule, before any track is built.
    std::function<void(std::vector<uint32_t> counts)> counted;
    // Each track as it is built.
    std::function<void(QelTrack& track)> keep;
  };
  Reload recentTracks(int64_t now, const QelMercatorProjection* map, int64_t pointInterval = 0,
                      const ReloadKeeping* keeping = nullptr);
  // Reads inside one read transaction.
  Reload loadRecentTracks(int64_t now, const QelMercatorProjection* map, int64_t pointInterval = 0,
                          const ReloadKeeping* keeping = nullptr);

  // Size (history_reader_size.cpp) ---------------------------------------------------------------

  std::optional<QelHistorySize> size();

  // Sightings, sources, seen counts (history_reader_sightings.cpp) --------------------------------

  std::optional<QelHistorySighting> sighting(int64_t id);
  std::vector<QelHistorySourceRow> sources();
  std::optional<QelHistorySeen> seenCount(const std::string& sender, QelTrackKind kind);

  // Search (history_reader_search.cpp) -----------------------------------------------------------

  // Sightings, then messages, matching the request. Nothing once a newer search than `number` has
  // started (looked at before and between its queries); an empty result when a query fails.
  std::optional<QelHistorySearchResult> search(const QelHistorySearchRequest& request,
                                               const QelHistoryGeneration& generation,
                                               int64_t number);

  // Events of a sighting (history_reader_events.cpp) ----------------------------------------------

  std::vector<QelHistoryStoredEvent> events(int64_t sightingId);

  // Replay windows (history_reader_replay.cpp) ----------------------------------------------------

  std::optional<QelHistoryReplayWindow> replayWindow(const QelHistoryReplayRequest& request,
                                                     int64_t now);
  std::optional<QelHistoryReplaySighting> replaySighting(QelHistoryDatabase& database, int64_t id,
                                                         int64_t now);
  // The end of recorded time, never later than `now`. Never throws.
  static int64_t latestRecordedTime(QelHistoryDatabase& database, int64_t now);
  // The same over this reader's connection: `now` while there is no file yet, and also when the
  // file cannot be opened (damaged, busy), then with a note in the debug log.
  int64_t newest(int64_t now);

  // Path and time in view (history_reader_path.cpp) -----------------------------------------------

  // Every chunk and tail point of a sighting, in time order (stable: chunks before tails). The
  // caller reads it inside a read transaction, so that a seal between the chunks and the journal
  // cannot hide positions.
  static std::vector<QelHistoryPoint> sightingPoints(QelHistoryDatabase& database,
                                                     int64_t sightingId);
  std::vector<QelHistoryPoint> path(int64_t sightingId);
  std::optional<int64_t> whenInView(int64_t sightingId, const QelHistoryArea& area);

  // Sighting card, stored track, counterparts (history_reader_card.cpp, ..._stored_track.cpp,
  // ..._counterparts.cpp) ----------------------------------------------------------------------
  // The card is read inside one read transaction; storedTrack and counterparts read inside the
  // caller's.

  std::optional<QelHistoryCardData> card(int64_t sightingId);
  // Nothing when glider privacy hides the sighting.
  std::optional<QelTrack> storedTrack(QelHistoryDatabase& database,
                                      const QelHistorySighting& sighting,
                                      const std::optional<std::string>& configId);
  std::vector<QelWaypoint> lastWaypoint(const QelHistoryPoint& point,
                                        const QelHistorySighting& sighting) const;
  std::vector<QelHistoryCounterpart> counterparts(
      QelHistoryDatabase& database, const QelHistorySighting& sighting, const QelTrack& track,
      const std::unordered_map<int64_t, QelHistorySourceRow>& sources);

  // Activity (history_reader_activity.cpp) --------------------------------------------------------

  QelHistoryActivity activity(int64_t from, int64_t to, const std::set<QelTrackKind>& kinds,
                              std::optional<int64_t> source);

  // Days and day overview (history_reader_days.cpp) -----------------------------------------------

  std::vector<QelHistoryDay> days(int64_t from, int64_t to, const QelHistoryTimeZone& timeZone);
  static std::vector<std::pair<int64_t, int64_t>> startedByHour(QelHistoryDatabase& database,
                                                                int64_t fromHour, int64_t toHour);
  QelHistoryDayOverview dayOverview(const QelHistoryDay& day);

  // Fields ---------------------------------------------------------------------------------------

  std::filesystem::path fileURL;
  std::shared_ptr<QelHistoryGliderDevices> devices;
  std::unique_ptr<QelHistoryDatabase> db;
  QelHistoryRecordCache records;
  Clock clock;
  // Where the "History couldn't ..." lines go; unset, they are dropped.
  DebugLog debugLog;

 private:
  // Whether stop() was called; also the context of the connection's progress handler.
  std::atomic<bool> stopped_{false};
  // The reload's rows, read inside its transaction (history_reader_reload.cpp).
  struct RecentRows;
  // The reloaded tracks of the rows read, one per sender from its newest sighting, each with the
  // points the live rule keeps at the rows' map; the rows are used up.
  Reload buildRecentTracks(QelHistoryDatabase& database, RecentRows& rows,
                           const ReloadKeeping* keeping);
  // The replay window, read inside the caller's read transaction (history_reader_replay.cpp);
  // its `milliseconds` are the caller's.
  QelHistoryReplayWindow readReplayWindow(QelHistoryDatabase& database,
                                          const QelHistoryReplayRequest& request, int64_t now);
  // The card of a sighting, read inside the caller's read transaction
  // (history_reader_card.cpp).
  std::optional<QelHistoryCardData> readCard(QelHistoryDatabase& database,
                                             const QelHistorySighting& sighting);
  struct SightingHits {
    std::vector<QelHistorySighting> found;
    bool more = false;
    bool current = true;  // false: a newer search started
  };
  struct MessageHits {
    std::vector<QelHistoryMessage> found;
    bool more = false;
    bool scanLimited = false;
    bool current = true;
  };
  SightingHits searchSightings(QelHistoryDatabase& database, const QelHistorySearchTerms& terms,
                               const QelHistoryFilter& filter, int limit,
                               const std::function<bool()>& isCurrent);
  MessageHits searchMessages(QelHistoryDatabase& database, const QelHistorySearchTerms& terms,
                             const QelHistoryFilter& filter, int limit,
                             const std::function<bool()>& isCurrent);
  // The ids of `table`'s rows whose `timeColumn` lies in from...to, as a range that a full-text
  // scan is narrowed to: found through the indexed times with ten minutes' margin, and stretched
  // over rows of that time written late. High below low: no row can match.
  static std::pair<int64_t, int64_t> idRange(QelHistoryDatabase& database, const char* table,
                                             const char* timeColumn, std::optional<int64_t> from,
                                             std::optional<int64_t> to);
  // Glider privacy for a search result: false when its owner asked not to be tracked; one that
  // must not be identified loses its name and detail.
  bool showsWithPrivacy(QelHistoryDatabase& database, QelHistorySighting& sighting, bool& loaded);

  void note(const std::string& line) const;
  // Glider privacy for a rebuilt track; `loaded` tells whether this read already loaded the device
  // database's cache (it is loaded once per read, and only when a glider is met).
  bool applyPrivacy(QelTrack& track, bool& loaded) const;
  // The record of a sighting from a (format, record) column pair: a format-1 record that decodes;
  // nothing otherwise. One that should decode and does not is noted, and the caller goes on with
  // the fallback track.
  std::optional<QelTrack> storedRecord(int64_t sightingId, const QelHistoryStatement& row,
                                       int formatColumn, int recordColumn) const;
};

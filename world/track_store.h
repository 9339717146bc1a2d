#pragma once
// The world's tracks and everything kept beside them: the table filed by track key, the limit on
// live tracks, when each track last went to the history as a record, the OGN senders heard per
// ICAO address, the drone operator marks, the published lists and the OGN device look-up.
//
// It files each report under its track key (the sender, or for an internet source the escaped
// sender with "@net"), merges it, decides whether the track's record goes with it, hands the report
// to the history and requests a publication; it expires silent tracks, lands descending
// radiosondes that fell silent, removes tracks expired long enough, and answers the questions
// views ask about live tracks. What a report means beyond its track (the source heard, the datalink
// messages waiting for an aircraft) the world adds through the ingestion hooks.
//
// Main thread only.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/date.h"
#include "common/mercator_projection.h"
#include "common/uuid.h"
#include "history/history_item.h"
#include "model/records/aircraft.h"
#include "model/records/datalink_summary.h"
#include "model/source_config.h"
#include "model/track.h"
#include "model/track_point_bound.h"
#include "model/waypoint.h"
#include "world/deferred_task.h"
#include "world/glider_device_lookup.h"
#include "world/history_events.h"
#include "world/source_names.h"
#include "world/track_cap.h"
#include "world/track_point_budget.h"
#include "world/track_publication.h"
#include "world/track_table.h"
#include "world/world_effects.h"

class QelTrackStore {
 public:
  // A track's full record goes to the history at most this often unless something changes.
  static constexpr double kRecordInterval = 300.0;
  static constexpr double kReceiverStationRecordInterval = 3600.0;
  // How long an expired track stays before it is removed (radiosondes keep theirs longer).
  static constexpr double kExpiredKeepSeconds = 3600.0;
  static constexpr double kExpiredSondeKeepSeconds = 21600.0;
  // The share of its kind's expiry interval after which a track made in another's place and never
  // heard again is removed.
  static constexpr double kUnrecordedSilenceShare = 0.5;
  // The share of the track limit heard only once from which they are taken for a flood's: then
  // every track heard only once goes after the same share of its interval of silence.
  static constexpr double kFloodHeardOnceShare = 0.5;
  // Silent tracks removed in one turn of the main thread, and the pause before the next slice.
  // Each slice a few milliseconds of the main thread at most.
  static constexpr size_t kRemovalSlice = 250;
  // Rows of the table looked at for expiry in one turn (the rest follow after the same pause).
  static constexpr size_t kExpirySlice = 2000;
  // Reloaded tracks taken in one turn.
  static constexpr size_t kReloadSlice = 500;
  // Tracks past the budget's share thinned in one turn: a slice ends early at the next, or once
  // it has thinned this many points (a few milliseconds of the main thread).
  static constexpr size_t kThinningSlice = 25;
  static constexpr size_t kThinningSlicePoints = 20'000;
  static constexpr double kRemovalPause = 0.05;
  // Tracks fewer, at the end of an expiry pass, than at the end of an earlier one after which the
  // freed memory goes back, and when.
  static constexpr size_t kReleaseAfterRemovals = 10'000;
  // Seconds after the pass that found such a drop. A flood's senders go silent together, and at
  // the track limit its tracks were all heard within the last few seconds, so they go over the
  // first pass that finds them removable and the next (15 s apart, once half their interval has
  // passed). Each release walks the whole heap, so the release waits for that next pass and its
  // slices, rather than returning a part now and the rest later; waiting longer would hold a
  // flood's memory past the minute after its end.
  static constexpr double kReleaseDelay = 18.0;

  struct Environment {
    QelDelayQueue* delays = nullptr;  // required
    std::shared_ptr<QelClock> clock = QelSystemClock::shared();
    size_t trackLimit = 100'000;
    // How many points a live track keeps (tests and measurements lower it), and all live tracks
    // together.
    QelTrackPointBound pointBound;
    size_t pointBudget = QelTrackPointBudget::kPoints;
    // The world is quitting: nothing is ingested, expired or published any more.
    std::function<bool()> isTerminating;
    // Which tracks are published, read at every rebuild.
    std::function<QelTrackPublication::Filter()> filter;
    // The projection new points are thinned at; null: no thinning.
    const QelMercatorProjection* projection = nullptr;
    // Called after a published list's revision moved.
    std::function<void()> tracksChanged;
    // The reports left out at the limit changed (at most once a second).
    std::function<void()> leftOutChanged;
    // The history: records, events and forgetting (the publication request is the store's own),
    // and the reports, built only while it accepts them.
    QelWorldEffects history;
    std::function<bool()> acceptsReports;
    std::function<void(QelHistoryReport)> addReport;
    // The OGN device database (null: no look-ups) and the configured sources it reads.
    std::shared_ptr<QelGliderDevices> gliderDevices;
    std::function<std::vector<QelNetworkConfig>()> configs;
  };

  // What ingestion lets the world add to a report's track. Each may be empty.
  struct Hooks {
    // A new track, merged with its first report, before its record is decided.
    std::function<void(const std::string& key, QelTrack& track)> trackStarted;
    // The aircraft feed format a report names, for its source.
    std::function<void(const QelUuid& source, QelAircraft::Format format)> formatSeen;
    // After the history has the report: the track and what it was before (none when new): its
    // callsign, without its points, texts and records (the store reads those before the merge).
    std::function<void(const std::string& key, const QelTrack& track,
                       const std::optional<QelTrack>& previous)>
        trackMerged;
  };

  QelTrackStore(Environment environment, Hooks hooks);
  ~QelTrackStore();

  QelTrackStore(const QelTrackStore&) = delete;
  QelTrackStore& operator=(const QelTrackStore&) = delete;

  // Files one report of `source` under its track key and merges it (see above); at the limit a
  // new sender takes the place of the oldest track heard only once and goes to the history from
  // its second report on, and without such a track its report is only counted; an OGN report
  // never merges into a track of another feed, nor the other way round.
  void ingest(const QelWaypoint& waypoint, QelWorldSourceName source,
              const QelNetworkConfig& config, QelDate now);

  // Expires silent tracks (their last record to the history, descending radiosondes landed) and
  // removes those expired long enough, and at once those of which the history has nothing; while
  // an earlier pass is still under way, its slices go on and this call does nothing.
  void expire(QelDate now);
  // Whether an expiry pass is under way (its slices or its removals still to come).
  bool isExpiring() const { return removal_.has_value(); }
  // Whether heard tracks past the budget's share wait to be thinned.
  bool isThinning() const { return thinning_.has_value(); }
  // Marks the track filed under `key` expired at once (a killed APRS object).
  void expireNow(const std::string& key);
  // Once fewer than the limit are held, forgets the left-out counts; returns their sources.
  std::vector<QelUuid> releaseCap();
  // Merges a datalink summary into the aircraft track filed under `sender` (QelDatalinkSummaries).
  void applyDatalinkSummary(const QelDatalinkSummary& summary, const std::string& sender,
                            QelDate now);

  // Of the reloaded hour's tracks at `now`, whose points are those the live rule kept of their
  // reports (the history's reading keeps them so), keeps what the track's `bound` keeps and holds
  // them all within a budget of `budget` points as a pass would. Touches nothing of a store: runs
  // on any thread.
  static void keepReloadedPoints(std::vector<QelTrack>& tracks, const QelTrackPointBound& bound,
                                 size_t budget, QelDate now);
  // Takes in the reloaded hour, its points kept as above (at start-up, while the readers may
  // already deliver): a track already live keeps its own points and gains the reloaded ones before
  // them, kReloadSlice tracks a turn of the main thread (the first at once); then the budget's
  // share is measured. The lists follow with the publication.
  void reload(QelTrackTable tracks, QelOgnSendersByAddress ognSendersByAddress);
  // Whether reloaded tracks are still to come in.
  bool isReloading() const { return reloading_.has_value(); }
  // Empties everything heard: tracks, index, record times, operator marks and the published lists
  // (both revisions move). Returns the sources whose left-out counts were forgotten.
  std::vector<QelUuid> clear();

  // Marks the tracks dirty and makes sure one publication is pending (not while quitting).
  void schedulePublish();
  // Ends a waiting publication (shut-down).
  void cancelPublication() { publication_->cancel(); }
  const QelTrackPublication& publication() const { return *publication_; }

  const QelTrackTable& tracks() const { return tracks_; }
  const QelTrackCap& trackCap() const { return *cap_; }
  const QelTrackWrittenTimes& trackWritten() const { return written_; }
  const QelTrackPointBudget& pointBudget() const { return budget_; }
  const QelOgnSendersByAddress& ognSendersByAddress() const { return ognSendersByAddress_; }
  // What the store's helpers set off: its publication request and the history's items.
  const QelWorldEffects& effects() const { return effects_; }

  // The questions views ask (QelWorldQueries over the store's state).
  QelTrackRef trackForKey(const std::string& key) const;
  std::vector<QelTrackRef> relatedTracks(const QelTrack& track) const;
  bool isShown(const QelTrack& track) const;
  std::optional<std::string> aircraftSender(const std::string& flight, QelDate at) const;
  // Asks the OGN device database again about a glider not found before.
  void checkDeviceDatabase(const std::string& trackKey) {
    gliderLookup_->checkDeviceDatabase(trackKey);
  }
  QelGliderDeviceLookup& gliderLookup() { return *gliderLookup_; }

 private:
  bool isTerminating() const { return environment_.isTerminating && environment_.isTerminating(); }
  // Whether the record goes with this report of the merged `track`.
  // How the report's kind records compare with the track's before the merge.
  struct RecordComparison {
    bool aircraftIdentity = false;  // the aircraft's identity changes
    bool droneRecord = false;       // the drone's record changed
    bool transitIdentity = false;   // the vehicle differs in identity
    bool gliderDetails = false;     // the glider has new details
  };
  static RecordComparison compareRecords(const QelTrack* before, const QelAircraft* beforeAircraft,
                                         const QelWaypoint& report);
  // `written`: when the track's record last went to the history (null: never).
  bool recordChanged(const QelTrack& track, const std::optional<QelTrack>& previous,
                     const RecordComparison& compared, const QelWaypoint& report,
                     const QelDate* written, QelDate now) const;
  // Takes in the reloaded rows from `from` on, at most kReloadSlice, and leaves the rest to the
  // main thread's next turn.
  void reloadSlice(std::shared_ptr<std::vector<std::pair<std::string, QelTrackRef>>> rows,
                   size_t from);
  // Whether a silent track goes now (see expire()).
  bool isRemovable(const std::string& key, const QelTrack& track, double nowSeconds) const;
  // Expires the silent tracks of the rows from `fromSlot` on, at most kExpirySlice, noting those
  // to remove in `removing`; the rest on the main thread's next turn, then the removal.
  void expireSlice(size_t fromSlot, std::shared_ptr<std::vector<std::string>> removing, QelDate now);
  // Removes the tracks of `keys` from `from` on that are still removable, at most kRemovalSlice,
  // and leaves the rest to the main thread's next turn.
  void removeSlice(std::shared_ptr<const std::vector<std::string>> keys, size_t from,
                   double nowSeconds);
  // At the limit, removes the oldest track heard only once (`tookPlace` then set); false (the
  // report counted for `source`) when every track was heard more than once.
  bool makeRoom(const QelUuid& source, bool& tookPlace);
  // A track taken out of the table: what follows it (record times, events, OGN index, count).
  void forgetRemoved(const QelTrack& track);
  // Thins `track`, filed under `key` and heard past the budget's share, at once while the turns
  // of the last kRemovalPause have thinned fewer than kThinningSlicePoints points and none wait;
  // else it waits for a later turn of the main thread with the others (each once, however often
  // it is heard meanwhile).
  void thinHeard(const std::string& key, QelTrack& track);
  // Thins the waiting tracks still past the share, at most kThinningSlicePoints points of them,
  // and leaves the rest to the next turn.
  void thinSlice();
  // Whether the budget thins `track` as a silent one at `now` (seconds since the reference date).
  static bool isSilent(const QelTrack& track, double now);

  Environment environment_;
  Hooks hooks_;
  QelWorldEffects effects_;
  QelTrackTable tracks_;
  std::unique_ptr<QelTrackCap> cap_;
  QelTrackPointBudget budget_;
  // The point count of every track the expiry pass under way has passed, for the budget's share
  // (a track still heard with the points it adds before the next pass); when the last pass began,
  // and the seconds from it to this one (at most a minute).
  std::vector<uint32_t> passCounts_;
  std::optional<double> lastPass_;
  double passSince_ = 15.0;
  QelTrackWrittenTimes written_;
  QelOgnSendersByAddress ognSendersByAddress_;
  QelHistoryEvents historyEvents_;
  std::unique_ptr<QelTrackPublication> publication_;
  std::unique_ptr<QelGliderDeviceLookup> gliderLookup_;
  std::optional<QelDelayQueue::Token> removal_;  // the next slice of an expiry or a removal
  std::optional<QelDelayQueue::Token> reloading_;  // the next slice of a reload
  // Heard tracks past the share, by key in the order they passed it, and the next slice. Thinned
  // as each is heard, tracks heard alike would all be thinned within a few reports, which at
  // thousands of tracks holds the main thread for most of a second.
  std::deque<std::string> thinningQueue_;
  std::unordered_set<std::string> thinningQueued_;
  std::optional<QelDelayQueue::Token> thinning_;
  // Points thinned at once since `thinnedFrom_` (seconds since 2001-01-01).
  size_t thinnedPoints_ = 0;
  double thinnedFrom_ = 0;
  size_t mostHeldSinceRelease_ = 0;  // tracks at the end of an expiry pass, the most since a release
  // Whether the tracks heard only once were a flood's when the expiry pass began.
  bool floodHeardOnce_ = false;
};

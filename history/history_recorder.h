#pragma once
// The writing side of the history: turns the facade's batches of items into rows of
// "History.sqlite" in one transaction per batch, on the one serial queue "QelHistory.recorder".
//
// Everything between two batches is held in memory: the open sightings, the sightings closed but
// not yet finished in the file, the queues of rows still to write, the activity counts and the
// raw-line blocks. Row writers never change that memory; each registers a commit action that
// runs only after COMMIT, so a rolled-back batch is written again, whole and with the same ids
// (ids of vehicles, sightings and sources are allocated here, not by SQLite).
//
// Accepted positions are journaled in position_tail at the next batch and sealed into
// compressed chunks once their window has passed; the journal is replayed when the file opens,
// so a crash loses at most the batch in flight.
//
// The recorder has no lock: every member, the fields included, is touched only on its queue.
// The fields are public so that the facade can read status and damagedFile after each call.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/uuid.h"
#include "history/history_database.h"
#include "history/history_lock.h"
#include "history/history_item.h"
#include "history/history_point.h"
#include "history/history_recorder_calendar.h"
#include "history/history_recorder_privacy.h"
#include "history/history_status.h"
#include "history/history_text.h"
#include "model/track.h"

// Int64 division rounded toward negative infinity; `b` is positive.
constexpr int64_t qelFloorDivide(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A date as history milliseconds: seconds since 1970 × 1000, rounded half away from zero.
int64_t qelHistoryMillis(const QelDate& date);

class QelHistoryRecorder {
 public:
  // Nested records ----------------------------------------------------------------------------

  // One vehicle: its kind id (QelTrackKind position + 1) and its sender as reported.
  struct Key {
    int kind = 0;
    std::string sender;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const noexcept {
      return std::hash<std::string>{}(key.sender) * 31 + static_cast<size_t>(key.kind);
    }
  };

  // How a sighting of a kind is cut.
  struct Rules {
    int64_t gap = 0;            // longest silence that continues it
    bool splitsDaily = false;   // ends at local midnight
    int64_t sealInterval = 0;   // length of the seal windows
    friend bool operator==(const Rules&, const Rules&) = default;
  };

  enum class Variant { standard, soaring, ognReceiver };

  // One continuous stretch of hearing one vehicle on one source. Shared by live, closed,
  // closedByKey and newSightings; changed in place on the recorder's queue only.
  class Sighting {
   public:
    int64_t id = 0;
    int64_t vehicleId = 0;
    Key key;
    QelTrackKind kind = QelTrackKind::aircraft;
    Rules rules;
    int64_t sourceId = 0;
    std::string feed;
    int64_t tFirst = 0;
    std::optional<int64_t> dayEnd;
    bool isInternet = false;
    int64_t tLast = 0;
    int64_t positions = 0;
    int64_t sealedPositions = 0;
    int64_t reports = 0;
    int64_t events = 0;
    int64_t relayedPositions = 0;
    int64_t adscPositions = 0;
    int32_t latMin = INT32_MAX, latMax = INT32_MIN, lonMin = INT32_MAX, lonMax = INT32_MIN;
    std::optional<int32_t> altMin, altMax;
    std::optional<int32_t> firstLat, firstLon, lastLat, lastLon;
    std::optional<std::string> name;
    std::optional<std::string> detail;
    int64_t flags = 0;
    std::vector<std::string> ids;
    std::unordered_set<std::string> idSet;  // upper-cased
    std::vector<std::string> words;
    std::unordered_set<std::string> wordSet;  // lower-cased
    bool textDirty = false;
    std::optional<std::vector<uint8_t>> record;
    bool recordDirty = false;
    Variant variant = Variant::standard;
    std::optional<QelHistoryPoint> lastKept;
    std::optional<QelHistoryPoint> waiting;
    std::optional<QelHistoryPoint> lastOffered;
    std::vector<QelHistoryPoint> unjournaled;
    std::vector<QelHistoryPoint> journaled;
    int64_t lastMinute = INT64_MIN;
    bool isWritten = false;
    bool recordWritten = false;
    bool rowDirty = false;
    bool isClosed = false;

    // The per-position record of the waiting point, encoded only if the point is kept.
    std::shared_ptr<const QelHistoryPartial> waitingPartial;
  };
  using SightingRef = std::shared_ptr<Sighting>;

  struct RawBlock {
    int64_t sourceId = 0;
    int64_t minute = 0;
    int64_t tStart = 0;
    int64_t tEnd = 0;
    int64_t lines = 0;
    std::vector<uint8_t> text;
  };

  struct RecordUpdate {
    int64_t sightingId = 0;
    std::vector<uint8_t> record;
    std::optional<std::string> name;
    std::optional<std::string> detail;
    int64_t flags = 0;
  };

  struct SourceRow {
    int64_t id = 0;
    std::string name;
    std::optional<std::string> host;
    std::optional<int64_t> removed;
    bool isWritten = false;
    friend bool operator==(const SourceRow&, const SourceRow&) = default;
  };

  struct ActivityKey {
    int64_t minute = 0;
    int64_t sourceId = 0;
    int kind = 0;
    int type = 0;
    friend bool operator==(const ActivityKey&, const ActivityKey&) = default;
    friend auto operator<=>(const ActivityKey&, const ActivityKey&) = default;
  };
  struct ActivityKeyHash {
    size_t operator()(const ActivityKey& key) const noexcept {
      size_t h = std::hash<int64_t>{}(key.minute);
      h = h * 1000003u ^ std::hash<int64_t>{}(key.sourceId);
      h = h * 1000003u ^ static_cast<size_t>(key.kind);
      h = h * 1000003u ^ static_cast<size_t>(key.type);
      return h;
    }
  };
  struct ActivityCount {
    int64_t active = 0;
    int64_t started = 0;
    int64_t count = 0;
    friend bool operator==(const ActivityCount&, const ActivityCount&) = default;
  };

  struct PendingEvent {
    std::shared_ptr<const QelHistoryEvent> event;  // flattened
    int64_t sourceId = 0;
    std::optional<int64_t> sightingId;
    QelHistoryEvent::Format format = QelHistoryEvent::Format::none;
    std::optional<std::vector<uint8_t>> payload;
    bool countsInFile = false;
  };

  struct NewVehicle {
    int64_t id = 0;
    int kind = 0;
    std::string sender;
    int64_t t = 0;
    std::optional<std::string> name;
  };

  struct UnlinkedEvent {
    int64_t rowId = 0;
    int64_t t = 0;
  };

  struct PendingAttach {
    int64_t eventId = 0;
    int64_t sightingId = 0;
    bool countsInFile = false;
  };

  struct RetentionSettings {
    bool recording = true;
    int keepDays = 30;
  };

  struct PurgeState {
    bool isRunning = false;
    int64_t nextCheck = INT64_MIN;
    bool deletedThisPass = false;
    bool vacuuming = false;
    std::vector<std::string> reclaiming;
    int sightingBatch = 100;
    int eventBatch = 500;
  };

  struct PrivacyState {
    bool isRunning = false;
    int64_t cursor = 0;
    std::optional<std::set<std::string>> addresses;
    bool queued = false;
    std::optional<std::set<std::string>> queuedAddresses;
  };

  struct PrivacyStepResult {
    double milliseconds = 0;
    int64_t vehiclesRead = 0;
    int64_t removed = 0;
    int64_t rewritten = 0;
    bool more = false;
  };

  // The commit actions of one batch transaction, run in order after COMMIT, dropped on failure.
  using AfterCommit = std::vector<std::function<void()>>;

  using FreeSpaceProbe = std::function<std::optional<int64_t>(const std::filesystem::path&)>;

  // Construction -------------------------------------------------------------------------------

  // Opens nothing. `freeSpace` defaults to the volume's available bytes; `calendar` to the
  // system's time zone.
  QelHistoryRecorder(std::filesystem::path directory, std::string appVersion,
                     FreeSpaceProbe freeSpace = {}, std::optional<QelHistoryCalendar> calendar = {});
  ~QelHistoryRecorder();
  QelHistoryRecorder(const QelHistoryRecorder&) = delete;
  QelHistoryRecorder& operator=(const QelHistoryRecorder&) = delete;

  static std::optional<int64_t> defaultFreeSpace(const std::filesystem::path& directory);

  // Batches (history_recorder_state.cpp) ---------------------------------------------------------

  // The regular batch: free-space check, items, expiry of live sightings, transaction. `force`
  // runs the transaction even while a retry waits. Throws nothing.
  void record(const std::vector<QelHistoryItem>& items, int64_t now, bool force);
  // The final batch at quit: every sighting closed and sealed, the log truncated, the
  // connection closed. Throws nothing.
  void finish(const std::vector<QelHistoryItem>& items, int64_t now);
  // Drops everything held in memory that is not yet in the file.
  void resetPending();

  // Opening and recovery (history_recorder_open.cpp) ---------------------------------------------

  // The open driver: learns the sources, makes the folder, opens (moving a damaged file aside
  // once), replays the journal, runs the import hook, loads the counters and applies the
  // sources. Never throws; the outcome is `status`, which it returns.
  QelHistoryStatus open(const std::vector<QelHistorySource>& sources, int64_t now,
                        const std::optional<std::filesystem::path>& importFrom = {});
  void openDatabase(int64_t now);
  // Closes the connection and the readers, moves the file aside and drops what is pending; whether
  // the file moved (when it did not, `why` says why and `damagedFile` is left as it was).
  bool moveDamagedFileAside(int64_t now, std::error_code* why = nullptr);
  void recoverJournal();
  void loadCounters(int64_t now);
  void applySources(const std::vector<QelHistorySource>& sources, int64_t now);
  // Closes the writer connection; recording becomes closed, other statuses keep their text.
  void closeDatabase();
  // Deletes the history file and opens a new one with the sources known.
  QelHistoryStatus deleteAll(int64_t now);

  // Sealing (history_recorder_sealing.cpp) -------------------------------------------------------

  void writeChunk(const std::vector<QelHistoryPoint>& points, int64_t sightingId);
  void addChunkTotals(int64_t sightingId, const std::vector<QelHistoryPoint>& points);
  void replayJournal(QelHistoryDatabase& database);

  // Records and forgetting (history_recorder_record.cpp) ----------------------------------------

  Variant applyRecord(const QelTrack& track, Sighting& sighting);
  void forgetVehicle(int kind, const std::string& sender);
  static Variant variantOf(const QelTrack& track);
  // The stored record of a track (its JSON); nothing when a number in it is not finite.
  static std::optional<std::vector<uint8_t>> encodeTrack(const QelTrack& track);

  // Sightings (history_recorder_sightings.cpp) ---------------------------------------------------

  void ingestItems(const std::vector<QelHistoryItem>& items, int64_t now);
  void ingestReport(const QelHistoryReport& report);
  void ingestRecord(const QelTrack& track);
  bool isLeftOut(const std::string& configId) const;
  SightingRef openSighting(const Key& key, QelTrackKind kind, int64_t sourceId,
                           const std::string& feed, int64_t t, bool leftOut);
  void closeSighting(SightingRef sighting);
  // Closes every open sighting, in id order, and writes the final batch.
  void closeAllSightings(int64_t now);
  void offerPoint(const QelHistoryPoint& point, Sighting& sighting,
                  std::shared_ptr<const QelHistoryPartial> partial = nullptr);
  void keepPoint(QelHistoryPoint point, Sighting& sighting);
  std::optional<int64_t> lastSightingId(int kind, const std::string& sender, int64_t t);
  struct LoadedVehicle {
    int64_t vehicleId = 0;
    SightingRef sighting;  // null: no resumable sighting
  };
  std::optional<LoadedVehicle> loadLastSighting(int kind, const std::string& sender);
  std::optional<int64_t> dayEnd(int64_t t, QelTrackKind kind) const;
  void checkFreeSpace(int64_t now);
  // Whether `sighting` continues at time `t` (gap, local midnight, 24 hours).
  static bool continues(const Sighting& sighting, int64_t t);
  int64_t sourceIdFor(const std::string& configId);
  // The text of a source's UUID, the key of the source maps, made once per source rather than
  // once per report. The reference stays valid until the next call.
  const std::string& configIdText(const QelUuid& configId);

  static int kindId(QelTrackKind kind) { return static_cast<int>(kind) + 1; }
  static std::optional<QelTrackKind> kindOfId(int kind);
  static Rules rulesFor(QelTrackKind kind);

  // Events and raw lines (history_recorder_events.cpp) -------------------------------------------

  void ingestEvent(const QelHistoryEvent& event);
  void ingestAttach(const std::vector<QelUuid>& messages, int kind, const std::string& sender,
                    int64_t t);
  void ingestRawLine(const std::vector<uint8_t>& line, const QelUuid& configId, int64_t t);

  // The privacy sweep (history_recorder_privacy.cpp) ---------------------------------------------

  bool requestPrivacySweep(std::optional<std::set<std::string>> addresses);
  PrivacyStepResult privacySweepStep(QelHistoryGliderDevices& devices, int64_t now);
  void sweepGliders(QelHistoryDatabase& database, int kind, PrivacyStepResult& stats,
                    QelHistoryGliderDevices& devices, int64_t now);
  int64_t anonymizeVehicle(int64_t vehicleId, int kind, const std::string& sender);

  // The batch transaction (history_recorder_batch.cpp) -------------------------------------------

  void writeBatch(int64_t now, bool isFinal);

  // Row writers: sources, vehicles, sightings (history_recorder_rows.cpp)
  void writeSourceRows(AfterCommit& afterCommit);
  void writeForgets(AfterCommit& afterCommit);
  void writeNewVehicles(AfterCommit& afterCommit);
  int64_t writeNewSightings(AfterCommit& afterCommit);
  void writeRecordUpdates(AfterCommit& afterCommit);
  // Events, attaches, raw blocks, search texts (history_recorder_event_rows.cpp)
  int64_t writePendingEvents(int64_t now, AfterCommit& afterCommit);
  void writeAttaches(AfterCommit& afterCommit);
  void writeRawBlocks(int64_t now, bool flushAll, AfterCommit& afterCommit);
  void writeSightingTexts(AfterCommit& afterCommit);
  // Positions (history_recorder_journal.cpp)
  int64_t writePositionJournal(AfterCommit& afterCommit);
  int64_t sealJournal(int64_t cutoff, bool hourRolled, bool isFinal, AfterCommit& afterCommit);
  // Activity (history_recorder_activity.cpp)
  void writeActivity(AfterCommit& afterCommit);
  void rollUpActivityHours(int64_t hour, AfterCommit& afterCommit);

  // Failures (history_recorder_failure.cpp)
  void handleBatchFailure(int32_t code, const std::string& message, int64_t now);

  // Commit actions (history_recorder_commit.cpp)
  struct SealEntry {
    SightingRef sighting;
    int64_t sealed = 0;
    bool recordWritten = false;
    bool finished = false;
  };
  struct UnlinkedWrite {
    QelUuid key;
    int64_t rowId = 0;
    int64_t t = 0;
  };
  void sourcesCommitted(const std::vector<std::string>& ids);
  void forgetsCommitted(const std::vector<Key>& keys);
  void vehiclesCommitted(size_t n);
  void sightingsCommitted(const std::vector<SightingRef>& inserted,
                          const std::vector<SightingRef>& withRecord);
  void eventsCommitted(size_t n, const std::vector<UnlinkedWrite>& unlinked, int64_t now);
  void attachesCommitted(size_t n);
  void recordUpdatesCommitted(size_t n);
  void rawBlocksCommitted(size_t n, const std::vector<std::pair<std::string, RawBlock>>& openWritten);
  void sightingTextCommitted(const std::vector<SightingRef>& sightings);
  void positionJournalCommitted(const std::vector<SightingRef>& sightings);
  void sealingCommitted(const std::vector<SealEntry>& entries);
  void activityCommitted(const std::vector<std::pair<ActivityKey, ActivityCount>>& written);
  static std::vector<std::pair<std::string, RawBlock>> rawBlocksToWrite(
      const std::map<std::string, RawBlock>& rawBlocks, bool flushAll, int64_t minute);

  // The live and closed sightings in writing order: live (by id), then closed.
  std::vector<SightingRef> sightingsInWriteOrder() const;

  // Fields --------------------------------------------------------------------------------------

  std::filesystem::path directory;
  std::filesystem::path fileURL;
  std::string appVersion;
  QelHistoryCalendar calendar;
  FreeSpaceProbe freeSpace;
  std::unique_ptr<QelHistoryDatabase> db;
  // Held while this recorder may write into `directory`: one process at a time records there.
  std::optional<QelHistoryLock> lock;
  QelHistoryStatus status = QelHistoryStatus::closed();
  std::optional<std::filesystem::path> damagedFile;

  std::unordered_map<Key, SightingRef, KeyHash> live;
  std::vector<SightingRef> closed;
  std::unordered_map<Key, SightingRef, KeyHash> closedByKey;
  std::vector<NewVehicle> newVehicles;
  std::vector<SightingRef> newSightings;
  std::vector<PendingEvent> pendingEvents;
  std::unordered_map<ActivityKey, ActivityCount, ActivityKeyHash> activity;
  std::map<std::string, SourceRow> sources;
  std::map<std::string, QelHistorySource> knownSources;
  std::unordered_map<QelUuid, std::string> configIdTexts;
  std::vector<std::string> sourceWrites;
  std::vector<Key> forgets;
  std::unordered_map<QelUuid, UnlinkedEvent> unlinkedEvents;
  std::vector<PendingAttach> pendingAttaches;
  std::vector<RecordUpdate> pendingRecordUpdates;
  std::map<std::string, RawBlock> rawBlocks;
  std::vector<RawBlock> finishedRawBlocks;
  RetentionSettings retention;
  PurgeState purge;
  PrivacyState privacy;
  int64_t nextSightingId = 1;
  int64_t nextVehicleId = 1;
  int64_t nextSourceId = 1;
  int64_t lastBatch = 0;
  int64_t lastRolledHour = 0;
  int64_t lastSpaceCheck = INT64_MIN;
  std::optional<int64_t> retryAt;
  int64_t unjournaledCount = 0;
  int64_t droppedPositions = 0;

  // Hooks -----------------------------------------------------------------------------------------

  // Receives the diagnostic lines ("History batch failed: ...", "History recovered ..."), each
  // stamped with the current time. Nothing in the system reads them; unset, they are dropped.
  std::function<void(const std::string&)> diagnosticNote;
  // Called after a damaged file's writer connection is closed and before the file is moved
  // aside: the facade closes the read connection there, so no view keeps reading the moved file.
  std::function<void()> closeReaders;
  // The one-time import of the previous version's store, run on the writer connection at
  // opening when `importFrom` names an existing file.
  std::function<void(QelHistoryDatabase&, const std::filesystem::path&, int64_t now)> importStore;
  // Called at opening when there is nothing to import (the facade forgets its old defaults).
  std::function<void()> nothingToImport;
  // For failure tests: called before each row writer with its number (1 to 13); may throw.
  std::function<void(int writer)> beforeWriter;

  // Statistics of the last committed batch (for the benchmark and tests).
  struct BatchStats {
    int64_t journaled = 0;
    int64_t chunks = 0;
    int64_t events = 0;
    int64_t sightingsInserted = 0;
  };
  BatchStats lastBatchStats;

  // Hands `text` to diagnosticNote, if any, behind the current UTC time.
  void note(const std::string& text) const;

 private:
  // Gathers the search text a stored sighting had, so that resuming it keeps it searchable.
  void restoreSearchText(Sighting& sighting);
  void countActivity(const ActivityKey& key, int64_t active, int64_t started, int64_t count);
};

// The stored flags of a sighting's row: bits 8 and 16 recomputed from its position counts.
int64_t qelHistoryRowFlags(const QelHistoryRecorder::Sighting& sighting);

#pragma once
// The recorder's open sightings: which sighting a report belongs to (continued, resumed from the
// file after a restart, or new), when a sighting ends (gap, local midnight, 24 hours), which of
// its positions are kept, how records reach it, and the ids of vehicles and sightings, which are
// allocated here, not by SQLite.
//
// A sighting is shared by the lists that hold it: live (one per vehicle), closed (closed, not yet
// finished in the file, in closing order) and new (its row not yet inserted). The book changes
// the lists only through its own operations and through the settlements the batch's commit
// actions call; writers read sightings but change nothing before COMMIT.
//
// Stored sightings are looked up on the connection each call is given (null: nothing is looked
// up); a failing look-up is noted and counts as nothing found. While a failed batch waits for its
// retry, at most 200000 kept positions wait in memory; later ones are dropped and counted.
// Touched on the recorder's queue only, like the recorder.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "history/history_database.h"
#include "history/history_item.h"
#include "history/history_point.h"
#include "history/history_recorder_calendar.h"
#include "model/track.h"

class QelHistorySightingBook {
 public:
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

  // Consecutive row ids of position_tail, first to last.
  struct JournalRun {
    int64_t first = 0;
    int64_t last = 0;
    friend bool operator==(const JournalRun&, const JournalRun&) = default;
  };

  // Where and when the last position offered to a sighting was, kept or not.
  struct OfferedAt {
    int64_t t = 0;
    int32_t lat = 0;
    int32_t lon = 0;
  };

  // A position without its extra record, as a sighting holds the last kept one (whose extra is in
  // the journal) and the one that waits (whose extra is encoded only if it is kept): both inline,
  // as thinning reads them at every report.
  struct Position {
    int64_t t = 0;
    int32_t lat = 0;
    int32_t lon = 0;
    std::optional<int32_t> alt, speed, heading;
    bool relayed = false;
    bool adsc = false;
    explicit Position(const QelHistoryPoint& p)
        : t(p.t), lat(p.lat), lon(p.lon), alt(p.alt), speed(p.speed), heading(p.heading),
          relayed(p.relayed), adsc(p.adsc) {}
    // The point, without an extra record.
    QelHistoryPoint point() const;
  };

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
    int64_t flags = 0;  // QelHistorySightingFlags
    // Each differs from the others in more than case (a handful each: looked through, not hashed).
    std::vector<std::string> ids;
    std::vector<std::string> words;
    bool textDirty = false;
    // The stored record; once it is in the file and has not changed since, memory lets it go
    // (recordInFile) and storedRecord reads it back when it is needed: an open sighting of a
    // flood holds no copy of what the file holds.
    std::optional<std::vector<uint8_t>> record;
    bool recordDirty = false;
    bool recordInFile = false;
    Variant variant = Variant::standard;
    // What thinning compares a position with: the last kept one, and the one that waits.
    std::optional<Position> lastKept;
    std::optional<Position> waiting;
    std::optional<OfferedAt> lastOffered;
    std::vector<QelHistoryPoint> unjournaled;
    // The journaled positions stay in position_tail only, where the sealer reads them back: held
    // in memory they would be every kept position of the seal window (ten minutes of a busy sky
    // is millions). These are the ids of their rows, as ascending runs, and how many there are.
    std::vector<JournalRun> journalRuns;
    int64_t journaledCount = 0;
    int64_t lastMinute = INT64_MIN;
    bool isWritten = false;
    bool recordWritten = false;
    bool rowDirty = false;
    // The row's times, counts, texts, flags or record changed since the row was last written:
    // what the journal's replay at the next opening does not bring forward (it adds only the
    // positions and their totals). A final batch that leaves the journal writes these rows alone.
    bool rowFieldsDirty = false;
    bool isClosed = false;

    // The per-position record of the waiting point, encoded only if the point is kept.
    std::shared_ptr<const QelHistoryPartial> waitingPartial;
  };
  using SightingRef = std::shared_ptr<Sighting>;

  // A vehicle whose row is still to be inserted.
  struct NewVehicle {
    int64_t id = 0;
    int kind = 0;
    std::string sender;
    int64_t t = 0;
    std::optional<std::string> name;
  };

  // What hearing a report did to the book.
  struct Heard {
    SightingRef sighting;
    bool started = false;    // a new sighting began (none continued or resumed)
    bool counts = false;     // the report counts in the activity: its sighting is not left out
    bool newMinute = false;  // and is the sighting's first in the report's minute
  };

  // Notes go to `note` (unset: dropped).
  explicit QelHistorySightingBook(QelHistoryCalendar calendar,
                                  std::function<void(const std::string&)> note = {});

  // Kinds and rules ---------------------------------------------------------------------------

  static int kindId(QelTrackKind kind) { return static_cast<int>(kind) + 1; }
  static std::optional<QelTrackKind> kindOfId(int kind);
  static Rules rulesFor(QelTrackKind kind);
  // Whether `sighting` continues at time `t` (gap, local midnight, 24 hours).
  static bool continues(const Sighting& sighting, int64_t t);

  // Records (history_sighting_book_record.cpp) ---------------------------------------------------

  static Variant variantOf(const QelTrack& track);
  // The stored record of a track (its JSON); nothing when a number in it is not finite.
  static std::optional<std::vector<uint8_t>> encodeTrack(const QelTrack& track);
  // Takes the record, name, detail, search text and flags of `track` into `sighting`.
  static Variant applyRecord(const QelTrack& track, Sighting& sighting);
  // Adds `entry` to a sighting's ids or words unless the list is full or holds it already, in
  // any case; true when added.
  static bool addSearchEntry(std::vector<std::string>& list, const std::string& entry);

  // Hearing and closing -------------------------------------------------------------------------

  // A report of source `sourceId`: the sighting it belongs to (a new one is left out of the
  // recorded history when `leftOut`) takes its time, its record and its position (thinned).
  Heard hear(const QelHistoryReport& report, int64_t sourceId, bool leftOut, QelHistoryDatabase* db);
  // The live sighting of `key`, else the closed one not yet finished; null when neither.
  SightingRef find(const Key& key) const;
  // The id of the stored sighting of the vehicle that `t` falls into (within a minute before its
  // start, no later than its gap after its end); never an imported one.
  std::optional<int64_t> lastSightingId(QelHistoryDatabase* db, int kind, const std::string& sender,
                                        int64_t t);
  // Keeps its waiting point (unless it is older than the last kept one, or that same point) and
  // moves it from live to closed.
  void closeSighting(SightingRef sighting);
  // Closes, in id order, every live sighting that does not continue at `now`.
  void closeExpired(int64_t now);
  // Closes every live sighting, in id order.
  void closeAll();
  // Drops the vehicle's sightings from memory with their positions, and its new rows; returns
  // the ids of the sightings dropped.
  std::unordered_set<int64_t> forget(const Key& key);
  // Drops everything held in memory (the ids stay).
  void reset();
  // The next ids after the largest stored ones.
  void loadIds(QelHistoryDatabase& db);
  // While a retry waits the backlog of kept positions is capped.
  void setRetryWaiting(bool waiting) { retryWaiting_ = waiting; }
  // The live sightings (by id), then the closed ones: the order rows are written in.
  std::vector<SightingRef> sightingsInWriteOrder() const;
  // Called with a stored sighting as it is resumed, before it takes its report: it counts the rows
  // an earlier run's journal holds of it that wait for their seal (QelHistoryJournalLeftover).
  std::function<void(const SightingRef&)> resumed;
  // Those of them whose rows have fields the journal's replay does not bring forward
  // (rowFieldsDirty), in the same order; not those still to be inserted, as the insert writes
  // every field (a batch inserts before it writes rows).
  std::vector<SightingRef> sightingsWithRowFieldsDirty() const;

  // Settlements after COMMIT ------------------------------------------------------------------

  void vehiclesCommitted(size_t n);
  void sightingsCommitted(const std::vector<SightingRef>& inserted,
                          const std::vector<SightingRef>& withRecord);
  // `n` positions left the backlog for the journal.
  void positionsJournaled(int64_t n) { unjournaledCount_ -= n; }
  // Closed sightings complete in the file: they leave the closed lists, all in one pass (a
  // flood's sightings finish by the hundred thousand).
  void finished(const std::vector<SightingRef>& sightings);

  // The record of `sighting`: the one in memory, else the one in the file when memory let it go
  // (read on `db`; a failing read is noted and counts as none).
  std::optional<std::vector<uint8_t>> storedRecord(const Sighting& sighting,
                                                   QelHistoryDatabase* db) const;
  // Memory lets the written record of `sighting` go, if it has not changed since.
  static void recordStored(Sighting& sighting);

  // Reading -----------------------------------------------------------------------------------

  const std::unordered_map<Key, SightingRef, KeyHash>& live() const { return live_; }
  const std::vector<SightingRef>& closed() const { return closed_; }
  const std::unordered_map<Key, SightingRef, KeyHash>& closedByKey() const { return closedByKey_; }
  const std::vector<NewVehicle>& newVehicles() const { return newVehicles_; }
  const std::vector<SightingRef>& newSightings() const { return newSightings_; }
  int64_t nextSightingId() const { return nextSightingId_; }
  int64_t nextVehicleId() const { return nextVehicleId_; }
  // Kept positions not yet in the journal, and those dropped because too many waited.
  int64_t unjournaledCount() const { return unjournaledCount_; }
  // What waits for a batch to write it, roughly: the kept positions not yet journaled, the
  // closed sightings not yet finished in the file and the new vehicles.
  size_t pendingBytes() const;
  int64_t droppedPositions() const { return droppedPositions_; }

 private:
  // The sighting that `t` continues, resumes or begins.
  Heard openSighting(const Key& key, QelTrackKind kind, int64_t sourceId, const std::string& feed,
                     int64_t t, bool leftOut, QelHistoryDatabase* db);
  void offerPoint(const QelHistoryPoint& point, Sighting& sighting,
                  std::shared_ptr<const QelHistoryPartial> partial);
  void keepPoint(QelHistoryPoint point, Sighting& sighting);
  struct LoadedVehicle {
    int64_t vehicleId = 0;
    SightingRef sighting;  // null: no resumable sighting
  };
  std::optional<LoadedVehicle> loadLastSighting(QelHistoryDatabase* db, int kind,
                                                const std::string& sender);
  // Gathers the search text a stored sighting had, so that resuming it keeps it searchable.
  void restoreSearchText(QelHistoryDatabase& db, Sighting& sighting);
  std::optional<int64_t> dayEnd(int64_t t, QelTrackKind kind) const;

  QelHistoryCalendar calendar_;
  std::function<void(const std::string&)> note_;
  std::unordered_map<Key, SightingRef, KeyHash> live_;
  std::vector<SightingRef> closed_;
  std::unordered_map<Key, SightingRef, KeyHash> closedByKey_;
  std::vector<NewVehicle> newVehicles_;
  std::vector<SightingRef> newSightings_;
  int64_t nextSightingId_ = 1;
  int64_t nextVehicleId_ = 1;
  int64_t unjournaledCount_ = 0;
  int64_t droppedPositions_ = 0;
  bool retryWaiting_ = false;
};

// The stored flags of a sighting's row: bits 8 and 16 recomputed from its position counts.
int64_t qelHistoryRowFlags(const QelHistorySightingBook::Sighting& sighting);

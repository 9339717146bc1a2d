// Row writers of the batch: source rows, forgotten vehicles, new vehicles, new sightings with
// their first record, and record updates of sightings already finished in the file. They change
// no memory; each registers the commit action that settles its queue.

#include "history/history_batch_writer.h"

namespace history_batch_writer_rows_detail {

constexpr const char* kInsertSource =
    "INSERT INTO source(id, config_id, type, feed, name, host, internet, added, removed) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
// Only these three columns follow later changes; type, feed, internet and the time added stay as
// first inserted.
constexpr const char* kUpdateSource = "UPDATE source SET name = ?2, host = ?3, removed = ?4 WHERE id = ?1";

// Finds the sightings through the vehicle row, so it yields nothing once either the vehicle or its
// sightings are deleted.
#define QEL_VEHICLE_SIGHTINGS \
  "(SELECT s.id FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id WHERE v.sender = ?1 AND v.kind = ?2)"
// The order matters. Rows that hang on a sighting go before the sighting, event texts before the
// events that supply their rowids, and the vehicle last, because the subquery needs it. All
// statements take the same two parameters, so one loop can bind them alike.
constexpr const char* kForgetStatements[] = {
    "DELETE FROM track_chunk WHERE sighting_id IN " QEL_VEHICLE_SIGHTINGS,
    "DELETE FROM position_tail WHERE sighting_id IN " QEL_VEHICLE_SIGHTINGS,
    "DELETE FROM sighting_text WHERE rowid IN " QEL_VEHICLE_SIGHTINGS,
    "DELETE FROM sighting_record WHERE sighting_id IN " QEL_VEHICLE_SIGHTINGS,
    "DELETE FROM event_text WHERE rowid IN (SELECT id FROM event WHERE sighting_id IN " QEL_VEHICLE_SIGHTINGS ")",
    "DELETE FROM event WHERE sighting_id IN " QEL_VEHICLE_SIGHTINGS,
    "DELETE FROM sighting WHERE id IN " QEL_VEHICLE_SIGHTINGS,
    "DELETE FROM vehicle WHERE sender = ?1 AND kind = ?2"};
#undef QEL_VEHICLE_SIGHTINGS

// A new vehicle starts with first_seen and last_seen equal, both from ?4. One already stored under
// the same sender and kind keeps its row untouched.
constexpr const char* kInsertVehicle =
    "INSERT INTO vehicle(id, kind, sender, first_seen, last_seen, name) VALUES(?1, ?2, ?3, ?4, ?4, ?5) "
    "ON CONFLICT(sender, kind) DO NOTHING";

constexpr const char* kInsertSighting =
    "INSERT INTO sighting(id, vehicle_id, kind, source_id, feed, t_first, t_last, reports, events, "
    "name, detail, flags)\n"
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
// With the sighting's name, so that a vehicle whose sighting a closing batch leaves to the
// journal's replay still has the name it was heard under.
constexpr const char* kVehicleLastSeen =
    "UPDATE vehicle SET last_seen = max(last_seen, ?2), name = ifnull(?3, name) WHERE id = ?1";
// One record per sighting: the newest replaces the earlier one whole. Both new sightings and
// record updates use it.
constexpr const char* kRecord =
    "INSERT OR REPLACE INTO sighting_record(sighting_id, format, record) VALUES(?1, 1, ?2)";
// An absent name keeps the stored one, and flags are only ever added: 4 merged with 1 gives 5. An
// absent detail keeps the stored text when ?5 is 0 and clears it when ?5 is 1.
constexpr const char* kMergeRecordUpdate =
    "UPDATE sighting SET name = ifnull(?2, name), detail = CASE WHEN ?5 THEN ?3 "
    "ELSE ifnull(?3, detail) END, flags = flags | ?4 WHERE id = ?1";

}  // namespace history_batch_writer_rows_detail

// Inserts or updates the source rows the book has marked, with ids the book has already given out.
// Whether a row is new is read from isWritten, which is not changed here, so a batch tried again
// takes the same branch.
void QelHistoryBatchWriter::writeSourceRows(QelHistoryDatabase& db, AfterCommit& afterCommit) {
  using namespace history_batch_writer_rows_detail;
  if (sources_.sourceWrites().empty()) return;
  const int64_t added = lastBatch_;
  std::vector<std::string> written;
  for (const std::string& configId : sources_.sourceWrites()) {
    auto found = sources_.sources().find(configId);
    // A marked id without a row is skipped and is not reported as written to the commit action.
    if (found == sources_.sources().end()) continue;
    const QelHistorySourceBook::SourceRow& row = found->second;
    if (row.isWritten) {
      db.prepare(kUpdateSource)->bind(row.id, row.name, row.host, row.removed).run();
    } else {
      // The configured source may be unknown by now. The row is still inserted, with type
      // "unknown", no feed and internet 0, so that rows naming its id have a source.
      const QelHistorySource* source = sources_.knownSource(configId);
      db.prepare(kInsertSource)
          ->bind(row.id, configId, source ? source->type : std::string("unknown"),
                 source ? source->feed : std::nullopt, row.name, row.host,
                 int64_t{source && source->isInternet ? 1 : 0}, added, row.removed)
          .run();
    }
    written.push_back(configId);
  }
  afterCommit.push_back([this, written = std::move(written)] { sources_.sourcesCommitted(written); });
}

// Deletes the queued vehicles with everything recorded under them. It has to run before
// writeNewVehicles: a vehicle heard again since has the same sender and kind, and its new row
// would be deleted too.
void QelHistoryBatchWriter::writeForgets(QelHistoryDatabase& db, AfterCommit& afterCommit) {
  if (forgets_.empty()) return;
  for (const Key& key : forgets_)
    for (const char* sql : history_batch_writer_rows_detail::kForgetStatements)
      db.prepare(sql)->bind(key.sender, key.kind).run();
  // The keys are copied, so the action settles the ones deleted here, whatever the queue holds
  // when it runs.
  afterCommit.push_back([this, keys = forgets_] { forgetsCommitted(keys); });
}

// Runs before writeNewSightings, whose rows refer to these ids and whose last-seen update needs
// the vehicle row to exist.
void QelHistoryBatchWriter::writeNewVehicles(QelHistoryDatabase& db, AfterCommit& afterCommit) {
  const auto& newVehicles = sightings_.newVehicles();
  if (newVehicles.empty()) return;
  auto& statement = *db.prepare(history_batch_writer_rows_detail::kInsertVehicle);
  for (const QelHistorySightingBook::NewVehicle& vehicle : newVehicles)
    statement.bind(vehicle.id, vehicle.kind, vehicle.sender, vehicle.t, vehicle.name).run();
  afterCommit.push_back([this, n = newVehicles.size()] { sightings_.vehiclesCommitted(n); });
}

// Writes for each new sighting its row, then the vehicle's last-seen time and name, then the first
// record if there is one. Returns the number of sightings inserted.
int64_t QelHistoryBatchWriter::writeNewSightings(QelHistoryDatabase& db, AfterCommit& afterCommit) {
  using namespace history_batch_writer_rows_detail;
  using SightingRef = QelHistorySightingBook::SightingRef;
  const auto& newSightings = sightings_.newSightings();
  if (newSightings.empty()) return 0;
  auto& insert = *db.prepare(kInsertSighting);
  auto& lastSeen = *db.prepare(kVehicleLastSeen);
  auto& record = *db.prepare(kRecord);
  std::vector<SightingRef> withRecord;
  for (const SightingRef& sighting : newSightings) {
    const QelHistorySightingBook::Sighting& s = *sighting;
    insert
        .bind(s.id, s.vehicleId, QelHistorySightingBook::kindId(s.kind), s.sourceId, s.feed,
              s.tFirst, s.tLast, s.reports, s.events, s.name, s.detail, qelHistoryRowFlags(s))
        .run();
    // The update takes the larger time: with 500 stored, a sighting that began at 300 leaves 500.
    lastSeen.bind(s.vehicleId, s.tFirst, s.name).run();
    if (s.record) {
      record.bind(s.id, *s.record).run();
      // Kept as a list of its own, so that the book can tell sightings whose record is in the file
      // from those inserted without one.
      withRecord.push_back(sighting);
    }
  }
  afterCommit.push_back([this, inserted = newSightings, withRecord = std::move(withRecord)] {
    sightings_.sightingsCommitted(inserted, withRecord);
  });
  return static_cast<int64_t>(newSightings.size());
}

// Several updates for one sighting apply in queue order: the last record stands, while their flags
// add up. The queue is settled by count after the commit.
void QelHistoryBatchWriter::writeRecordUpdates(QelHistoryDatabase& db, AfterCommit& afterCommit) {
  using namespace history_batch_writer_rows_detail;
  if (pendingRecordUpdates_.empty()) return;
  auto& record = *db.prepare(kRecord);
  auto& merge = *db.prepare(kMergeRecordUpdate);
  for (const RecordUpdate& update : pendingRecordUpdates_) {
    record.bind(update.sightingId, update.record).run();
    merge.bind(update.sightingId, update.name, update.detail, update.flags,
               int64_t{update.detailIsCurrent ? 1 : 0})
        .run();
  }
  afterCommit.push_back([this, n = pendingRecordUpdates_.size()] { recordUpdatesCommitted(n); });
}

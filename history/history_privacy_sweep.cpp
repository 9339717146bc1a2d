// The privacy sweep: applies the OGN device database's tracking and identification choices to
// the gliders already recorded, in steps of at most 1000 vehicles, one transaction each.

#include "history/history_privacy_sweep.h"

#include <chrono>
#include <stdexcept>

#include "common/text.h"
#include "history/history_text.h"

namespace history_privacy_sweep_detail {

// Pages by id instead of by offset, so vehicles removed between steps don't shift the next page.
// The subquery gives the sighting that began last, or NULL for a vehicle without any.
constexpr const char* kVehicles =
    "SELECT v.id, v.sender, (SELECT s.id FROM sighting s WHERE s.vehicle_id = v.id ORDER BY "
    "s.t_first DESC LIMIT 1)\n"
    "FROM vehicle v WHERE v.kind = ?1 AND v.id > ?2 ORDER BY v.id LIMIT ?3";
// The LEFT JOIN returns the flags even when the sighting has no record; the record is then NULL.
constexpr const char* kLastRecord =
    "SELECT r.record, s.flags FROM sighting s LEFT JOIN sighting_record r ON r.sighting_id = s.id "
    "WHERE s.id = ?1";
constexpr const char* kSwept = "INSERT OR REPLACE INTO meta(key, value) VALUES('privacy_swept', ?1)";
// In SQLite, & binds tighter than =, unlike in C, so the condition reads (s.flags & 256) = 0.
constexpr const char* kVehicleSightings =
    "SELECT s.id, s.flags, r.record FROM sighting s LEFT JOIN sighting_record r ON r.sighting_id = "
    "s.id\n"
    "WHERE s.vehicle_id = ?1 AND s.flags & 256 = 0";
constexpr const char* kRecord =
    "INSERT OR REPLACE INTO sighting_record(sighting_id, format, record) VALUES(?1, 1, ?2)";
constexpr const char* kSightingText = "UPDATE sighting SET name = ?2, detail = ?3, flags = ?4 WHERE id = ?1";
// The rowid is the sighting's id, so OR REPLACE overwrites the words indexed before, the removed
// name among them.
constexpr const char* kSearchText =
    "INSERT OR REPLACE INTO sighting_text(rowid, ids, name, text) VALUES(?1, ?2, ?3, ?4)";
constexpr const char* kVehicleName = "UPDATE vehicle SET name = ?2 WHERE id = ?1";

// Missing and unreadable records both come back empty, so one bad record doesn't end the sweep.
std::optional<QelTrack> decodeTrack(const std::optional<std::vector<uint8_t>>& bytes) {
  if (!bytes) return std::nullopt;
  try {
    return qelRecordFromJsonText<QelTrack>(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace history_privacy_sweep_detail

QelHistoryPrivacySweep::QelHistoryPrivacySweep(QelHistorySightingBook& sightings,
                                               ForgetVehicle forgetVehicle,
                                               std::function<void(const std::string&)> note)
    : sightings_(sightings), forgetVehicle_(std::move(forgetVehicle)), note_(std::move(note)) {}

// Returns true just when the sweep starts now. Empty `addresses` means every glider. A request
// made during a sweep waits, because the cursor may already have passed the vehicles it concerns.
bool QelHistoryPrivacySweep::requestPrivacySweep(std::optional<std::set<std::string>> addresses) {
  if (!state_.isRunning) {
    state_ = PrivacyState{true, 0, std::move(addresses), false, std::nullopt};
    return true;
  }
  if (!state_.queued) {
    state_.queued = true;
    state_.queuedAddresses = std::move(addresses);
    return false;
  }
  // A single request waits, widened to cover later ones: {A} and then {B} becomes {A, B}. If
  // either side means every glider, so does the result, and it stays that way.
  if (state_.queuedAddresses && addresses) {
    state_.queuedAddresses->insert(addresses->begin(), addresses->end());
  } else {
    state_.queuedAddresses.reset();
  }
  return false;
}

QelHistoryPrivacySweep::PrivacyStepResult QelHistoryPrivacySweep::privacySweepStep(
    QelHistoryDatabase& db, QelHistoryGliderDevices& devices, int64_t now) {
  PrivacyStepResult result;
  if (!state_.isRunning) return result;
  const auto started = std::chrono::steady_clock::now();
  devices.loadCached();
  // Without device data there are no choices to apply, so the sweep ends without recording itself
  // as done.
  if (!devices.isLoaded()) {
    state_.isRunning = false;
    return result;
  }
  bool failed = false;
  try {
    db.inImmediateTransaction([&] { sweepGliders(db, 8, result, devices, now); });
  } catch (const QelHistoryError& error) {
    if (note_) note_("History's privacy sweep failed: " + error.description());
    failed = true;
  } catch (const std::exception& error) {
    if (note_) note_(std::string("History's privacy sweep failed: ") + error.what());
    failed = true;
  }
  // A failed step isn't repeated: the cursor may already stand past the page that failed. A
  // waiting request starts here from cursor 0, and `more` is set so that the caller keeps
  // stepping.
  if (failed || !result.more) {
    if (state_.queued) {
      state_.cursor = 0;
      state_.addresses = std::move(state_.queuedAddresses);
      state_.queued = false;
      state_.queuedAddresses.reset();
      result.more = true;
    } else {
      state_.isRunning = false;
      result.more = false;
    }
  }
  result.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return result;
}

void QelHistoryPrivacySweep::sweepGliders(QelHistoryDatabase& database, int kind,
                                          PrivacyStepResult& stats, QelHistoryGliderDevices& devices,
                                          int64_t now) {
  using Key = QelHistorySightingBook::Key;
  using namespace history_privacy_sweep_detail;
  struct Row {
    int64_t id;
    std::string sender;
    std::optional<int64_t> lastSighting;
  };
  // The page is read to its end before any work, since the loop below renames or forgets the
  // vehicles this query is walking through.
  std::vector<Row> rows;
  {
    auto& statement = database.prepare(kVehicles)->bind(kind, state_.cursor, int64_t{1000});
    while (statement.step())
      rows.push_back(Row{statement.int64(0), statement.text(1), statement.optionalInt64(2)});
  }
  stats.vehiclesRead = static_cast<int64_t>(rows.size());
  // A full page means there may be more: 2500 vehicles take steps of 1000, 1000 and 500, while
  // exactly 1000 take a second, empty step that finishes the sweep.
  stats.more = rows.size() == 1000;
  if (!rows.empty()) state_.cursor = rows.back().id;

  for (const Row& row : rows) {
    const Key key{kind, row.sender};
    std::optional<QelGlider> glider;
    bool fromMemory = false;
    // What the sighting book holds is asked first; the last stored record is the fallback when the
    // book has no such sighting or no glider can be read from it.
    const QelHistorySightingBook::SightingRef inMemory = sightings_.find(key);
    if (inMemory) {
      if (auto track = decodeTrack(sightings_.storedRecord(*inMemory, &database))) {
        glider = track->glider.optional();
        fromMemory = glider.has_value();
      }
    }
    if (!fromMemory && row.lastSighting) {
      auto& statement = database.prepare(kLastRecord)->bind(*row.lastSighting);
      if (statement.step()) {
        // Both columns are taken before the statement is bound again, which gives up the row.
        const auto record = statement.blob(0);
        const int64_t flags = statement.int64(1);
        statement.bind();
        if (auto track = decodeTrack(record)) glider = track->glider.optional();
        // Receivers are stored under the same kind; a vehicle whose last sighting is flagged as
        // one is neither rewritten nor forgotten.
        if ((flags & QelHistorySightingFlags::ognReceiver) != 0) continue;
      }
    }
    if (state_.addresses) {
      const auto deviceKey = devices.deviceKey(QelTrack::unescapedSender(row.sender),
                                               glider ? glider->address : std::nullopt,
                                               glider ? glider->addressType : std::nullopt);
      // A sweep limited to certain addresses passes over a vehicle whose device key can't be
      // worked out.
      if (!deviceKey || !state_.addresses->contains(*deviceKey)) continue;
    }
    // The decision can rest on the sender alone when no glider was decoded. 1 strips the identity,
    // 2 forgets the vehicle, and any other verdict leaves it alone.
    const int verdict = qelGliderPrivacyDecision(row.sender, glider ? &*glider : nullptr, devices);
    if (verdict == 1) {
      stats.rewritten += anonymizeVehicle(database, row.id, kind, row.sender);
    } else if (verdict == 2) {
      forgetVehicle_(kind, row.sender);
      stats.removed += 1;
    }
  }
  // Just the last page of an unlimited sweep records the time, because a limited one hasn't judged
  // the other vehicles. The write shares that page's transaction, so it can't outlive a failed
  // page.
  if (!stats.more && !state_.addresses) database.prepare(kSwept)->bind(now).run();
}

// Works in two passes: sightings held by the book are changed in memory, then the vehicle's other
// sightings in the database. Returns how many were changed; those already marked notIdentified
// aren't counted again.
int64_t QelHistoryPrivacySweep::anonymizeVehicle(QelHistoryDatabase& db, int64_t vehicleId, int kind,
                                                 const std::string& sender) {
  using namespace history_privacy_sweep_detail;
  using Book = QelHistorySightingBook;
  int64_t rewritten = 0;
  const Book::Key key{kind, sender};
  std::unordered_set<int64_t> inMemory;
  std::vector<Book::SightingRef> candidates;
  if (auto found = sightings_.live().find(key); found != sightings_.live().end())
    candidates.push_back(found->second);
  if (auto found = sightings_.closedByKey().find(key); found != sightings_.closedByKey().end())
    candidates.push_back(found->second);
  for (const Book::SightingRef& sighting : candidates) {
    // The id is noted before the checks below, so the database pass leaves each held sighting to
    // the book, even one skipped here.
    inMemory.insert(sighting->id);
    if ((sighting->flags & QelHistorySightingFlags::notIdentified) != 0) continue;
    auto track = decodeTrack(sightings_.storedRecord(*sighting, &db));
    if (!track || !track->glider) continue;
    qelClearGliderIdentity(track->glider.mutate());
    Book::applyRecord(*track, *sighting);
    rewritten += 1;
  }

  struct Stored {
    int64_t id;
    int64_t flags;
    std::optional<std::vector<uint8_t>> record;
  };
  // Collected before anything is written, because the updates below change the flags column this
  // query filters on.
  std::vector<Stored> stored;
  {
    auto& statement = db.prepare(kVehicleSightings)->bind(vehicleId);
    while (statement.step())
      stored.push_back(Stored{statement.int64(0), statement.int64(1), statement.blob(2)});
  }
  std::optional<std::string> vehicleName;
  const std::string senderId = QelTrack::unescapedSender(sender);
  for (const Stored& row : stored) {
    if (inMemory.contains(row.id)) continue;
    if (auto track = decodeTrack(row.record)) {
      if (track->glider) qelClearGliderIdentity(track->glider.mutate());
      // Name, detail and search words are derived again from the cleared track, so none of them
      // can keep the old identity.
      QelHistoryText text(*track);
      auto encoded = Book::encodeTrack(*track);
      // Throwing abandons the whole step: privacySweepStep catches it, notes it and ends this
      // sweep.
      if (!encoded) throw std::runtime_error("a stored record could not be written again");
      const int64_t flags = row.flags | text.flags | QelHistorySightingFlags::notIdentified;
      db.prepare(kRecord)->bind(row.id, *encoded).run();
      db.prepare(kSightingText)->bind(row.id, text.name, text.detail, flags).run();
      // A sighting flagged leftOut gets no search entry, here or in the branch below.
      if ((flags & QelHistorySightingFlags::leftOut) == 0)
        db.prepare(kSearchText)
            ->bind(row.id, qelJoined(text.ids, " "), text.name, qelJoined(text.text, " "))
            .run();
      vehicleName = text.name;
    } else {
      // Nothing can be derived from a missing or unreadable record, so name and detail become NULL
      // and the search entry holds just the sender's id.
      const int64_t flags = row.flags | QelHistorySightingFlags::notIdentified;
      db.prepare(kSightingText)->bind(row.id, std::nullopt, std::nullopt, flags).run();
      if ((flags & QelHistorySightingFlags::leftOut) == 0)
        db.prepare(kSearchText)->bind(row.id, senderId, std::nullopt, std::nullopt).run();
    }
    rewritten += 1;
  }
  // vehicleName is empty when no stored record could be rebuilt, which sets the vehicle's name to
  // NULL instead of leaving the old one. With nothing rewritten, the name stays untouched.
  if (rewritten > 0) db.prepare(kVehicleName)->bind(vehicleId, vehicleName).run();
  return rewritten;
}

// The privacy sweep: applies the OGN device database's tracking and identification choices to
// the gliders already recorded, in steps of at most 1000 vehicles, one transaction each.

#include <chrono>
#include <stdexcept>

#include "common/text.h"
#include "history/history_recorder.h"

namespace history_recorder_privacy_detail {

constexpr const char* kVehicles =
    "SELECT v.id, v.sender, (SELECT s.id FROM sighting s WHERE s.vehicle_id = v.id ORDER BY "
    "s.t_first DESC LIMIT 1)\n"
    "FROM vehicle v WHERE v.kind = ?1 AND v.id > ?2 ORDER BY v.id LIMIT ?3";
constexpr const char* kLastRecord =
    "SELECT r.record, s.flags FROM sighting s LEFT JOIN sighting_record r ON r.sighting_id = s.id "
    "WHERE s.id = ?1";
constexpr const char* kSwept = "INSERT OR REPLACE INTO meta(key, value) VALUES('privacy_swept', ?1)";
constexpr const char* kVehicleSightings =
    "SELECT s.id, s.flags, r.record FROM sighting s LEFT JOIN sighting_record r ON r.sighting_id = "
    "s.id\n"
    "WHERE s.vehicle_id = ?1 AND s.flags & 256 = 0";
constexpr const char* kRecord =
    "INSERT OR REPLACE INTO sighting_record(sighting_id, format, record) VALUES(?1, 1, ?2)";
constexpr const char* kSightingText = "UPDATE sighting SET name = ?2, detail = ?3, flags = ?4 WHERE id = ?1";
constexpr const char* kSearchText =
    "INSERT OR REPLACE INTO sighting_text(rowid, ids, name, text) VALUES(?1, ?2, ?3, ?4)";
constexpr const char* kVehicleName = "UPDATE vehicle SET name = ?2 WHERE id = ?1";

std::optional<QelTrack> decodeTrack(const std::optional<std::vector<uint8_t>>& bytes) {
  if (!bytes) return std::nullopt;
  try {
    return qelRecordFromJsonText<QelTrack>(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace history_recorder_privacy_detail

void qelClearGliderIdentity(QelGlider& glider) {
  glider.registration.reset();
  glider.competitionNumber.reset();
  glider.aircraftModel.reset();
  glider.fanetName.reset();
  glider.adsbCallsign.reset();
  glider.pilotName.reset();
  glider.trackerRegistration.reset();
  glider.identified = false;
}

int qelGliderPrivacyDecision(std::string_view sender, const QelGlider* glider,
                             const QelHistoryGliderDevices& devices) {
  if (glider && glider->isReceiver == true) return 0;
  if (!devices.isLoaded()) return 0;
  const auto key = devices.deviceKey(QelTrack::unescapedSender(sender),
                                     glider ? glider->address : std::nullopt,
                                     glider ? glider->addressType : std::nullopt);
  if (!key) return 0;
  const auto entries = devices.entries(qelAsciiUpper(*key));
  for (const auto& entry : entries)
    if (!entry.tracked) return 2;
  for (const auto& entry : entries)
    if (!entry.identified) return 1;
  return 0;
}

bool qelApplyGliderPrivacy(QelTrack& track, const QelHistoryGliderDevices& devices) {
  if (qelTrackKindFromSource(track.source) != QelTrackKind::glider) return true;
  const int verdict = qelGliderPrivacyDecision(track.sender, track.glider ? &*track.glider : nullptr, devices);
  if (verdict == 0) return true;
  if (verdict == 2) return false;
  if (!track.glider) return true;
  const QelGlider& g = *track.glider;
  if (g.identified == false && !g.registration && !g.competitionNumber && !g.aircraftModel &&
      !g.fanetName && !g.adsbCallsign && !g.pilotName && !g.trackerRegistration)
    return true;
  qelClearGliderIdentity(track.glider.mutate());
  return true;
}

bool QelHistoryRecorder::requestPrivacySweep(std::optional<std::set<std::string>> addresses) {
  if (!privacy.isRunning) {
    privacy = PrivacyState{true, 0, std::move(addresses), false, std::nullopt};
    return true;
  }
  if (!privacy.queued) {
    privacy.queued = true;
    privacy.queuedAddresses = std::move(addresses);
    return false;
  }
  if (privacy.queuedAddresses && addresses) {
    privacy.queuedAddresses->insert(addresses->begin(), addresses->end());
  } else {
    privacy.queuedAddresses.reset();
  }
  return false;
}

QelHistoryRecorder::PrivacyStepResult QelHistoryRecorder::privacySweepStep(
    QelHistoryGliderDevices& devices, int64_t now) {
  PrivacyStepResult result;
  if (!db || !status.isRecording() || !privacy.isRunning) {
    privacy.isRunning = false;
    return result;
  }
  const auto started = std::chrono::steady_clock::now();
  devices.loadCached();
  if (!devices.isLoaded()) {
    privacy.isRunning = false;
    return result;
  }
  bool failed = false;
  try {
    db->inImmediateTransaction([&] { sweepGliders(*db, 8, result, devices, now); });
  } catch (const QelHistoryError& error) {
    note("History's privacy sweep failed: " + error.description());
    failed = true;
  } catch (const std::exception& error) {
    note(std::string("History's privacy sweep failed: ") + error.what());
    failed = true;
  }
  if (failed || !result.more) {
    if (privacy.queued) {
      privacy.cursor = 0;
      privacy.addresses = std::move(privacy.queuedAddresses);
      privacy.queued = false;
      privacy.queuedAddresses.reset();
      result.more = true;
    } else {
      privacy.isRunning = false;
      result.more = false;
    }
  }
  result.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return result;
}

void QelHistoryRecorder::sweepGliders(QelHistoryDatabase& database, int kind,
                                      PrivacyStepResult& stats, QelHistoryGliderDevices& devices,
                                      int64_t now) {
  using namespace history_recorder_privacy_detail;
  struct Row {
    int64_t id;
    std::string sender;
    std::optional<int64_t> lastSighting;
  };
  std::vector<Row> rows;
  {
    auto& statement = database.prepare(kVehicles)->bind(kind, privacy.cursor, int64_t{1000});
    while (statement.step())
      rows.push_back(Row{statement.int64(0), statement.text(1), statement.optionalInt64(2)});
  }
  stats.vehiclesRead = static_cast<int64_t>(rows.size());
  stats.more = rows.size() == 1000;
  if (!rows.empty()) privacy.cursor = rows.back().id;

  for (const Row& row : rows) {
    const Key key{kind, row.sender};
    std::optional<QelGlider> glider;
    bool fromMemory = false;
    SightingRef inMemory;
    if (auto found = live.find(key); found != live.end()) inMemory = found->second;
    else if (auto closedFound = closedByKey.find(key); closedFound != closedByKey.end())
      inMemory = closedFound->second;
    if (inMemory && inMemory->record) {
      if (auto track = decodeTrack(inMemory->record)) {
        glider = track->glider.optional();
        fromMemory = glider.has_value();
      }
    }
    if (!fromMemory && row.lastSighting) {
      auto& statement = database.prepare(kLastRecord)->bind(*row.lastSighting);
      if (statement.step()) {
        const auto record = statement.blob(0);
        const int64_t flags = statement.int64(1);
        statement.bind();
        if (auto track = decodeTrack(record)) glider = track->glider.optional();
        if ((flags & qel_history_flag::ognReceiver) != 0) continue;
      }
    }
    if (privacy.addresses) {
      const auto deviceKey = devices.deviceKey(QelTrack::unescapedSender(row.sender),
                                               glider ? glider->address : std::nullopt,
                                               glider ? glider->addressType : std::nullopt);
      if (!deviceKey || !privacy.addresses->contains(*deviceKey)) continue;
    }
    const int verdict = qelGliderPrivacyDecision(row.sender, glider ? &*glider : nullptr, devices);
    if (verdict == 1) {
      stats.rewritten += anonymizeVehicle(row.id, kind, row.sender);
    } else if (verdict == 2) {
      forgetVehicle(kind, row.sender);
      stats.removed += 1;
    }
  }
  if (!stats.more && !privacy.addresses) database.prepare(kSwept)->bind(now).run();
}

int64_t QelHistoryRecorder::anonymizeVehicle(int64_t vehicleId, int kind, const std::string& sender) {
  using namespace history_recorder_privacy_detail;
  if (!db) return 0;
  int64_t rewritten = 0;
  const Key key{kind, sender};
  std::unordered_set<int64_t> inMemory;
  std::vector<SightingRef> candidates;
  if (auto found = live.find(key); found != live.end()) candidates.push_back(found->second);
  if (auto found = closedByKey.find(key); found != closedByKey.end()) candidates.push_back(found->second);
  for (const SightingRef& sighting : candidates) {
    inMemory.insert(sighting->id);
    if ((sighting->flags & qel_history_flag::notIdentified) != 0 || !sighting->record) continue;
    auto track = decodeTrack(sighting->record);
    if (!track || !track->glider) continue;
    qelClearGliderIdentity(track->glider.mutate());
    applyRecord(*track, *sighting);
    rewritten += 1;
  }

  struct Stored {
    int64_t id;
    int64_t flags;
    std::optional<std::vector<uint8_t>> record;
  };
  std::vector<Stored> stored;
  {
    auto& statement = db->prepare(kVehicleSightings)->bind(vehicleId);
    while (statement.step())
      stored.push_back(Stored{statement.int64(0), statement.int64(1), statement.blob(2)});
  }
  std::optional<std::string> vehicleName;
  const std::string senderId = QelTrack::unescapedSender(sender);
  for (const Stored& row : stored) {
    if (inMemory.contains(row.id)) continue;
    if (auto track = decodeTrack(row.record)) {
      if (track->glider) qelClearGliderIdentity(track->glider.mutate());
      QelHistoryText text(*track);
      auto encoded = encodeTrack(*track);
      if (!encoded) throw std::runtime_error("a stored record could not be written again");
      const int64_t flags = row.flags | text.flags | qel_history_flag::notIdentified;
      db->prepare(kRecord)->bind(row.id, *encoded).run();
      db->prepare(kSightingText)->bind(row.id, text.name, text.detail, flags).run();
      if ((flags & qel_history_flag::leftOut) == 0)
        db->prepare(kSearchText)
            ->bind(row.id, qelJoined(text.ids, " "), text.name, qelJoined(text.text, " "))
            .run();
      vehicleName = text.name;
    } else {
      const int64_t flags = row.flags | qel_history_flag::notIdentified;
      db->prepare(kSightingText)->bind(row.id, std::nullopt, std::nullopt, flags).run();
      if ((flags & qel_history_flag::leftOut) == 0)
        db->prepare(kSearchText)->bind(row.id, senderId, std::nullopt, std::nullopt).run();
    }
    rewritten += 1;
  }
  if (rewritten > 0) db->prepare(kVehicleName)->bind(vehicleId, vehicleName).run();
  return rewritten;
}

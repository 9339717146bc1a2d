/*
 * Finds sightings of the same vehicle under its other senders, at a time that overlaps the given
 * sighting. The track's identity keys name the candidates; for each, the latest overlapping
 * sighting is looked up, its track restored or made afresh, and glider privacy applied before it
 * joins the result.
 */
#include <set>

#include "history/history_reader.h"
#include "history/history_statement.h"

namespace history_reader_counterparts_detail {

constexpr const char* kGliderSenders =
    "SELECT sender FROM vehicle WHERE kind = ?1 AND sender IN (?2, ?3)";
constexpr const char* kRecord = "SELECT format, record FROM sighting_record WHERE sighting_id = ?1";

// Two spans overlap when each starts no later than the other ends. For a sighting from 10 to 20,
// one from 18 to 30 matches (18 <= 20, 30 >= 10) and one from 21 to 30 does not. Of several
// matches the one that started last is taken.
const std::string& sightingQuery() {
  static const std::string sql =
      std::string("SELECT ") + kQelHistorySightingColumns +
      " FROM vehicle v JOIN sighting s ON s.vehicle_id = v.id\n"
      "WHERE v.sender = ?1 AND v.kind = ?2 AND s.t_first <= ?3 AND s.t_last >= ?4 AND s.flags & "
      "2048 = 0\n"
      "ORDER BY s.t_first DESC LIMIT 1";
  return sql;
}

}  // namespace history_reader_counterparts_detail

std::vector<QelHistoryCounterpart> QelHistoryReader::counterparts(
    QelHistoryDatabase& database, const QelHistorySighting& sighting, const QelTrack& track,
    const std::unordered_map<int64_t, QelHistorySourceRow>& sources) {
  namespace d = history_reader_counterparts_detail;
  // Stays empty when the track has no ICAO address; otherwise it holds those of the two possible
  // glider senders that were really recorded, such as "ICA3DD5A1" and "ICA3DD5A1@net".
  std::set<std::string> gliderSenders;
  if (const auto address = track.icaoAddress()) {
    const std::string ogn = "ICA" + *address;
    auto& senders = database.prepare(d::kGliderSenders)
                        ->bind(qelHistoryKindId(QelTrackKind::glider), ogn, ogn + "@net");
    while (senders.step())
      if (!senders.isNull(0)) gliderSenders.insert(senders.text(0));
  }
  auto& found = *database.prepare(d::sightingQuery());
  auto& record = *database.prepare(d::kRecord);

  std::vector<QelHistoryCounterpart> result;
  bool devicesLoaded = false;
  for (const QelTrackIdentityKey& key : track.identityKeys(gliderSenders)) {
    // The track's own sender can be among the keys and must not become its own counterpart.
    if (key.sender == sighting.sender) continue;
    found.bind(key.sender, qelHistoryKindId(key.kind), sighting.tLast, sighting.tFirst);
    if (!found.step()) continue;
    QelHistoryCounterpart counterpart;
    counterpart.sighting = QelHistorySighting::fromRow(found);
    // The row has been copied into the counterpart by now; `found` must not be read again until
    // the next key is bound.
    found.bind();
    const QelHistorySighting& other = counterpart.sighting;

    const auto source = sources.find(other.sourceId);
    const QelHistorySourceRow* row = source == sources.end() ? nullptr : &source->second;
    std::optional<QelTrack> otherTrack;
    record.bind(other.id);
    if (record.step()) {
      otherTrack = storedRecord(other.id, record, 0, 1);
      record.bind();
    }
    // Reached both when no record is stored and when the stored one cannot be used.
    if (!otherTrack)
      otherTrack = freshTrack(other.sender, other.feed, other.flags,
                              row ? std::optional<std::string>(row->configId) : std::nullopt);
    // `devicesLoaded` outlives the loop, so the device database is loaded at most once for all
    // keys.
    if (!applyPrivacy(*otherTrack, devicesLoaded)) continue;
    // Set after the fallback as well, since a fresh track says it was updated now. The counterpart
    // shows the end of its sighting instead.
    otherTrack->updated = QelDate::fromUnixMillis(other.tLast).sinceReference;
    otherTrack->expired = true;
    counterpart.track = std::move(*otherTrack);
    if (row) counterpart.sourceName = row->removed ? row->name + " (removed)" : row->name;
    result.push_back(std::move(counterpart));
  }
  return result;
}

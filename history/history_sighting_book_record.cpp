// A sighting's stored record, searchable text and row flags, and forgetting a vehicle in memory.

#include <algorithm>
#include <cmath>

#include "common/case_folding.h"
#include "history/history_sighting_book.h"
#include "history/history_text.h"

// A receiver is recognised before the aircraft type is looked at, so a receiver that also reports
// type 1 is still ognReceiver. A glider source without glider data, or without a type, counts as
// standard.
QelHistorySightingBook::Variant QelHistorySightingBook::variantOf(const QelTrack& track) {
  if (qelTrackKindFromSource(track.source) != QelTrackKind::glider || !track.glider)
    return Variant::standard;
  const QelGlider& glider = *track.glider;
  if (glider.isReceiver == true) return Variant::ognReceiver;
  if (!glider.aircraftType) return Variant::standard;
  switch (*glider.aircraftType) {
    case 1:
    case 6:
    case 7:
    case 11:
    case 12:
      return Variant::soaring;
    default:
      return Variant::standard;
  }
}

// Either a whole record or nothing comes back. Nothing makes applyRecord keep the bytes it already
// holds, so one bad track does not erase a good record.
std::optional<std::vector<uint8_t>> QelHistorySightingBook::encodeTrack(const QelTrack& track) {
  // A number that is not finite has no JSON form; the writer would put null where a reader
  // expects a number.
  if (!std::isfinite(track.updated) || !std::isfinite(track.created.sinceReference))
    return std::nullopt;
  // Points without a location pass this check; only a location that is present must be finite.
  for (const QelTrackPoint& point : track.waypoints)
    if (const auto location = point.location();
        location && !(std::isfinite(location->latitude) && std::isfinite(location->longitude)))
      return std::nullopt;
  try {
    const std::string text = qelRecordToJsonText(track);
    return std::vector<uint8_t>(text.begin(), text.end());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Merges one track into the sighting: ids and words accumulate, a present name replaces the old
// one, and flags only gain bits.
QelHistorySightingBook::Variant QelHistorySightingBook::applyRecord(const QelTrack& track,
                                                            Sighting& sighting) {
  if (auto encoded = encodeTrack(track)) {
    sighting.record = std::move(*encoded);
    sighting.recordDirty = true;
    sighting.recordInFile = false;
  }
  QelHistoryText text(track);

  if (text.name && sighting.name != text.name) {
    sighting.name = text.name;
    sighting.textDirty = true;
  }
  // An absent detail normally leaves the old one in place. With detailIsCurrent set, as for
  // transit vehicles, it clears it instead.
  if (text.detail || text.detailIsCurrent) sighting.detail = text.detail;
  for (const auto& id : text.ids)
    if (addSearchEntry(sighting.ids, id)) sighting.textDirty = true;
  for (const auto& word : text.text)
    if (addSearchEntry(sighting.words, word)) sighting.textDirty = true;
  // This must run before text.flags is merged below. Once the bit is in sighting.flags the test
  // fails, and the name, ids and words gathered earlier would stay.
  if ((text.flags & QelHistorySightingFlags::notIdentified) != 0 &&
      (sighting.flags & QelHistorySightingFlags::notIdentified) == 0) {
    // A vehicle that must not be identified loses what was gathered before, not only from now on.
    sighting.name = text.name;
    sighting.ids = text.ids;
    sighting.words = text.text;
    sighting.textDirty = true;
  }
  // A left-out sighting carries no search text, so nothing is queued for it whatever changed
  // above.
  if ((sighting.flags & QelHistorySightingFlags::leftOut) != 0) sighting.textDirty = false;
  sighting.flags |= text.flags;
  sighting.variant = variantOf(track);
  sighting.rowDirty = true;
  sighting.rowFieldsDirty = true;
  return sighting.variant;
}

// Returns true only when the list grew, which is what marks the text dirty. Entries that differ
// only in case count as one and the first spelling stays; a full list ignores newcomers.
bool QelHistorySightingBook::addSearchEntry(std::vector<std::string>& list, const std::string& entry) {
  if (list.size() >= QelHistoryText::kMaxSightingEntries) return false;
  const std::string folded = qelCaseFolded(entry);
  for (const auto& held : list)
    if (held == entry || qelCaseFolded(held) == folded) return false;
  list.push_back(entry);
  return true;
}

std::unordered_set<int64_t> QelHistorySightingBook::forget(const Key& key) {
  std::vector<SightingRef> removed;
  if (auto found = live_.find(key); found != live_.end()) {
    removed.push_back(found->second);
    live_.erase(found);
  }
  // The sightings are collected before they are erased, because their ids and unjournaled sizes
  // are still needed below.
  for (const auto& sighting : closed_)
    if (sighting->key == key) removed.push_back(sighting);
  std::erase_if(closed_, [&](const SightingRef& s) { return s->key == key; });
  closedByKey_.erase(key);

  std::unordered_set<int64_t> ids;
  for (const auto& sighting : removed) {
    // unjournaledCount_ is a running total over sightings, so what each removed one still held has
    // to come off it.
    unjournaledCount_ -= static_cast<int64_t>(sighting->unjournaled.size());
    ids.insert(sighting->id);
  }
  std::erase_if(newSightings_, [&](const SightingRef& s) { return ids.contains(s->id); });
  // New vehicles are matched by kind and sender, not by sighting id.
  std::erase_if(newVehicles_,
                [&](const NewVehicle& v) { return v.kind == key.kind && v.sender == key.sender; });
  return ids;
}

// The stored flags of a sighting: bits 8 and 16 say whether every position was relayed, by ADS-C.
int64_t qelHistoryRowFlags(const QelHistorySightingBook::Sighting& s) {
  // Both bits are worked out afresh from the counts, so old values are masked off first. With 5
  // positions, 5 relayed and 2 by ADS-C, bit 8 is set and bit 16 is not. Without the check for
  // zero, 0 == 0 would set both.
  int64_t flags =
      s.flags & ~(QelHistorySightingFlags::allRelayed | QelHistorySightingFlags::allAdsc);
  if (s.positions > 0) {
    if (s.relayedPositions == s.positions) flags |= QelHistorySightingFlags::allRelayed;
    if (s.adscPositions == s.positions) flags |= QelHistorySightingFlags::allAdsc;
  }
  return flags;
}

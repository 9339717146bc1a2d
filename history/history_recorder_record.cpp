// A sighting's stored record and searchable text, and forgetting a vehicle in memory.

#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "history/history_recorder.h"

// Turns a track into what a sighting stores: its JSON record, its searchable names and words, its
// flags and its variant. applyRecord merges a track into a sighting, using encodeTrack for the
// record and variantOf for the variant, which later steers how a glider's positions are thinned.
// The dirty flags mark what changed. forgetVehicle removes a vehicle's sightings from memory along
// with its queued vehicle entry and linked events, and queues its key in forgets.
QelHistoryRecorder::Variant QelHistoryRecorder::variantOf(const QelTrack& track) {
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

std::optional<std::vector<uint8_t>> QelHistoryRecorder::encodeTrack(const QelTrack& track) {
  // A number that is not finite has no JSON form; the writer would put null where a reader
  // expects a number.
  if (!std::isfinite(track.updated) || !std::isfinite(track.created.sinceReference))
    return std::nullopt;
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

QelHistoryRecorder::Variant QelHistoryRecorder::applyRecord(const QelTrack& track,
                                                            Sighting& sighting) {
  // A track that can't be encoded keeps the previous record, yet its name, words and flags below
  // still apply.
  if (auto encoded = encodeTrack(track)) {
    sighting.record = std::move(*encoded);
    sighting.recordDirty = true;
  }
  QelHistoryText text(track);

  if (text.name && sighting.name != text.name) {
    sighting.name = text.name;
    sighting.textDirty = true;
  }
  if (text.detail) sighting.detail = text.detail;
  for (const auto& id : text.ids) {
    // The set holds the folded form and the list the first spelling seen, so d-1234 after D-1234
    // adds nothing and leaves textDirty alone.
    if (sighting.idSet.insert(qelAsciiUpper(id)).second) {
      sighting.ids.push_back(id);
      sighting.textDirty = true;
    }
  }
  for (const auto& word : text.text) {
    if (sighting.wordSet.insert(qelAsciiLower(word)).second) {
      sighting.words.push_back(word);
      sighting.textDirty = true;
    }
  }
  // This runs only when the flag first appears, so it must come before the flags are merged below;
  // afterwards the test would be false.
  if ((text.flags & qel_history_flag::notIdentified) != 0 &&
      (sighting.flags & qel_history_flag::notIdentified) == 0) {
    // A vehicle that must not be identified loses what was gathered before, not only from now on.
    sighting.name = text.name;
    sighting.ids = text.ids;
    sighting.idSet.clear();
    for (const auto& id : sighting.ids) sighting.idSet.insert(qelAsciiUpper(id));
    sighting.words = text.text;
    sighting.wordSet.clear();
    for (const auto& word : sighting.words) sighting.wordSet.insert(qelAsciiLower(word));
    sighting.textDirty = true;
  }
  // A left-out sighting gets no search text, whatever changed above.
  if ((sighting.flags & qel_history_flag::leftOut) != 0) sighting.textDirty = false;
  sighting.flags |= text.flags;
  sighting.variant = variantOf(track);
  sighting.rowDirty = true;
  return sighting.variant;
}

void QelHistoryRecorder::forgetVehicle(int kind, const std::string& sender) {
  const Key key{kind, sender};
  std::vector<SightingRef> removed;
  if (auto found = live.find(key); found != live.end()) {
    removed.push_back(found->second);
    live.erase(found);
  }
  // closedByKey knows only the latest closed sighting of a key, so closed is searched for earlier
  // ones too.
  for (const auto& sighting : closed)
    if (sighting->key == key) removed.push_back(sighting);
  std::erase_if(closed, [&](const SightingRef& s) { return s->key == key; });
  closedByKey.erase(key);

  std::unordered_set<int64_t> ids;
  for (const auto& sighting : removed) {
    // Their positions not yet journaled leave the shared total, which keepPoint compares with its
    // limit.
    unjournaledCount -= static_cast<int64_t>(sighting->unjournaled.size());
    ids.insert(sighting->id);
  }
  std::erase_if(newSightings, [&](const SightingRef& s) { return ids.contains(s->id); });
  std::erase_if(newVehicles,
                [&](const NewVehicle& v) { return v.kind == kind && v.sender == sender; });
  std::erase_if(pendingEvents, [&](const PendingEvent& e) {
    return e.sightingId && ids.contains(*e.sightingId);
  });
  // A key already waiting in forgets is not queued a second time.
  if (std::find(forgets.begin(), forgets.end(), key) == forgets.end()) forgets.push_back(key);
}

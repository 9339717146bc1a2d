/*
 * Derives from one track the name, detail, search ids, search words and flag bits that a sighting
 * keeps. The constructor handles what all tracks share first and then branches by kind, so a
 * branch can replace the name set before it. Wording comes from a QelHistoryNaming, a set of
 * replaceable functions held in one mutex-guarded slot, with fallback() standing in for those an
 * installer leaves empty. Ids and words pass through addId and addWord, which trim, shorten and
 * drop repeats.
 */
#include "history/history_text.h"

#include <memory>
#include <mutex>
#include <utility>

#include "common/text.h"
#include "texts/ais_vocabulary.h"
#include "texts/aprs_texts.h"
#include "texts/glider_texts.h"
#include "texts/sonde_texts.h"
#include "texts/display_formats.h"
#include "texts/track_names.h"

namespace history_text_detail {

// Length of the Unicode space separator or tab that starts at `p`, 0 when there is none.
size_t spaceAt(const unsigned char* p, size_t left) {
  // The remaining length is checked before each read, so a text that ends in the middle of a
  // sequence is not read past its end. Line breaks are not in the set, so trimming keeps them.
  if (left >= 1 && (p[0] == 0x20 || p[0] == 0x09)) return 1;
  // C2 A0 is the no-break space, U+00A0.
  if (left >= 2 && p[0] == 0xC2 && p[1] == 0xA0) return 2;
  if (left >= 3) {
    if (p[0] == 0xE1 && p[1] == 0x9A && p[2] == 0x80) return 3;  // U+1680
    if (p[0] == 0xE2 && p[1] == 0x80 && (p[2] <= 0x8A || p[2] == 0xAF)) {
      // The test above also lets through third bytes below 0x80, which cannot continue a sequence,
      // so the lower bound is checked here. E2 80 8B, the zero-width space, does not match.
      return p[2] >= 0x80 ? 3 : 0;  // U+2000...U+200A, U+202F
    }
    if (p[0] == 0xE2 && p[1] == 0x81 && p[2] == 0x9F) return 3;  // U+205F
    if (p[0] == 0xE3 && p[1] == 0x80 && p[2] == 0x80) return 3;  // U+3000
  }
  return 0;
}

// Length of the space separator that ends at `end` (exclusive), 0 when there is none.
size_t spaceBefore(const unsigned char* begin, const unsigned char* end) {
  const size_t left = static_cast<size_t>(end - begin);
  if (left >= 1 && (end[-1] == 0x20 || end[-1] == 0x09)) return 1;
  // The length must be exactly 2. For a space followed by x, spaceAt finds the one-byte space and
  // returns 1, which does not mean that a separator ends here.
  if (left >= 2 && spaceAt(end - 2, 2) == 2) return 2;
  if (left >= 3 && spaceAt(end - 3, 3) == 3) return 3;
  return 0;
}

// The trimmed text cut to the bytes a sighting keeps of an id or word, never inside a UTF-8
// sequence.
std::optional<std::string> searchEntry(const std::string& text) {
  // Trimming comes before measuring, so outer spaces do not use up the byte limit.
  auto trimmed = qelTrimmedNonEmpty(text);
  if (!trimmed || trimmed->size() <= QelHistoryText::kMaxEntryBytes) return trimmed;
  trimmed->resize(qelUtf8Prefix(*trimmed, QelHistoryText::kMaxEntryBytes).size());
  // The cut can land just after a space inside the text, so the shortened text is trimmed once
  // more.
  return qelTrimmedNonEmpty(*trimmed);
}

struct NamingSlot {
  std::mutex lock;
  std::shared_ptr<const QelHistoryNaming> naming;
};

// Built on first use, so code that runs during static initialisation can already reach it.
NamingSlot& slot() {
  static NamingSlot instance;
  return instance;
}

// Keeps the naming in force for the life of the process once handed out by reference.
std::shared_ptr<const QelHistoryNaming> currentShared() {
  NamingSlot& s = slot();
  std::lock_guard guard(s.lock);
  // The fallback is made under the lock, so threads that arrive first together share one object.
  // If nothing is installed, it stays in the slot.
  if (!s.naming) s.naming = std::make_shared<const QelHistoryNaming>(QelHistoryNaming::fallback());
  return s.naming;
}

// These are the standard transponder codes for unlawful interference, radio failure and general
// emergency. Other codes are not added to the ids.
bool isAlarmSquawk(const std::string& squawk) {
  return squawk == "7500" || squawk == "7600" || squawk == "7700";
}

// The type text of a vessel: the ship type's name up to its first comma, else the aid type's name.
std::optional<std::string> vesselTypeText(const QelVessel& vessel, const QelHistoryNaming& naming) {
  // The ship type wins when both types are present. A name such as "Tanker, hazardous" is cut to
  // "Tanker".
  if (vessel.shipType) {
    std::string name = naming.shipTypeName(*vessel.shipType);
    const size_t comma = name.find(',');
    if (comma != std::string::npos) name.resize(comma);
    return name;
  }
  if (vessel.aidType) return naming.aidToNavigationTypeName(*vessel.aidType);
  return std::nullopt;
}

}  // namespace history_text_detail

// Works on bytes from both ends and copies only what is left. Empty text and text made only of
// spaces both give nothing, so callers need no separate test for blanks.
std::optional<std::string> qelTrimmedNonEmpty(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  while (begin < end) {
    const size_t n = history_text_detail::spaceAt(begin, static_cast<size_t>(end - begin));
    if (n == 0) break;
    begin += n;
  }
  // spaceBefore never looks before begin, so the two ends can meet but not cross.
  while (end > begin) {
    const size_t n = history_text_detail::spaceBefore(begin, end);
    if (n == 0) break;
    end -= n;
  }
  if (begin == end) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
}

// Absent and blank parts vanish together with their separator: "A320", nothing and "D-AIAB" give
// "A320 · D-AIAB", and a single part stands alone.
std::optional<std::string> qelJoinedDetail(const std::vector<std::optional<std::string>>& parts) {
  std::string out;
  bool any = false;
  for (const auto& part : parts) {
    if (!part) continue;
    auto trimmed = qelTrimmedNonEmpty(*part);
    if (!trimmed) continue;
    // The separator is written before a part and only once one is already there, so none is left
    // at either end. C2 B7 is the middle dot.
    if (any) out += " \xC2\xB7 ";
    out += *trimmed;
    any = true;
  }
  if (!any) return std::nullopt;
  return out;
}

QelHistoryNaming QelHistoryNaming::fallback() {
  QelHistoryNaming n;
  n.displayName = [](const QelTrack& track) { return qelDisplayName(track); };
  n.isEmergency = [](const QelTrack& track) { return qelIsEmergency(track); };
  n.registration = [](const QelTrack& track) { return qelRegistration(track); };
  n.stationKindName = [](const QelStation& station) -> std::optional<std::string> {
    std::string name = qelKindName(station);
    // An empty kind name is passed on as absent rather than as empty text.
    if (name.empty()) return std::nullopt;
    return name;
  };
  // The leading :: picks the free function; the bare name would find the member of the same name.
  n.shipTypeName = [](int64_t type) { return ::shipTypeName(type); };
  n.aidToNavigationTypeName = [](int64_t type) { return ::aidToNavigationTypeName(type); };
  n.sondeLookupSerial = [](std::string_view sender, const std::optional<std::string>& type) {
    return std::optional<std::string>(::sondeLookupSerial(sender, type));
  };
  n.sondeModelName = [](const std::optional<std::string>& type,
                        const std::optional<std::string>& subtype) {
    return ::sondeModelName(type, subtype);
  };
  n.frequencyText = [](double megahertz) { return ::frequencyText(megahertz); };
  n.gliderSummary = [](std::string_view sender, const QelGlider& glider) {
    return qelSummary(glider, sender);
  };
  return n;
}

const QelHistoryNaming& QelHistoryNaming::current() {
  // The shared pointer handed out stays alive: an installed naming is never released.
  static thread_local std::shared_ptr<const QelHistoryNaming> held;
  // Each call renews this thread's share, so the reference stays good, whatever other threads
  // install, until this thread calls current() again.
  held = history_text_detail::currentShared();
  return *held;
}

// Gaps are filled before the naming is published, because calling an empty std::function throws.
// An installer can thus replace a single function and keep the fallback for the others.
void QelHistoryNaming::install(QelHistoryNaming naming) {
  const QelHistoryNaming base = fallback();
  if (!naming.displayName) naming.displayName = base.displayName;
  if (!naming.isEmergency) naming.isEmergency = base.isEmergency;
  if (!naming.registration) naming.registration = base.registration;
  if (!naming.stationKindName) naming.stationKindName = base.stationKindName;
  if (!naming.shipTypeName) naming.shipTypeName = base.shipTypeName;
  if (!naming.aidToNavigationTypeName) naming.aidToNavigationTypeName = base.aidToNavigationTypeName;
  if (!naming.sondeLookupSerial) naming.sondeLookupSerial = base.sondeLookupSerial;
  if (!naming.sondeModelName) naming.sondeModelName = base.sondeModelName;
  if (!naming.frequencyText) naming.frequencyText = base.frequencyText;
  if (!naming.gliderSummary) naming.gliderSummary = base.gliderSummary;
  auto& s = history_text_detail::slot();
  std::lock_guard guard(s.lock);
  // The object is const once shared, so readers use it without holding the lock.
  s.naming = std::make_shared<const QelHistoryNaming>(std::move(naming));
}

// The comparison comes after trimming and cutting, so two long ids that agree up to the byte limit
// become one. It is exact here; differences in case are folded later by addSearchEntry.
void QelHistoryText::addId(const std::optional<std::string>& id) {
  if (!id) return;
  auto trimmed = history_text_detail::searchEntry(*id);
  if (!trimmed) return;
  for (const auto& held : ids)
    if (held == *trimmed) return;
  ids.push_back(std::move(*trimmed));
}

// Works like addId on the separate word list, so the same value may stand in both lists.
void QelHistoryText::addWord(const std::optional<std::string>& word) {
  if (!word) return;
  auto trimmed = history_text_detail::searchEntry(*word);
  if (!trimmed) return;
  for (const auto& held : text)
    if (held == *trimmed) return;
  text.push_back(std::move(*trimmed));
}

QelHistoryText::QelHistoryText(const QelTrack& track, const QelHistoryNaming& naming) {
  using Flags = QelHistorySightingFlags;
  // The untrimmed text is kept because the aircraft branch compares the registration with it.
  const std::string displayName = naming.displayName(track);
  name = qelTrimmedNonEmpty(displayName);
  if (track.isInternet()) flags |= Flags::internet;
  if (naming.isEmergency(track)) flags |= Flags::emergency;

  // The unescaped sender goes in first, so it leads the ids. The balloon and glider branches use
  // it again.
  const std::string senderId = QelTrack::unescapedSender(track.sender);
  addId(senderId);

  switch (qelTrackKindFromSource(track.source)) {
    case QelTrackKind::aircraft: {
      const std::optional<QelAircraft> unpacked = track.aircraft.optional();
      // Points into the local optional above, which therefore has to stay in scope for the whole
      // branch.
      const QelAircraft* aircraft = unpacked ? &*unpacked : nullptr;
      const std::optional<std::string> registration = naming.registration(track);
      addId(track.callsign);
      addId(registration);
      // A squawk becomes searchable only when it is an alarm code.
      if (aircraft && aircraft->squawk && history_text_detail::isAlarmSquawk(*aircraft->squawk))
        addId(aircraft->squawk);
      if (aircraft && aircraft->datalink) addId(aircraft->datalink->flight);
      if (aircraft) {
        addWord(aircraft->typeCode);
        addWord(aircraft->typeDescription);
        addWord(aircraft->owner);
      }
      std::optional<std::string> shownRegistration;
      // A registration that already serves as the display name is left out of the detail, so it is
      // not shown twice.
      if (registration && *registration != displayName) shownRegistration = registration;
      detail = qelJoinedDetail({aircraft ? aircraft->typeCode : std::nullopt, shownRegistration});
      break;
    }
    case QelTrackKind::station: {
      // Without the station data, only the name, the sender id and the general flags remain. The
      // vessel, drone, balloon and transit branches stop in the same way.
      if (!track.station) break;
      const QelStation& station = *track.station;
      addId(station.originator);
      addWord(station.comment);
      // The beacon text is used only when the status is absent; a status that is present but blank
      // still wins and adds no word.
      addWord(station.status ? station.status : station.beaconText);
      addWord(station.deviceModel);
      if (station.symbol) addWord(station.symbol->symbolDescription());
      detail = qelJoinedDetail({naming.stationKindName(station), station.deviceModel});
      if (station.isKilled == true) flags |= Flags::killed;
      break;
    }
    case QelTrackKind::vessel: {
      if (!track.vessel) break;
      const QelVessel& vessel = *track.vessel;
      addId(vessel.callsign);
      if (vessel.imo) addId(std::to_string(*vessel.imo));
      const auto typeText = history_text_detail::vesselTypeText(vessel, naming);
      addWord(vessel.destination);
      addWord(typeText);
      detail = qelJoinedDetail({typeText, vessel.callsign});
      if (vessel.name) {
        // The vessel's own name replaces the display name only when something is left after
        // trimming, so a blank one does no harm.
        if (auto vesselName = qelTrimmedNonEmpty(*vessel.name)) name = std::move(vesselName);
      }
      break;
    }
    case QelTrackKind::gps:
      break;
    case QelTrackKind::drone: {
      if (!track.drone) break;
      const QelDrone& drone = *track.drone;
      addId(drone.uasId);
      addId(drone.serialNumber);
      addId(drone.registrationId);
      addId(drone.sessionId);
      addId(drone.operatorId);
      addWord(drone.selfDescription);
      detail = qelJoinedDetail({drone.selfDescription, drone.operatorId});
      if (drone.operatorLocation) flags |= Flags::droneOperator;
      break;
    }
    case QelTrackKind::balloon: {
      if (!track.sonde) break;
      const QelSonde& sonde = *track.sonde;
      addId(sonde.serial);
      // The look-up serial may equal the serial or the sender; addId then drops the repeat.
      addId(naming.sondeLookupSerial(senderId, sonde.type));
      std::optional<std::string> model = naming.sondeModelName(sonde.type, sonde.subtype);
      // A type without a known model name falls back to its raw text, which then serves as both
      // word and detail.
      if (!model) model = sonde.type;
      addWord(model);
      std::optional<std::string> frequency;
      if (sonde.frequency) frequency = naming.frequencyText(*sonde.frequency);
      detail = qelJoinedDetail({model, frequency});
      if (sonde.burstAltitude) flags |= Flags::balloonBurst;
      if (sonde.phase == QelSonde::Phase::landed) flags |= Flags::balloonLanded;
      break;
    }
    case QelTrackKind::transit: {
      if (!track.transit) break;
      const QelTransitVehicle& vehicle = *track.transit;
      addId(vehicle.vehicleId);
      addId(vehicle.label);
      addId(vehicle.licensePlate);
      addWord(vehicle.headsign);
      addWord(vehicle.routeLongName);
      addWord(vehicle.agencyName);
      detail = qelJoinedDetail({vehicle.headsign, vehicle.agencyName});
      // Tells applyRecord to take the detail even when it is absent, so an old headsign does not
      // outlast the trip it belonged to.
      detailIsCurrent = true;
      // The route's short name takes the place of the display name; a vehicle without one keeps
      // the display name.
      if (vehicle.routeShortName) name = vehicle.routeShortName;
      break;
    }
    case QelTrackKind::glider: {
      const QelGlider* glider = track.glider ? &*track.glider : nullptr;
      // Only an explicit false makes a glider unidentified; an absent value, or absent glider
      // data, counts as identified.
      const bool identified = !(glider && glider->identified == false);
      if (glider) addId(glider->address);
      addId(track.icaoAddress());
      // Registration, competition number, model and the two names are held back from an
      // unidentified glider; the sender and address ids are not.
      if (glider && identified) {
        addId(glider->registration);
        addId(glider->competitionNumber);
        addWord(glider->aircraftModel);
        addWord(glider->fanetName);
        addWord(glider->pilotName);
      }
      if (glider) {
        // The summary is taken as the whole detail, without going through qelJoinedDetail.
        detail = naming.gliderSummary(senderId, *glider);
        if (glider->isReceiver == true) flags |= Flags::ognReceiver;
        // This flag makes applyRecord swap the name, ids and words gathered so far for the ones
        // from this track.
        if (!identified) flags |= Flags::notIdentified;
      }
      break;
    }
  }
}

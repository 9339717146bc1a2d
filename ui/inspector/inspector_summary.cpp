/*
 * Gathers what introduces a track: a list of styled text items, an age line, the kind badge's
 * options and the station's APRS messages. items() appends in display order, starting with the
 * origin, going through each record the track carries and ending with the owner; add() drops texts
 * that are absent. Source names, server names and messages come from the track context, the rest
 * from the track itself. The functions keep no state between calls.
 */
#include "ui/inspector/inspector_summary.h"

#include <algorithm>

#include "texts/aircraft_vocabulary.h"
#include "texts/aprs_texts.h"
#include "texts/display_formats.h"
#include "texts/drone_texts.h"
#include "texts/glider_texts.h"
#include "texts/internet_texts.h"
#include "texts/remote_id_vocabulary.h"
#include "texts/sonde_texts.h"
#include "texts/track_names.h"
#include "texts/transit_texts.h"
#include "texts/vessel_texts.h"

namespace inspector_summary_detail {

using Style = QelSummaryItem::Style;

// Takes an optional so that callers can pass a lookup's result straight in; an absent text adds no
// item.
void add(std::vector<QelSummaryItem>& items, const std::optional<std::string>& text, Style style = Style::secondary) {
  if (text) items.push_back({*text, style});
}

void addOrigin(std::vector<QelSummaryItem>& items, const QelTrack& track, const QelTrackContext& context) {
  if (track.isInternet()) {
    const auto name = context.sourceName(track);
    const auto server = context.internetServer(track);
    // The views point into name and server, so both must stay alive until this call returns.
    add(items, qelInternetSourceText(track, name ? std::optional<std::string_view>(*name) : std::nullopt,
                                     server ? std::optional<std::string_view>(*server) : std::nullopt));
    // An internet report stops here, so the source name and the address type below are added for
    // other tracks alone.
    return;
  }
  add(items, qelSourceName(track));
  if (track.kind() == QelTrackKind::aircraft && track.aircraft)
    if (const QelRecordBox<QelAircraftUat> uat = track.aircraft->uat; uat && uat->addressQualifier)
      add(items, addressTypeName(uat->addressQualifier->rawValue));
}

void addDrone(std::vector<QelSummaryItem>& items, const QelDrone& drone) {
  add(items, qelUaTypeName(drone));
  // A serial number is what a drone is expected to send: only the other ID types are worth naming.
  if (drone.idType && *drone.idType != 1) add(items, droneIdTypeName(*drone.idType));
  if (drone.status == 3) add(items, "Emergency", Style::emergency);
}

void addSonde(std::vector<QelSummaryItem>& items, const QelSonde& sonde) {
  add(items, qelSummary(sonde));
  // Encryption takes the place of the flight phase: the return keeps "Ascending" and the like from
  // following it.
  if (sonde.isEncrypted == true) {
    add(items, "Encrypted", Style::emergency);
    return;
  }
  if (!sonde.phase) return;
  switch (*sonde.phase) {
    case QelSonde::Phase::ascending: add(items, "Ascending"); break;
    case QelSonde::Phase::descending: add(items, "Descending"); break;
    case QelSonde::Phase::landed: add(items, "Landed"); break;
  }
}

void addAircraft(std::vector<QelSummaryItem>& items, const QelTrack& track) {
  if (const auto aircraft = track.aircraft.optional()) {
    std::optional<std::string> name;
    if (aircraft->category) name = emitterCategoryName(*aircraft->category);
    // The type code is the fallback when there is no category or the category has no name.
    add(items, name ? name : aircraft->typeCode);
  }
  const auto registration = qelRegistration(track);
  // Skipped when the registration already serves as the track's display name, which would show it
  // twice.
  if (registration && *registration != qelDisplayName(track)) add(items, registration);
}

}  // namespace inspector_summary_detail

namespace QelInspectorSummary {

using namespace inspector_summary_detail;

std::vector<QelSummaryItem> items(const QelTrack& track, const QelTrackContext& context) {
  std::vector<QelSummaryItem> items;
  addOrigin(items, track, context);
  const std::string sender = qelPlainSender(track);
  // The record checks are independent, not a chain of alternatives, so a track with several
  // records contributes items for each of them.
  if (track.vessel) add(items, qelKindName(*track.vessel, sender));
  if (track.glider) {
    add(items, qelSummary(*track.glider, sender));
    for (auto& badge : qelSummaryBadges(*track.glider)) add(items, badge);
  }
  if (track.transit)
    for (auto& part : qelSummaryParts(*track.transit)) add(items, part);
  if (track.drone) addDrone(items, *track.drone);
  if (track.station)
    for (auto& part : qelSummaryParts(*track.station))
      add(items, part, part == "Emergency" ? Style::emergency : Style::secondary);
  if (track.sonde) addSonde(items, *track.sonde);
  if (track.kind() == QelTrackKind::aircraft) addAircraft(items, track);
  // An object's owner is among its station parts already ("by N0CALL").
  if (!qelIsAprsObject(track)) add(items, qelOwnerText(track), Style::tertiary);
  return items;
}

QelAgeLine ageLine(const QelTrack& track, QelDate now) {
  // The track's update time is in reference seconds and must become a date before the age can be
  // taken. An age of "now" shortens the live line to "Live"; an age of "3m" gives "Live · 3m", or
  // "3m ago" once expired.
  const std::string age = ageText(QelDate::fromReferenceSeconds(track.updated), now);
  if (track.expired) return {age + " ago", false};
  return {age == "now" ? std::string("Live") : "Live · " + age, true};
}

QelKindBadge::Options badge(const QelTrack& track, bool isLive) {
  QelKindBadge::Options options;
  options.kind = track.kind();
  // The second step handles negative headings, whose remainder is negative in C++: -10 becomes
  // 350, while 725 becomes 5.
  if (track.heading) options.heading = int((*track.heading % 360 + 360) % 360);
  // Expiry quiets the badge just in a live view; elsewhere an expired track keeps its normal look.
  options.isQuiet = isLive && track.expired;
  options.size = 42;
  const std::optional<QelAircraft> aircraft = track.aircraft.optional();
  // The aircraft's own category has priority; the glider's ADS-B category is used when the
  // aircraft gives none.
  if (aircraft && aircraft->category) options.category = aircraft->category;
  else if (track.glider && track.glider->adsbCategory) options.category = track.glider->adsbCategory;
  if (aircraft) {
    options.addressType = aircraft->addressType;
    if (aircraft->uat) options.qualifier = aircraft->uat->addressQualifier;
  }
  options.isRelayed = qelIsRelayed(track);
  // An expired track in a live view drops its emergency mark, matching the quiet look above.
  // Outside a live view the mark stays.
  options.isEmergency = qelIsEmergency(track) && !(isLive && track.expired);
  if (track.station) options.stationSymbol = track.station->symbol;
  options.isObject = qelIsAprsObject(track);
  options.isInternet = track.isInternet();
  if (track.transit) options.symbolName = qelSymbolName(*track.transit);
  if (track.glider) {
    if (track.glider->aircraftType) options.aircraftType = int(*track.glider->aircraftType);
    options.isReceiver = track.glider->isReceiver == true;
    options.isWeatherStation = qelIsWeatherStation(*track.glider);
  }
  return options;
}

std::vector<QelAprsMessage> stationMessages(const QelTrack& track, const QelTrackContext& context) {
  std::vector<QelAprsMessage> messages = context.aprsMessages(qelPlainSender(track));
  // Telemetry definitions are left out of the list, and the other messages keep the context's
  // order.
  std::erase_if(messages, [](const QelAprsMessage& m) { return m.kind == QelAprsMessage::Kind::telemetryDefinition; });
  return messages;
}

}  // namespace QelInspectorSummary

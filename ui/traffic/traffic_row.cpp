/*
 * Turns a track, its distance, the list's clock and its source name into the texts and badge
 * options of one traffic row, working them out afresh at each call. The detail line has two
 * routes: a detail from one of the track's special records replaces the line, otherwise altitude,
 * speed, heading, vessel state, squawk and relay label are gathered. The free helpers return an
 * empty optional for a part that does not apply, which leaves out its separator too. The
 * accessible text is put together from the same methods that feed the drawn row. Rows are compared
 * by their inputs and not by their texts, so a new field that affects the look has to be compared
 * in looksLike() as well.
 */
#include "ui/traffic/traffic_row.h"

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "texts/aircraft_sections.h"
#include "texts/aircraft_vocabulary.h"
#include "texts/ais_vocabulary.h"
#include "texts/aprs_texts.h"
#include "texts/display_formats.h"
#include "texts/drone_texts.h"
#include "texts/glider_texts.h"
#include "texts/sonde_texts.h"
#include "texts/track_names.h"
#include "texts/transit_texts.h"
#include "texts/vessel_texts.h"

namespace traffic_row_detail {

using Piece = QelTrafficRow::Piece;
constexpr const char* kSeparator = " \u00B7 ";

QString tr(const char* text) { return QCoreApplication::translate("QelTrafficRow", text); }

bool isEmergencySquawk(const std::string& squawk) {
  return squawk == "7500" || squawk == "7600" || squawk == "7700";
}

// The switch has no default: `none`, and a value outside the listed ones, both reach the empty
// result at the end.
std::optional<std::string> emergencyStateTag(QelAircraft::Emergency state) {
  using E = QelAircraft::Emergency;
  switch (state) {
    case E::general:
      return "Emergency";
    case E::lifeguard:
      return "Lifeguard, medical";
    case E::minfuel:
      return "Minimum fuel";
    case E::nordo:
      return "No radio";
    case E::unlawful:
      return "Unlawful interference";
    case E::downed:
      return "Downed aircraft";
    case E::reserved:
      return "Emergency, reserved code";
    case E::none:
      break;
  }
  return std::nullopt;
}

// A drone's horizontal speed in whole knots; nothing for a speed with no sound conversion.
std::optional<int64_t> droneKnots(const QelDrone& drone) {
  if (!drone.speedHorizontal) return std::nullopt;
  // The factor turns metres per second into knots: 10 gives 19.43844 before rounding.
  const double knots = *drone.speedHorizontal * 1.943844;
  // The bound lies just under the largest int64_t (about 9.22e18), so NaN, infinity and huge
  // values are dropped before they are turned into an integer.
  if (!std::isfinite(knots) || std::fabs(knots) >= 9.2e18) return std::nullopt;
  return qelRoundedInteger(knots);
}

// The whole detail of the first record that gives one, in the order the kinds are tried.
std::optional<std::string> recordDetail(const QelTrack& track) {
  // A station's result is final, whereas each record below passes the turn to the next one when it
  // gives no detail.
  if (track.station) return qelTrafficDetail(*track.station);
  if (track.transit)
    if (auto detail = qelTrafficDetail(*track.transit, track.speed)) return detail;
  if (track.drone)
    if (auto detail = qelTrafficDetail(*track.drone, droneKnots(*track.drone), track.altitude))
      return detail;
  if (track.sonde)
    if (auto detail = qelTrafficDetail(*track.sonde)) return detail;
  if (track.glider)
    if (auto detail =
            qelTrafficDetail(*track.glider, qelPlainSender(track), track.altitude, track.speed))
      return detail;
  return std::nullopt;
}

// Tracks of other kinds give their altitude or nothing. Aircraft use another altitude format and,
// once they have an aircraft record, fall back on other facts: ground state first, then altitude,
// category name and type code.
std::optional<std::string> altitudePart(const QelTrack& track) {
  if (track.kind() != QelTrackKind::aircraft) {
    if (track.altitude) return groupedFeetText(*track.altitude);
    return std::nullopt;
  }
  if (!track.aircraft) {
    if (track.altitude) return altitudeText(*track.altitude);
    return std::nullopt;
  }
  const QelAircraft& aircraft = *track.aircraft;
  // Being on the ground hides an altitude that was also reported; an unknown ground state counts
  // as airborne.
  if (aircraft.onGround.value_or(false)) return "GND";
  if (track.altitude) {
    std::string text = altitudeText(*track.altitude);
    if (const auto arrow = qelVerticalTrendArrow(aircraft)) text += " " + *arrow;
    return text;
  }
  // Without an altitude the slot tells what the aircraft is. The type code may itself be absent,
  // and then the part is left out.
  if (aircraft.category)
    if (auto name = emitterCategoryName(*aircraft.category)) return name;
  return aircraft.typeCode;
}

// Takes the first that applies: the navigation status if it has a short name, the off-position
// warning, then the name of the vessel's kind.
std::optional<std::string> vesselPart(const QelTrack& track) {
  if (!track.vessel) return std::nullopt;
  const QelVessel& vessel = *track.vessel;
  if (vessel.navigationStatus)
    if (auto name = navigationStatusShortName(*vessel.navigationStatus)) return name;
  if (vessel.offPosition.value_or(false)) return "Off position";
  return qelKindName(vessel, qelPlainSender(track));
}

// A number that changes exactly when the age text does ("now", then whole seconds, minutes or
// hours), so rows compare ages without writing them.
int64_t ageStep(double updated, QelDate now) {
  const double interval = now.sinceReference - updated;
  // A non-finite interval becomes 0, and the clamp keeps the value within what int64_t holds, so
  // the cast is defined.
  const int64_t n =
      std::isfinite(interval) ? int64_t(std::clamp(std::trunc(interval), -1e15, 1e15)) : 0;
  // The ranges do not overlap: 4 s gives -1, 59 s gives 59, 60 s gives 61, 3599 s gives 119 and
  // 3600 s gives 3601. An update stamped later than `now` has a negative interval and counts as
  // "now".
  if (n < 5) return -1;
  if (n < 60) return n;
  if (n < 3600) return 60 + n / 60;
  return 3600 + n / 3600;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    // Tests the text so far and not the position, so an empty first part brings no leading
    // separator.
    if (!out.empty()) out += kSeparator;
    out += part;
  }
  return out;
}

}  // namespace traffic_row_detail

namespace trd = traffic_row_detail;

// The order decides which word wins: a station's message, a drone's status, then the aircraft. An
// emergency squawk comes before the aircraft's emergency state, so 7600 together with `nordo`
// shows "7600" and not "No radio".
std::optional<std::string> QelTrafficRow::emergencyTag() const {
  if (track->station && track->station->micEMessage == "Emergency") return "Emergency";
  if (track->drone && track->drone->status == 3) return "Emergency";
  if (!track->aircraft) return std::nullopt;
  const QelAircraft& aircraft = *track->aircraft;
  if (aircraft.squawk && trd::isEmergencySquawk(*aircraft.squawk)) return aircraft.squawk;
  if (aircraft.emergency) return trd::emergencyStateTag(*aircraft.emergency);
  return std::nullopt;
}

std::optional<std::string> QelTrafficRow::shownEmergencyTag() const {
  if (isInactive() || !qelIsEmergency(*track)) return std::nullopt;
  return emergencyTag();
}

std::optional<std::string> QelTrafficRow::relayBadge() const {
  // Looks at the newest waypoint alone, and before the aircraft test, so a track without an
  // aircraft record can still get this badge.
  if (!track->waypoints.empty() && track->waypoints.back().adsc().value_or(false)) return "ADS-C";
  if (!track->aircraft) return std::nullopt;
  const QelAircraft aircraft = *track->aircraft;
  if (!aircraft.uat) return std::nullopt;
  // A relayed track whose qualifier has no badge text goes on to the tests below and may still end
  // as "UAT".
  if (qelIsRelayed(*track) && aircraft.uat->addressQualifier)
    if (auto badge = addressTypeRelayBadge(aircraft.uat->addressQualifier->rawValue)) return badge;
  if (aircraft.isFrom1090Format()) return std::nullopt;
  return "UAT";
}

std::optional<std::string> QelTrafficRow::shownOwner() const {
  if (qelIsAprsObject(*track)) return std::nullopt;
  return qelOwnerText(*track);
}

bool QelTrafficRow::hasMessages() const {
  return track->aircraft && track->aircraft.field<&QelAircraft::datalink>().has_value();
}

QelTrafficRow::Pieces QelTrafficRow::detailText() const {
  // This detail is the whole line: no squawk, relay label or other part is added to it.
  if (auto detail = trd::recordDetail(*track))
    return {Piece{std::move(*detail), Piece::Style::plain}};

  std::vector<std::string> parts;
  if (auto altitude = trd::altitudePart(*track)) parts.push_back(std::move(*altitude));
  if (track->speed) parts.push_back(std::to_string(*track->speed) + " kt");
  if (track->heading) {
    char heading[32];
    // Pads to three digits, so 7 reads "007°". The value is not reduced here: 360 stays "360°",
    // while badge() turns it into 0. The buffer has room for any 64-bit number.
    std::snprintf(heading, sizeof heading, "%03lld", static_cast<long long>(*track->heading));
    parts.push_back(std::string(heading) + "\u00B0");
  }
  if (auto vessel = trd::vesselPart(*track)) parts.push_back(std::move(*vessel));

  const auto relay = relayBadge();
  // The suffix brings its own leading separator and `lead` below its own trailing one, so the
  // pieces can be strung together without anything between them.
  const std::string relaySuffix = relay ? trd::kSeparator + *relay : std::string();
  const std::optional<std::string> squawk =
      track->aircraft ? track->aircraft.field<&QelAircraft::squawk>() : std::nullopt;
  if (!squawk) {
    // With no part at all the word for the track's kind stands in, so the line is not left empty
    // before the relay label.
    const std::string text =
        parts.empty() ? std::string(qelTrackKindWord(track->kind())) : trd::joined(parts);
    return {Piece{text + relaySuffix, Piece::Style::plain}};
  }
  Pieces pieces;
  const std::string lead = parts.empty() ? std::string() : trd::joined(parts) + trd::kSeparator;
  // An emergency squawk becomes a piece of its own so that it can have its own style: a speed of
  // 120, squawk 7700 and a UAT badge give "120 kt · ", "7700" and " · UAT". An ordinary squawk
  // stays in a single plain piece.
  if (trd::isEmergencySquawk(*squawk)) {
    if (!lead.empty()) pieces.push_back({lead, Piece::Style::plain});
    pieces.push_back({*squawk, Piece::Style::emergency});
    if (!relaySuffix.empty()) pieces.push_back({relaySuffix, Piece::Style::plain});
  } else {
    pieces.push_back({lead + *squawk + relaySuffix, Piece::Style::plain});
  }
  return pieces;
}

QelTrafficRow::Pieces QelTrafficRow::detailLine() const {
  Pieces pieces = detailText();
  if (sourceName && !sourceName->empty())
    pieces.push_back({trd::tr(" \u00B7 %1").arg(QString::fromStdString(*sourceName)).toStdString(),
                      Piece::Style::source});
  return pieces;
}

QString QelTrafficRow::distanceText() const {
  return miles ? QString::fromStdString(milesText(*miles)) : QStringLiteral(" ");
}

QString QelTrafficRow::ageText() const {
  if (!isInactive()) return trd::tr("Live");
  // The leading `::` is needed: inside the class the plain name would find this method instead of
  // the free function.
  return trd::tr("%1 ago").arg(
      QString::fromStdString(::ageText(QelDate::fromReferenceSeconds(track->updated), now)));
}

QelKindBadge::Options QelTrafficRow::badge() const {
  const QelTrack& t = *track;
  QelKindBadge::Options options;
  options.kind = t.kind();
  // The remainder is taken before the narrowing, so a large heading still fits an int; a negative
  // one keeps its sign.
  if (t.heading) options.heading = int(*t.heading % 360);
  options.isQuiet = t.expired;
  options.size = kBadgeSize;
  if (const auto aircraft = t.aircraft.optional()) {
    options.category = aircraft->category;
    options.addressType = aircraft->addressType;
    if (aircraft->uat) options.qualifier = aircraft->uat->addressQualifier;
  }
  // The glider's category fills in only where the aircraft gave none.
  if (!options.category && t.glider) options.category = t.glider->adsbCategory;
  options.isRelayed = qelIsRelayed(t);
  // Matches the condition in shownEmergencyTag(), so badge and title line stop marking an
  // emergency together when the track expires.
  options.isEmergency = qelIsEmergency(t) && !t.expired;
  if (t.station) options.stationSymbol = t.station->symbol;
  options.isObject = qelIsAprsObject(t);
  options.isInternet = t.isInternet();
  if (t.transit) options.symbolName = qelSymbolName(*t.transit);
  if (t.glider) {
    if (t.glider->aircraftType) options.aircraftType = int(*t.glider->aircraftType);
    options.isReceiver = t.glider->isReceiver.value_or(false);
    options.isWeatherStation = qelIsWeatherStation(*t.glider);
  }
  return options;
}

QString QelTrafficRow::accessibleText() const {
  QStringList parts{QString::fromStdString(qelDisplayName(*track))};
  if (const auto tag = shownEmergencyTag()) parts << QString::fromStdString(*tag);
  if (const auto owner = shownOwner()) parts << QString::fromStdString(*owner);
  if (hasMessages()) parts << trd::tr("Has sent messages");
  parts << QString::fromStdString(plainText(detailLine()));
  // Tested here because distanceText() returns a space without a distance, which would be read as
  // an empty item between two commas.
  if (miles) parts << distanceText();
  parts << ageText();
  return parts.join(QStringLiteral(", "));
}

std::string QelTrafficRow::plainText(const Pieces& pieces) {
  std::string text;
  for (const Piece& piece : pieces) text += piece.text;
  return text;
}

bool QelTrafficRow::looksLike(const QelTrafficRow& other) const {
  if (track != other.track || miles != other.miles || isSelected != other.isSelected ||
      sourceName != other.sourceName)
    return false;
  // A live row shows no age; an inactive one only changes when its age text does.
  return !isInactive() || now == other.now ||
         trd::ageStep(track->updated, now) == trd::ageStep(track->updated, other.now);
}

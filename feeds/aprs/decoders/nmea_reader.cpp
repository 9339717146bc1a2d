/*
 * Turns one NMEA sentence into fields of the draft. The escaped text is stored first and the
 * stored copy is what gets parsed, so a sentence that fails later still leaves its text. After the
 * checksum test, the last three letters of the type choose a branch, which reads fields by index,
 * with 0 being the first field after the type. The helpers give an empty view or nullopt for what
 * they cannot read, so branches need no length checks of their own.
 */
#include "feeds/aprs/decoders/nmea_reader.h"

#include <cmath>
#include <string>
#include <vector>

#include "common/fitting_number.h"
#include "common/text.h"
#include "sources/decoders/nmea.h"

namespace nmea_reader_detail {

using namespace QelAprsDecoder;

// A field past the end reads like a blank one. The view points into `fields`, which must outlive
// it.
std::string_view fieldAt(const std::vector<std::string>& fields, size_t i) {
  return i < fields.size() ? std::string_view(fields[i]) : std::string_view();
}

// ddmm.mmmm or dddmm.mmmm and its hemisphere.
std::optional<double> coordinate(std::string_view value, std::string_view hemisphere,
                                 char negative) {
  const auto v = QelNmea::number(value);
  if (!v) return std::nullopt;
  // Dividing by 100 splits degrees from minutes: 4916.45 gives 49 degrees and 16.45 minutes, so
  // about 49.2742.
  const double degrees = std::trunc(*v / 100);
  double result = degrees + (*v - degrees * 100) / 60;
  // Only a one-letter hemisphere that matches `negative` flips the sign; a blank one leaves the
  // value positive.
  if (hemisphere.size() == 1 && upper(uint8_t(hemisphere[0])) == negative) result = -result;
  return result;
}

// The position of four fields from `first`, within the globe.
std::optional<QelLocation> position(const std::vector<std::string>& fields, size_t first) {
  const auto latitude = coordinate(fieldAt(fields, first), fieldAt(fields, first + 1), 'S');
  const auto longitude = coordinate(fieldAt(fields, first + 2), fieldAt(fields, first + 3), 'W');
  if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180)
    return std::nullopt;
  return QelLocation{*latitude, *longitude};
}

std::optional<int64_t> whole(std::string_view field) {
  const auto v = QelNmea::number(field);
  return v ? cutToInteger(*v) : std::nullopt;
}

// A speed has no sign: one below zero is no speed, however close to zero. Rounded as every other
// speed is.
std::optional<int64_t> speed(std::string_view field) {
  const auto v = QelNmea::number(field);
  return v ? qelRoundedFittingMagnitude<int64_t>(*v) : std::nullopt;
}

// A course of zero counts as none, so north has to arrive as 360.
std::optional<int64_t> course(std::string_view field) {
  const auto v = whole(field);
  return v && *v > 0 ? v : std::nullopt;
}

}  // namespace nmea_reader_detail

namespace QelAprsDecoder {

void decodeNmea(Bytes info, Draft& draft, const Context& context) {
  namespace d = nmea_reader_detail;
  draft.kind = QelAprsPacket::Kind::rawNmea;
  QelStation& station = draft.station;
  station.nmeaSentence = escapedText(info);
  const auto sentence = QelNmea::parse(*station.nmeaSentence);
  if (!sentence || !sentence->isChecksumValid) return;
  // Leaves out the talker in front of the type, so "GPRMC" and "GNRMC" both take the RMC branch.
  const std::string_view type =
      sentence->type.size() > 2 ? std::string_view(sentence->type).substr(sentence->type.size() - 3)
                                : sentence->type;
  const auto& f = sentence->fields;

  if (type == "RMC") {
    // Status "A" marks valid data; with another status the position, speed and course are all left
    // out.
    if (d::fieldAt(f, 1) != "A") return;
    const auto at = d::position(f, 2);
    if (!at) return;
    draft.location = at;
    station.positionForm = QelStation::PositionForm::nmeaRmc;
    station.speed = d::speed(d::fieldAt(f, 6));
    station.course = d::course(d::fieldAt(f, 7));
  } else if (type == "GGA") {
    // Quality 0 means the receiver had no fix.
    const auto fixQuality = qelParseInt64(d::fieldAt(f, 5));
    if (!fixQuality || *fixQuality <= 0) return;
    const auto at = d::position(f, 1);
    if (!at) return;
    draft.location = at;
    station.positionForm = QelStation::PositionForm::nmeaGga;
    const auto metres = QelNmea::number(d::fieldAt(f, 8));
    // GGA gives metres and the station holds feet: 100 m becomes 328.084 and is then cut to 328.
    station.altitude = metres ? cutToInteger(*metres * 3.28084) : std::nullopt;
  } else if (type == "GLL") {
    const std::string_view status = d::fieldAt(f, 5);
    // Some GLL sentences carry no status field, so a blank one is accepted.
    if (!status.empty() && status != "A") return;
    const auto at = d::position(f, 0);
    if (!at) return;
    draft.location = at;
    station.positionForm = QelStation::PositionForm::nmeaGll;
  } else if (type == "VTG") {
    // VTG has no position, so neither the location nor the position form is set here.
    station.course = d::course(d::fieldAt(f, 0));
    station.speed = d::speed(d::fieldAt(f, 4));
  } else if (type == "WPL") {
    const auto at = d::position(f, 0);
    const std::string_view name = d::fieldAt(f, 4);
    if (!at || name.empty()) return;
    // The waypoint's position belongs to the new item alone; the sending station's own location
    // stays unset. The sender is recorded as the item's originator.
    QelAprsPacket item;
    item.kind = QelAprsPacket::Kind::item;
    item.source = context.source;
    item.destination = context.destination.text();
    item.subject = std::string(name);
    item.location = at;
    item.received = context.received;
    item.station.kind = QelStation::Kind::item;
    item.station.originator = context.source;
    item.station.positionForm = QelStation::PositionForm::nmeaWpl;
    item.station.received = context.received;
    item.station.packetCounts["item"] = 1;
    draft.items.push_back(std::move(item));
  }
}

}  // namespace QelAprsDecoder

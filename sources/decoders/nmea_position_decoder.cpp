/*
 * Turns NMEA lines into waypoints, one line at a time, with state carried from line to line. An
 * RMC sentence supplies position, time, speed and heading, and takes its altitude from the last
 * GGA that had one. A GGA sentence makes a waypoint of its own only while hasSeenRmc_ is unset;
 * after that it just refreshes the altitude. Lines must therefore come in the order they were
 * received.
 */
#include "sources/decoders/nmea_position_decoder.h"

#include <cmath>

#include "common/fitting_number.h"
#include "common/text.h"
#include "common/uuid.h"

namespace nmea_position_decoder_detail {

constexpr double kFeetPerMetre = 3.28084;

// The position of two read coordinates, when they lie on the globe like every feed's positions:
// a field such as "99999.0" reads as a finite number of about a thousand degrees.
std::optional<QelLocation> location(const std::optional<double>& latitude,
                                    const std::optional<double>& longitude) {
  if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180)
    return std::nullopt;
  return QelLocation{*latitude, *longitude};
}

// The optional integer value of a field read as a number and rounded, halves away from zero;
// nothing past the waypoint's stored width.
std::optional<int64_t> roundedField(std::string_view field) {
  const std::optional<double> value = QelNmea::number(field);
  if (!value) return std::nullopt;
  return qelRoundedFitting<QelWaypointInteger>(*value);
}

}  // namespace nmea_position_decoder_detail

QelNmeaPositionDecoder::Result QelNmeaPositionDecoder::handleLine(std::string_view line,
                                                                  QelDate now) {
  Result result;
  const std::string_view trimmed = QelNmea::trimWhitespace(line);
  // Blank lines and "!" sentences are passed over without being marked invalid; parse() would
  // refuse them, and they would then count as bad input.
  if (trimmed.empty() || trimmed.front() == '!') return result;
  const std::optional<QelNmea::Sentence> sentence = QelNmea::parse(trimmed);
  if (!sentence || !sentence->isChecksumValid) {
    result.invalid = true;
    return result;
  }
  const std::string_view kind = QelNmea::kind(sentence->type);
  if (kind == "RMC") {
    result.waypoint = rmcReport(*sentence);
    // An RMC that gives no waypoint counts as invalid, even when only its status is not "A". A GGA
    // without a usable fix returns an empty result that is not marked invalid.
    result.invalid = !result.waypoint;
  } else if (kind == "GGA") {
    const std::optional<GgaFix> fix = ggaFix(*sentence, now);
    if (!fix) return result;
    // The altitude is stored before the hasSeenRmc_ test; the other way round, it would stop
    // changing after the first accepted RMC. A GGA without an altitude keeps the earlier one.
    if (fix->altitudeFeet) lastAltitudeFeet_ = fix->altitudeFeet;
    if (hasSeenRmc_) return result;
    QelWaypoint waypoint;
    waypoint.id = qelNewUuidText();
    waypoint.created = fix->time;
    waypoint.sender = sender_;
    waypoint.altitude = lastAltitudeFeet_;
    waypoint.location = fix->location;
    result.waypoint = std::move(waypoint);
  }
  return result;
}

std::optional<QelWaypoint> QelNmeaPositionDecoder::rmcReport(const QelNmea::Sentence& sentence) {
  const auto& f = sentence.fields;
  // Fields count from 0 after the address: time, status, latitude with its hemisphere, longitude
  // with its hemisphere, speed, heading, date. Nine are needed to reach the date in f[8].
  if (f.size() < 9 || f[1] != "A") return std::nullopt;
  const std::optional<QelLocation> location = nmea_position_decoder_detail::location(
      QelNmea::coordinate(f[2], f[3], 'S'), QelNmea::coordinate(f[4], f[5], 'W'));
  if (!location) return std::nullopt;
  const std::optional<QelNmea::Date> date = QelNmea::date(f[8]);
  const std::optional<QelNmea::Time> time = QelNmea::time(f[0]);
  if (!date || !time) return std::nullopt;
  const std::optional<QelDate> created = QelNmea::dateTime(*date, *time);
  if (!created) return std::nullopt;

  // State changes only after every check has passed, so a refused RMC does not stop GGA sentences
  // from making waypoints.
  lastRmcDate_ = QelNmea::utcDate(*created);
  hasSeenRmc_ = true;
  QelWaypoint waypoint;
  waypoint.id = qelNewUuidText();
  waypoint.created = *created;
  waypoint.sender = sender_;
  waypoint.altitude = lastAltitudeFeet_;
  // Speed and heading are optional: a field that does not read leaves its value out, and the
  // waypoint is still made.
  if (const auto speed = QelNmea::number(f[6]))
    waypoint.speed = qelRoundedFittingMagnitude<QelWaypointInteger>(*speed);
  waypoint.heading = nmea_position_decoder_detail::roundedField(f[7]);
  waypoint.location = location;
  return waypoint;
}

std::optional<QelNmeaPositionDecoder::GgaFix> QelNmeaPositionDecoder::ggaFix(
    const QelNmea::Sentence& sentence, QelDate now) const {
  const auto& f = sentence.fields;
  if (f.size() < 10) return std::nullopt;
  const std::optional<QelLocation> location = nmea_position_decoder_detail::location(
      QelNmea::coordinate(f[1], f[2], 'S'), QelNmea::coordinate(f[3], f[4], 'W'));
  if (!location) return std::nullopt;
  const std::optional<int64_t> quality = qelParseInt64(f[5]);
  // A quality of 0 or below, or one that does not read, drops the whole sentence, so its altitude
  // is not remembered either.
  if (!quality || *quality <= 0) return std::nullopt;

  GgaFix fix;
  fix.location = *location;
  // Metres become whole feet: 100 m gives 328.084, stored as 328.
  if (const std::optional<double> metres = QelNmea::number(f[8]))
    fix.altitudeFeet = qelRoundedFitting<QelWaypointInteger>(
        *metres * nmea_position_decoder_detail::kFeetPerMetre);
  std::optional<QelDate> time;
  if (const std::optional<QelNmea::Time> timeOfDay = QelNmea::time(f[0])) {
    // The date of the last RMC is preferred; without one, the day is chosen around `now`. A time
    // that is missing or out of range gives no instant either way, and the fix is then stamped
    // with `now`.
    if (lastRmcDate_) time = QelNmea::dateTime(*lastRmcDate_, *timeOfDay);
    if (!time) time = nearestDateTime(*timeOfDay, now);
  }
  fix.time = time.value_or(now);
  return fix;
}

std::optional<QelDate> QelNmeaPositionDecoder::nearestDateTime(const QelNmea::Time& time,
                                                               QelDate now) {
  const QelNmea::Date today = QelNmea::utcDate(now);
  const std::optional<QelDate> onToday = QelNmea::dateTime(today, time);
  if (!onToday) return std::nullopt;
  // The same time of day a day earlier or later, when that is nearer to now. A day is 86400 s
  // here: a leap second does not change which day is nearest.
  std::optional<QelDate> best = onToday;
  // With now at 00:00:10 and a time of 23:59:58, today's instant lies 86388 s ahead and
  // yesterday's only 12 s back, so yesterday's is taken.
  for (const double shift : {-86400.0, 86400.0}) {
    const QelDate candidate = *onToday + shift;
    // The strict comparison keeps today's instant on a tie, when both lie exactly 12 hours away.
    if (std::fabs(candidate - now) < std::fabs(*best - now)) best = candidate;
  }
  return best;
}

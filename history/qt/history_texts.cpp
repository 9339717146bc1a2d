/*
 * Turns times, counts and sightings of the history into the English texts shown for them. Times
 * are milliseconds since the epoch and pass through one conversion to a zone, so the day a text
 * compares and the day it prints agree. The clock, title and range texts build on the same date
 * formatter, and the longer sentences are put together from those. A reference time, supplied by
 * the caller, decides whether a year is printed and what counts as today. Functions returning an
 * optional give nullopt when there is nothing worth saying.
 */
#include "history/qt/history_texts.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <cmath>
#include <vector>

#include "common/geo.h"
#include "history/history_text.h"
#include "texts/display_formats.h"
#include "texts/drone_texts.h"

namespace history_texts_detail {

QDateTime dateTime(int64_t time, const QTimeZone& zone) {
  // An invalid zone, which a default-constructed QTimeZone is, stands for the system's zone.
  return QDateTime::fromMSecsSinceEpoch(qint64(time), zone.isValid() ? zone : QTimeZone::systemTimeZone());
}

int yearOf(int64_t time, const QTimeZone& zone) { return dateTime(time, zone).date().year(); }

std::string joinedParts(const std::vector<std::string>& parts) {
  std::string text;
  // The separator goes in only once there is text before it, so a single part stands alone.
  for (const std::string& part : parts) text += (text.empty() ? "" : " \u00B7 ") + part;
  return text;
}

std::string countedText(int64_t count, const char* one, const char* many) {
  // Only exactly 1 takes the singular; 0 gives "0 positions".
  return qelLocaleIntegerText(count) + " " + (count == 1 ? one : many);
}

}  // namespace history_texts_detail

std::string historyDateText(int64_t time, std::string_view pattern, const QTimeZone& zone) {
  // A fixed locale keeps month and weekday names English whatever the user's language. It is
  // static so that it is built only once.
  static const QLocale british(QLocale::English, QLocale::UnitedKingdom);
  // The length is passed along because a string_view need not end in a null character.
  const QString format = QString::fromUtf8(pattern.data(), qsizetype(pattern.size()));
  return british.toString(history_texts_detail::dateTime(time, zone), format).toStdString();
}

std::string historyClockText(int64_t time, const QTimeZone& zone) { return historyDateText(time, "HH:mm", zone); }

std::string dayTitleText(int64_t time, int64_t reference, const QTimeZone& zone) {
  using namespace history_texts_detail;
  // Years are compared in the given zone: 23:30 UTC on the last day of a year already belongs to
  // the next year in a zone one hour ahead.
  const bool sameYear = yearOf(time, zone) == yearOf(reference, zone);
  return historyDateText(time, sameYear ? "dddd d MMMM" : "dddd d MMMM yyyy", zone);
}

std::string relativeDayTitleText(int64_t time, int64_t reference, const QTimeZone& zone) {
  using namespace history_texts_detail;
  const QDate day = dateTime(time, zone).date();
  const QDate today = dateTime(reference, zone).date();
  if (day == today) return "Today";
  // Steps back one calendar day instead of 24 hours, so days of 23 or 25 hours at a clock change
  // come out right. Without the validity test, two invalid dates would compare equal.
  if (const QDate yesterday = today.addDays(-1); yesterday.isValid() && day == yesterday) return "Yesterday";
  return dayTitleText(time, reference, zone);
}

std::string sinceText(int64_t time, int64_t reference, const QTimeZone& zone) {
  using namespace history_texts_detail;
  const bool sameYear = yearOf(time, zone) == yearOf(reference, zone);
  return historyDateText(time, sameYear ? "d MMMM" : "d MMMM yyyy", zone);
}

std::string timeRangeText(int64_t first, int64_t last, const QTimeZone& zone) {
  const std::string a = historyClockText(first, zone);
  const std::string b = historyClockText(last, zone);
  // Compares the printed minutes, so 10:05:10 to 10:05:50 gives just "10:05". Days play no part
  // here; heardText is the one that names them.
  return a == b ? a : a + "\u2013" + b;
}

std::string heardText(int64_t first, int64_t last, const std::optional<std::string>& sourceName,
                      int64_t reference, const QTimeZone& zone) {
  using namespace history_texts_detail;
  const std::string a = historyClockText(first, zone);
  const std::string b = historyClockText(last, zone);
  std::string sentence;
  // Within one day the date is said once, and equal minutes shrink to "at 10:05". Across midnight,
  // as from 23:50 to 00:10, each time needs its own date.
  if (dateTime(first, zone).date() == dateTime(last, zone).date()) {
    sentence = "Heard " + (a == b ? "at " + a : a + " to " + b) + " on " + dayTitleText(first, reference, zone);
  } else {
    sentence = "Heard from " + a + " on " + dayTitleText(first, reference, zone) + " to " + b + " on " +
               dayTitleText(last, reference, zone);
  }
  if (sourceName) sentence += " by " + *sourceName;
  return sentence;
}

std::optional<std::string> seenTimesText(const std::optional<QelHistorySeen>& seen, int64_t reference,
                                         const QTimeZone& zone) {
  // A single sighting says nothing about a return, and leaving it out means the fixed word "times"
  // is always right.
  if (!seen || seen->count < 2) return std::nullopt;
  return "Seen " + qelLocaleIntegerText(seen->count) + " times since " + sinceText(seen->first, reference, zone);
}

std::string durationText(int64_t milliseconds) {
  // Units are cut, not rounded: 59999 ms gives "59 s", 60000 gives "1 min" and 5400000 gives "1 h
  // 30 min". A negative span, from times in the wrong order, gives "0 s".
  const int64_t seconds = std::max<int64_t>(milliseconds / 1000, 0);
  if (milliseconds < 60000) return std::to_string(seconds) + " s";
  if (seconds < 3600) return std::to_string(seconds / 60) + " min";
  const int64_t hours = seconds / 3600;
  const int64_t minutes = (seconds / 60) % 60;
  return std::to_string(hours) + " h" + (minutes == 0 ? "" : " " + std::to_string(minutes) + " min");
}

std::optional<std::string> historySummaryText(const QelHistorySighting& sighting,
                                              const std::optional<QelLocation>& receiver) {
  using namespace history_texts_detail;
  const std::string duration = durationText(sighting.tLast - sighting.tFirst);
  const std::optional<std::string> feet =
      sighting.altMax ? std::optional<std::string>(qelLocaleIntegerText(*sighting.altMax) + " ft") : std::nullopt;
  const std::string positions = countedText(sighting.positions, "position", "positions");
  switch (sighting.kind) {
    case QelTrackKind::aircraft:
      if (!sighting.altMax) return std::nullopt;
      return altitudeText(*sighting.altMax);
    case QelTrackKind::station: {
      std::vector<std::string> parts{positions};
      if (sighting.events >= 1) parts.push_back(countedText(sighting.events, "packet", "packets"));
      return joinedParts(parts);
    }
    case QelTrackKind::vessel: {
      if (!sighting.first || !sighting.last) return std::nullopt;
      // Measures from the first position to the last, not along the path, so a ship that went out
      // and came back to its berth reads "stayed put".
      const double miles = qelDistanceMiles(sighting.last->latitude, sighting.last->longitude,
                                            sighting.first->latitude, sighting.first->longitude);
      if (miles < 0.05) return "stayed put";
      return "moved " + milesText(miles);
    }
    case QelTrackKind::gps:
      return positions;
    case QelTrackKind::drone: {
      std::vector<std::string> parts{duration};
      if (feet) parts.push_back(*feet);
      return joinedParts(parts);
    }
    case QelTrackKind::balloon: {
      std::vector<std::string> parts;
      const bool landed = (sighting.flags & QelHistorySightingFlags::balloonLanded) != 0;
      if (sighting.altMax) {
        // The maximum altitude is in feet and balloons are shown in metres: 100000 ft becomes
        // 30480 m.
        const double metres = std::round(static_cast<double>(*sighting.altMax) * 0.3048);
        const std::string height = qelLocaleIntegerText(static_cast<int64_t>(metres)) + " m";
        parts.push_back(((sighting.flags & QelHistorySightingFlags::balloonBurst) != 0 ? "burst " : "up to ") + height);
      }
      if (sighting.last) {
        // With a receiver, the last position is given as distance and direction from it. Without
        // one only a landing can be told, and a balloon still in the air adds no part.
        if (receiver)
          parts.push_back(std::string(landed ? "landed" : "last heard") + " " +
                          distanceAndDirectionText(receiver->latitude, receiver->longitude,
                                                   sighting.last->latitude, sighting.last->longitude));
        else if (landed)
          parts.push_back("landed");
      }
      if (parts.empty()) return std::nullopt;
      return joinedParts(parts);
    }
    case QelTrackKind::transit:
      return duration;
    case QelTrackKind::glider: {
      // An entry flagged as an OGN receiver gets no summary, although it has the kind of a glider.
      if ((sighting.flags & QelHistorySightingFlags::ognReceiver) != 0) return std::nullopt;
      std::vector<std::string> parts;
      if (feet) parts.push_back(*feet);
      parts.push_back(duration);
      return joinedParts(parts);
    }
  }
  // Reached only for a kind value outside the cases above, since each case returns.
  return std::nullopt;
}

// Gives the noun without the number, which is left to the caller. Aircraft and gliders read the
// same for one and for many.
std::string historyKindCountLabel(QelTrackKind kind, int64_t count) {
  const bool one = count == 1;
  switch (kind) {
    case QelTrackKind::aircraft: return "aircraft";
    case QelTrackKind::station: return one ? "APRS station" : "APRS stations";
    case QelTrackKind::vessel: return one ? "ship" : "ships";
    case QelTrackKind::gps: return one ? "receiver position" : "receiver positions";
    case QelTrackKind::drone: return one ? "drone" : "drones";
    case QelTrackKind::balloon: return one ? "balloon" : "balloons";
    case QelTrackKind::transit: return one ? "bus or train" : "buses and trains";
    case QelTrackKind::glider: return "OGN aircraft";
  }
  return "";
}

std::string historyEventCountLabel(QelHistoryEventType type, int64_t count) {
  using E = QelHistoryEventType;
  const bool one = count == 1;
  switch (type) {
    case E::aprsMessage: return one ? "APRS message" : "APRS messages";
    case E::aprsStatus: return one ? "status report" : "status reports";
    case E::aprsWeather: return one ? "weather report" : "weather reports";
    case E::aprsTelemetry: return one ? "telemetry packet" : "telemetry packets";
    case E::acars: return one ? "ACARS message" : "ACARS messages";
    case E::vdl2: return one ? "VDL2 message" : "VDL2 messages";
    case E::fisbProduct: return one ? "FIS-B product" : "FIS-B products";
    case E::aisSafety: return one ? "safety message" : "safety messages";
    case E::droneOperator: return one ? "operator position" : "operator positions";
    case E::balloonBurst: return one ? "burst" : "bursts";
    case E::balloonLanding: return one ? "landing" : "landings";
    case E::emergency: return one ? "emergency" : "emergencies";
  }
  // A value outside the listed types gets an empty label.
  return "";
}

#pragma once
// Turns the lines of a GPS's NMEA stream into position reports of the receiver itself. RMC
// sentences make the reports; GGA sentences keep the altitude current and, until the first RMC
// report, make reports of their own. Every other sentence is read past.
//
// A GGA sentence carries no date: before any RMC date is known it gets the UTC date that puts its
// time of day nearest to now, so a fix read just before or after midnight is not dated a day off.
//
// A position beyond 90° of latitude or 180° of longitude is refused like an unreadable one: an
// RMC sentence with one is invalid, a GGA sentence with one gives no fix.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/date.h"
#include "model/waypoint.h"
#include "sources/decoders/nmea.h"

class QelNmeaPositionDecoder {
 public:
  struct Result {
    std::optional<QelWaypoint> waypoint;  // a position report
    bool invalid = false;                 // the line is to be reported as invalid
  };

  // A GGA fix: position, time and the altitude in feet when the sentence had one.
  struct GgaFix {
    QelLocation location;
    QelDate time;
    std::optional<int64_t> altitudeFeet;
  };

  explicit QelNmeaPositionDecoder(std::string sender) : sender_(std::move(sender)) {}

  // Handles one line as the line reader delivered it; `now` is the current time.
  Result handleLine(std::string_view line, QelDate now);

  // The report of an RMC sentence, or nothing when it gives none (the line is then invalid).
  std::optional<QelWaypoint> rmcReport(const QelNmea::Sentence& sentence);
  // The fix of a GGA sentence, or nothing.
  std::optional<GgaFix> ggaFix(const QelNmea::Sentence& sentence, QelDate now) const;

  const std::string& sender() const { return sender_; }
  const std::optional<QelNmea::Date>& lastRmcDate() const { return lastRmcDate_; }
  const std::optional<int64_t>& lastAltitudeFeet() const { return lastAltitudeFeet_; }
  bool hasSeenRmc() const { return hasSeenRmc_; }

  // The date-time of a time of day on the UTC day (yesterday, today or tomorrow) that puts it
  // nearest to `now`; nothing when the time is not a valid time of day.
  static std::optional<QelDate> nearestDateTime(const QelNmea::Time& time, QelDate now);

 private:
  std::string sender_;
  std::optional<QelNmea::Date> lastRmcDate_;
  std::optional<int64_t> lastAltitudeFeet_;
  bool hasSeenRmc_ = false;
};

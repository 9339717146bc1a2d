#pragma once
// Reads FIS-B product texts into reports. Every function is pure, never throws and may run on any
// thread: a text that does not begin as its kind requires gives nothing; any other missing or
// malformed part leaves only its own fields unset.
//
// Times without year (and mostly without month) are resolved against a reference time given by
// the caller: of the few UTC calendar dates a time can stand for around the reference, the
// nearest wins, the earlier on a tie. Ten-digit NOTAM and SUA times (yyMMddHHmm) need none.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "model/records/fisb_kind.h"
#include "model/records/fisb_text_reports.h"
#include "model/records/fisb_twgo.h"

struct QelFisbTextDecoder {
  // Times.
  static std::optional<QelDate> nearest(const std::vector<QelDate>& candidates, QelDate reference);
  static std::optional<QelDate> nearestDayTime(int64_t day, int64_t hour, int64_t minute, QelDate reference);
  // ddhhmm from the first six characters.
  static std::optional<QelDate> parseGroupTime(std::string_view text, QelDate reference);
  static std::optional<QelDate> nearestDate(const QelFisbRecordTime& time, QelDate reference);
  static std::optional<QelDate> parseTenDigitTime(std::string_view text);
  // ddhh, exactly four digits, minute 0.
  static std::optional<QelDate> dayHourDate(std::string_view text, QelDate reference);

  // NOTAMs, SUA schedules, outages.
  static std::optional<QelNotam> parseNotam(std::string_view text);
  static std::optional<QelSuaSchedule> parseSua(std::string_view text);
  static std::optional<QelFisbUnavailable> parseUnavailable(std::string_view text, QelDate reference);

  // AIRMET, SIGMET, convective SIGMET and CWA headers; G-AIRMET helpers.
  static std::optional<QelAdvisory> parseAdvisory(std::string_view text, QelDate reference);
  static std::vector<std::string> qualifierNames(const std::optional<std::vector<uint8_t>>& qualifiers);
  static std::optional<int> gAirmetForecastHours(std::optional<QelDate> start, std::optional<QelDate> stop);

  // METAR and SPECI, and the weather groups TAF periods share.
  static QelFisbKind kindFromHeader(std::string_view text);
  static std::optional<QelMetar> parseMetar(std::string_view text, QelDate reference);
  static std::vector<std::string> reportTokens(std::string_view text);
  // Tries the weather-group rules on tokens[index]; the tokens it consumed (0, 1 or 2).
  static int parseElement(const std::vector<std::string>& tokens, size_t index, QelWeatherElements& elements);
  struct Wind {
    std::optional<int> direction;
    int speed = 0;
    std::optional<int> gust;
    std::string unit;
  };
  static std::optional<Wind> parseWind(std::string_view token);
  static std::optional<double> parseVisibilityValue(std::string_view text);
  static bool isWeatherGroup(std::string_view token);

  static std::optional<QelTaf> parseTaf(std::string_view text, QelDate reference);

  static std::optional<QelPirep> parsePirep(std::string_view text, QelDate reference);
  static std::optional<QelWindsAloft> parseWindsAloft(std::string_view text, int issueHour, QelDate reference);
  static QelWindsAloft::Level parseWindsLevel(std::string_view group, int altitude);
};

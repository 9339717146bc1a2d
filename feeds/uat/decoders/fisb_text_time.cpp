// Report times: day-hour-minute groups and record times resolved to the nearest UTC date, and
// absolute ten-digit times.

#include "common/text.h"
#include "feeds/uat/decoders/fisb_text_decoder.h"
#include "feeds/uat/decoders/fisb_text_rules.h"
#include "model/records/fisb_record_time.h"

// Turns the digit groups and record times of FIS-B reports into dates. Day-hour groups lack a
// month and year, so the caller's reference date selects the nearest match, while the ten-digit
// form holds a full date and needs no reference. Text that fails the digit checks gives nothing,
// and the calendar search is left to the shared qelFisb functions.
std::optional<QelDate> QelFisbTextDecoder::nearest(const std::vector<QelDate>& candidates, QelDate reference) {
  return qelFisbNearestDate(candidates, reference);
}

std::optional<QelDate> QelFisbTextDecoder::nearestDayTime(int64_t day, int64_t hour, int64_t minute,
                                                          QelDate reference) {
  return qelFisbNearestDayTime(day, hour, minute, reference);
}

std::optional<QelDate> QelFisbTextDecoder::parseGroupTime(std::string_view text, QelDate reference) {
  using namespace qel_fisb_text_rules;
  // Characters after the sixth are not looked at, so 121530Z and 121530 both give day 12, 15:30.
  const auto digits = leadingAsciiDigitPairs(text, 3);
  if (!digits) return std::nullopt;
  return nearestDayTime((*digits)[0], (*digits)[1], (*digits)[2], reference);
}

std::optional<QelDate> QelFisbTextDecoder::dayHourDate(std::string_view text, QelDate reference) {
  using namespace qel_fisb_text_rules;
  // The exact length matters because leadingAsciiDigitPairs accepts longer text and would read
  // only its start.
  if (text.size() != 4) return std::nullopt;
  const auto digits = leadingAsciiDigitPairs(text, 2);
  if (!digits) return std::nullopt;
  return nearestDayTime((*digits)[0], (*digits)[1], 0, reference);
}

std::optional<QelDate> QelFisbTextDecoder::nearestDate(const QelFisbRecordTime& time, QelDate reference) {
  return qelFisbNearestDate(time, reference);
}

std::optional<QelDate> QelFisbTextDecoder::parseTenDigitTime(std::string_view text) {
  using namespace qel_fisb_calendar;
  using namespace qel_fisb_text_rules;
  if (text.size() != 10) return std::nullopt;
  const auto digits = leadingAsciiDigitPairs(text, 5);
  if (!digits) return std::nullopt;
  const auto [yy, month, day, hour, minute] = *digits;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 24 || minute < 0 || minute > 59)
    return std::nullopt;
  const auto date = dateAt(2000 + yy, month, day, minute);
  if (!date) return std::nullopt;
  // Adding the hour as seconds lets hour 24 roll over: 2401312400 becomes midnight on 1 February
  // 2024.
  return *date + double(hour) * 3600;
}

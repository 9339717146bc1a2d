/*
 * Derives from a decoded message what its fields do not say directly, such as a full instant from
 * an ADS-C report's seconds past the hour, without changing the message.
 */
#include "model/records/datalink_message.h"

#include <cmath>
#include <cstdlib>

#include "common/text.h"

bool QelDatalinkMessage::AvlcAddress::isAircraft() const {
  return type && qelAsciiLower(*type).starts_with("aircraft");
}

bool QelDatalinkMessage::hasNoContent() const {
  if (text && !qelTrimWhitespaceAndNewlines(*text).empty()) return false;
  return !adsc && !cpdlc && !mediaAdvisory && !miam;
}

const std::optional<std::string>& QelDatalinkMessage::effectiveRegistration() const {
  // The static empty value lets a reference be returned in every case; otherwise the reference
  // points into the message and must not outlive it.
  static const std::optional<std::string> none;
  if (registration) return registration;
  return arinc622 ? arinc622->aircraft : none;
}

std::optional<std::string> QelCpdlcSummary::elementsText() const {
  if (elements.empty()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += " / ";
    out += elements[i].label;
    if (!elements[i].values.empty()) out += ": " + qelJoined(elements[i].values, ", ");
  }
  return out;
}

QelDate QelAdscReport::time(double secondsPastHour, QelDate near) {
  const double unix = near.unixSeconds();
  if (!std::isfinite(unix) || !std::isfinite(secondsPastHour)) return near;
  // UTC hours are whole multiples of 3600 s since 1970: the calendar has no leap seconds.
  const double hourStart = std::floor(unix / 3600.0) * 3600.0 - QelDate::kReferenceFromUnix;
  std::optional<QelDate> best;
  // With `near` at 12:59:50 and 5 s past the hour, the candidates are 11:00:05, 12:00:05 and
  // 13:00:05; the last wins, being only 15 s ahead.
  for (const double shift : {-3600.0, 0.0, 3600.0}) {
    const QelDate candidate{hourStart + secondsPastHour + shift};
    if (candidate - near > 60) continue;
    if (!best || std::fabs(candidate - near) < std::fabs(*best - near)) best = candidate;
  }
  return best.value_or(near);
}

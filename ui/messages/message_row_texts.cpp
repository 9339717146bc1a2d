/*
 * Works out the wording and symbols a message row shows around the message's own texts. The
 * functions keep no state and treat an empty direction as a third case, shown as the ground. The
 * current moment is passed in rather than read from a clock, so a text depends on the arguments
 * and, for clock times, on the local time zone.
 */
#include "ui/messages/message_row_texts.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "common/airlines.h"
#include "common/text.h"
#include "model/records/datalink_store.h"
#include "texts/display_formats.h"

namespace QelMessageRowTexts {

bool hidesText(QelDatalinkCategory category, bool showFreeText, bool revealsText) {
  return category == QelDatalinkCategory::freeText && !showFreeText && !revealsText;
}

bool isQuietDirection(std::optional<bool> isDownlink, QelDatalinkCategory category) {
  // An empty optional also differs from true, so a message without a direction counts as quiet.
  if (isDownlink != true) return true;
  return category == QelDatalinkCategory::emptyOrLinkTest || category == QelDatalinkCategory::linkManagement ||
         category == QelDatalinkCategory::atn;
}

std::string_view directionSymbol(std::optional<bool> isDownlink) {
  if (!isDownlink) return "dot.radiowaves.left.and.right";
  return *isDownlink ? "arrow.up.right" : "arrow.down.left";
}

std::string_view directionLabel(std::optional<bool> isDownlink) {
  if (!isDownlink) return "Ground";
  return *isDownlink ? "From aircraft" : "To aircraft";
}

std::string timeText(QelDate received, QelDate now, bool showsClockTime) {
  if (!showsClockTime) return ageText(received, now);
  const double unix = received.unixSeconds();
  // Casting a NaN or infinite time to an integer is undefined, so such a time becomes 0. Rounding
  // down keeps times before 1970 in their own second: -0.5 gives -1, not 0.
  const auto seconds = static_cast<std::time_t>(std::isfinite(unix) ? std::floor(unix) : 0);
  std::tm local{};
  localtime_r(&seconds, &local);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", local.tm_hour % 100, local.tm_min % 100);
  return buffer;
}

std::optional<std::string> unmatchedExplanation(const QelDatalinkMessage& m) {
  if (m.aircraftAddress) {
    const std::string name = m.registration ? *m.registration + " (" + *m.aircraftAddress + ")" : *m.aircraftAddress;
    return "No ADS-B track for " + name + " now.";
  }
  // Messages with an address have returned above; this drops those that concern no aircraft, so
  // the reasons below are gathered for aircraft messages alone.
  if (!QelDatalinkStore::concernsAircraft(m)) return std::nullopt;
  std::vector<std::string> reasons;
  if (const auto& name = m.effectiveRegistration())
    reasons.push_back(*name + " hasn't been heard on VDL2, and its registry doesn't give addresses in order");
  if (m.flight) {
    // A flight of blanks trims to nothing and adds no reason.
    const std::string_view trimmed = qelTrimSpacesAndTabs(*m.flight);
    if (!trimmed.empty()) {
      if (const auto callsign = QelAirlines::icaoCallsign(*m.flight))
        reasons.push_back("no aircraft with callsign " + *callsign + " is on the map");
      else
        reasons.push_back("flight " + std::string(trimmed) + "'s airline isn't one the app knows");
    }
  }
  if (reasons.empty()) return "Not matched to an aircraft.";
  return "Not matched: " + qelJoined(reasons, "; ") + ".";
}

}  // namespace QelMessageRowTexts

/*
 * Turns raw fields of a vessel record into display strings. The functions keep no state, and one
 * leans on another only where the kind name falls back to the station name. Those that return an
 * optional give nullopt when the record has nothing to show.
 */
#include "texts/vessel_texts.h"

#include <cmath>
#include <cstdio>

#include "common/display_locale.h"
#include "texts/ais_vocabulary.h"
#include "texts/display_formats.h"
#include "texts/mmsi.h"

std::string_view qelStationName(QelVessel::Station station) {
  switch (station) {
    case QelVessel::Station::classA:
      return "Class A";
    case QelVessel::Station::classB:
      return "Class B";
    case QelVessel::Station::baseStation:
      return "Base station";
    case QelVessel::Station::aidToNavigation:
      return "Aid to navigation";
    case QelVessel::Station::sarAircraft:
      return "SAR aircraft";
  }
  return {};
}

std::optional<std::string> qelKindName(const QelVessel& vessel, std::string_view mmsi) {
  if (vessel.aidType) return aidToNavigationTypeName(*vessel.aidType);
  // Type 0 counts as no type here, so such a ship falls through to its station class, for instance
  // "Class A".
  if (vessel.shipType && *vessel.shipType != 0) return shipTypeShortName(*vessel.shipType);
  if (vessel.station) return std::string(qelStationName(*vessel.station));
  const QelMmsi classified{std::string(mmsi)};
  if (classified.kind == QelMmsi::Kind::ship) return std::nullopt;
  return std::string(qelToString(classified.kind));
}

std::optional<std::string> qelEtaText(const QelVessel& vessel) {
  if (!vessel.etaMonth && !vessel.etaDay && !vessel.etaHour) return std::nullopt;
  std::string out;
  // The month is checked before it becomes a zero-based index. One outside 1 to 12 is passed over,
  // and a day of 14 then reads "Day 14".
  if (vessel.etaMonth && *vessel.etaMonth >= 1 && *vessel.etaMonth <= 12) {
    out = qelCurrentDisplayLocale()->shortMonthNames[size_t(*vessel.etaMonth - 1)];
    if (vessel.etaDay) out += " " + std::to_string(*vessel.etaDay);
  } else if (vessel.etaDay) {
    out = "Day " + std::to_string(*vessel.etaDay);
  }
  if (vessel.etaHour) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld UTC",
                  static_cast<long long>(*vessel.etaHour),
                  static_cast<long long>(vessel.etaMinute.value_or(0)));
    if (!out.empty()) out += ", ";
    out += buffer;
  }
  return out;
}

std::optional<std::string> qelRateOfTurnText(const QelVessel& vessel) {
  if (!vessel.rateOfTurn) return std::nullopt;
  const int64_t r = *vessel.rateOfTurn;
  if (r == 0) return "None";
  if (r == 127) return "Starboard, over 10°/min";
  if (r == -127) return "Port, over 10°/min";
  // Undoes the square-root scaling of the value: 17 / 4.733 is about 3.59, squared about 12.9.
  // Squaring drops the sign, so the direction word comes from r itself.
  const double rate = std::pow(std::fabs(double(r)) / 4.733, 2);
  return std::string(r > 0 ? "Starboard " : "Port ") + unitValueText("°/min", rate);
}

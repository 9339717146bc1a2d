/*
 * Answers questions about a station record, such as whether it moves or says anything descriptive,
 * and converts it to and from JSON through the shared record helpers.
 */
#include "model/aprs/station.h"

#include "model/aprs/aprs_json.h"

namespace station_detail {

// An absent kind compares unequal to both, so it is treated like a plain station.
bool isObjectOrItem(const std::optional<QelStation::Kind>& kind) {
  return kind == QelStation::Kind::object || kind == QelStation::Kind::item;
}

}  // namespace station_detail

bool QelStation::isMobile() const {
  if (station_detail::isObjectOrItem(kind)) return false;
  if (positionForm == PositionForm::micE) return true;
  if (course) return true;
  // A speed of zero does not settle it; the symbol still decides.
  if (speed && *speed > 0) return true;
  if (!symbol) return false;
  // The categories before weather (vehicle, aircraft, balloon, boat, person) are the moving ones.
  return symbol->category() < QelAprsSymbol::Category::weather;
}

bool QelStation::hasInformation() const {
  // Each optional counts by being present, whatever it holds: isKilled set to false is still
  // information.
  return symbol || deviceModel || status || capabilities || telemetryDefinition || phg ||
         frequencyMHz || comment || weather || telemetry || isKilled || micEMessage || rangeMiles ||
         area || query || userDefinedData || lastInvalidData || beaconText ||
         station_detail::isObjectOrItem(kind);
}

int QelStation::symbolRank(QelAprsSymbol::Source source) {
  switch (source) {
    case QelAprsSymbol::Source::information: return 3;
    case QelAprsSymbol::Source::destination: return 2;
    case QelAprsSymbol::Source::ssid: return 1;
  }
  // Reached only by a value outside the enumeration, which ranks below every named source.
  return 0;
}

QelJsonValue QelStation::toJson() const { return qelAprsRecordToJson(*this); }

QelStation QelStation::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelStation>(json);
}

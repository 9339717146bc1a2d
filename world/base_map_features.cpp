/*
 * Reads parsed GeoJSON one feature at a time and turns outlines into boundary and aeroway records.
 * Country files go straight from bytes to boundaries. Aeroways need ordered passes: runways yield
 * the ids of airports with a qualifying runway, airports translate those ids to ICAO codes, and
 * appendAeroway() keeps the features whose id is in the set it is given. A set must be complete
 * before the next pass reads it, or airports are missed.
 */
#include "world/base_map_features.h"

#include <optional>

#include "common/bundled_resource.h"
#include "common/uuid.h"

namespace base_map_features_detail {

// The "coordinates" of a usable Polygon feature: an array of at least one ring, every ring an
// array of positions, every position an array of numbers. Null otherwise.
const QelJsonValue* polygonRings(const QelJsonValue& feature) {
  const QelJsonValue* geometry = feature.find("geometry");
  if (!geometry || !geometry->isObject()) return nullptr;
  const QelJsonValue* coordinates = geometry->find("coordinates");
  if (!coordinates || !coordinates->isArray() || coordinates->elements().empty()) return nullptr;
  // The nesting alone decides. A point [8.5, 47.4] fails because 8.5 is no ring, a line string
  // [[8.5, 47.4], [8.6, 47.5]] because 8.5 is no position, and a multi-polygon because an array
  // stands where a number is expected. An empty ring passes here; the functions that build records
  // drop it by its count of positions.
  for (const QelJsonValue& ring : coordinates->elements()) {
    if (!ring.isArray()) return nullptr;
    for (const QelJsonValue& position : ring.elements()) {
      if (!position.isArray()) return nullptr;
      for (const QelJsonValue& number : position.elements())
        if (!number.isNumber()) return nullptr;
    }
  }
  return coordinates;
}

bool isFeature(const QelJsonValue& feature) {
  const QelJsonValue* type = feature.find("type");
  return type && type->isString() && type->text() == "Feature";
}

const QelJsonValue* properties(const QelJsonValue& feature) {
  const QelJsonValue* value = feature.find("properties");
  return value && value->isObject() ? value : nullptr;
}

std::optional<std::string> stringProperty(const QelJsonValue& properties, std::string_view key) {
  const QelJsonValue* value = properties.find(key);
  if (!value || !value->isString()) return std::nullopt;
  return std::string(value->text());
}

// The kept positions of the outer ring.
std::vector<QelLocation> outerRing(const QelJsonValue& rings) {
  // Relies on polygonRings() having accepted the value: front() on an empty array would be
  // undefined, and the ring and its positions are known to be arrays.
  const std::vector<QelJsonValue>& ring = rings.elements().front().elements();
  std::vector<QelLocation> locations;
  locations.reserve(ring.size());
  for (const QelJsonValue& position : ring) {
    const std::vector<QelJsonValue>& numbers = position.elements();
    if (numbers.size() < 2) continue;
    const auto longitude = numbers[0].doubleValue();
    const auto latitude = numbers[1].doubleValue();
    // A number too large for a double reads as absent; such a position is unusable too.
    if (!longitude || !latitude) continue;
    // The order is swapped here: [8.5, 47.4] becomes latitude 47.4, longitude 8.5. A third number,
    // such as an altitude, is ignored.
    locations.push_back(QelLocation{*latitude, *longitude});
  }
  return locations;
}

}  // namespace base_map_features_detail

namespace QelBaseMapFeatures {

namespace detail = base_map_features_detail;

const std::vector<QelJsonValue>* features(const QelJsonValue& document) {
  const QelJsonValue* list = document.find("features");
  if (!list || !list->isArray()) return nullptr;
  // One entry that is no object rejects the whole list, so the readers can look up keys in a
  // feature without testing it first.
  for (const QelJsonValue& feature : list->elements())
    if (!feature.isObject()) return nullptr;
  return &list->elements();
}

std::vector<QelBoundary> readCountryFile(const std::string& path, const std::string& name) {
  const std::vector<uint8_t> bytes = QelBundledResource::readResolved(path);
  const auto document = QelJsonValue::parse(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!document) throw Error("The data isn't valid JSON: " + name);
  std::vector<QelBoundary> boundaries;
  if (const auto* list = features(*document))
    for (const QelJsonValue& feature : *list) appendBoundary(feature, name, boundaries);
  return boundaries;
}

void appendBoundary(const QelJsonValue& feature, const std::string& name,
                    std::vector<QelBoundary>& boundaries) {
  if (!detail::isFeature(feature)) return;
  const QelJsonValue* rings = detail::polygonRings(feature);
  if (!rings) return;
  std::vector<QelLocation> locations = detail::outerRing(*rings);
  if (locations.size() < 2) return;
  // Taken before the move, because the braces are evaluated left to right and size() would then
  // read the moved-from vector.
  const auto count = static_cast<uint64_t>(locations.size());
  boundaries.push_back(QelBoundary{name, std::move(locations), count});
}

void collectPavedAirport(const QelJsonValue& runway, std::unordered_set<std::string>& pavedAirportIds) {
  if (!detail::isFeature(runway)) return;
  const QelJsonValue* props = detail::properties(runway);
  if (!props || !detail::polygonRings(runway)) return;
  const auto airport = detail::stringProperty(*props, "AIRPORT_ID");
  const QelJsonValue* length = props->find("LENGTH");
  const auto surface = detail::stringProperty(*props, "COMP_CODE");
  // A length must be a whole JSON number: 5000.5 or "5000" count as missing.
  if (!airport || !length || !length->isNumber() || !surface) return;
  const auto meters = length->intValue();
  // The limit is inclusive: 5000 counts, 4999 does not. One qualifying runway is enough, and
  // further ones of the same airport leave the set unchanged.
  if (!meters || *meters < kPavedRunwayMinLength) return;
  if (*surface == "ASPH" || *surface == "CONC") pavedAirportIds.insert(*airport);
}

void collectPavedAirportIcao(const QelJsonValue& airport,
                             const std::unordered_set<std::string>& pavedAirportIds,
                             std::unordered_set<std::string>& pavedAirportIcaoIds) {
  if (!detail::isFeature(airport)) return;
  const QelJsonValue* props = detail::properties(airport);
  if (!props) return;
  const auto globalId = detail::stringProperty(*props, "GLOBAL_ID");
  const auto icaoId = detail::stringProperty(*props, "ICAO_ID");
  if (!globalId || !icaoId) return;
  // Joins the two files: a runway whose AIRPORT_ID is "A1" admits the airport whose GLOBAL_ID is
  // "A1", and that airport's ICAO_ID goes into the second set.
  if (pavedAirportIds.contains(*globalId)) pavedAirportIcaoIds.insert(*icaoId);
}

void appendAeroway(const QelJsonValue& feature, std::string_view idKey,
                   const std::unordered_set<std::string>& allowedIds,
                   std::vector<QelAeroway>& aeroways) {
  if (!detail::isFeature(feature)) return;
  const QelJsonValue* props = detail::properties(feature);
  const QelJsonValue* rings = detail::polygonRings(feature);
  if (!props || !rings) return;
  // The key and the set must stand for the same kind of id, since the text is looked up exactly as
  // it is; a feature without the property is skipped.
  const auto id = detail::stringProperty(*props, idKey);
  if (!id || !allowedIds.contains(*id)) return;
  std::string uuid = qelNewUuidText();
  std::vector<QelLocation> locations = detail::outerRing(*rings);
  if (locations.size() < 2) return;
  aeroways.push_back(QelAeroway{std::move(uuid), std::move(locations), 0});
}

}  // namespace QelBaseMapFeatures

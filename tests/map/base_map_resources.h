#pragma once
// The shipped base map read the way the world reads it at start-up (country outlines from the
// "Countries" GeoJSON folder, the "Boundaries" rings, roads, and the runway outlines of airports
// with a long paved runway), with the projection fitted over the boundary rings. Tests and
// benchmarks of the map engine run on this real data set.

#include <set>
#include <string>
#include <vector>

#include "common/bundled_resource.h"
#include "common/json_value.h"
#include "common/mercator_projection.h"
#include "common/roadway.h"
#include "map/aeroway.h"
#include "map/boundary.h"

struct QelBaseMapResources {
  std::vector<QelBoundary> countries;
  std::vector<QelBoundary> boundaries;
  std::vector<QelRoadway> roadways;
  std::vector<QelAeroway> aeroways;
  QelMercatorProjection projection;
};

namespace base_map_resources_detail {

inline QelJsonValue readJson(const std::string& path) {
  const std::vector<uint8_t> bytes = QelBundledResource::readResolved(path);
  std::optional<QelJsonValue> json = QelJsonValue::parse(QelBundledResource::text(bytes));
  return json ? *json : QelJsonValue();
}

// The outer ring of a polygon feature, longitude first; empty when the feature is not one.
inline std::vector<QelLocation> outerRing(const QelJsonValue& feature) {
  std::vector<QelLocation> locations;
  const QelJsonValue* type = feature.find("type");
  const QelJsonValue* geometry = feature.find("geometry");
  if (!type || type->text() != "Feature" || !geometry) return locations;
  const QelJsonValue* coordinates = geometry->find("coordinates");
  if (!coordinates || coordinates->elements().empty()) return locations;
  for (const QelJsonValue& position : coordinates->elements().front().elements()) {
    const auto& numbers = position.elements();
    if (numbers.size() < 2) continue;
    const auto longitude = numbers[0].doubleValue();
    const auto latitude = numbers[1].doubleValue();
    if (longitude && latitude) locations.push_back(QelLocation{*latitude, *longitude});
  }
  return locations;
}

inline std::string property(const QelJsonValue& feature, std::string_view key) {
  const QelJsonValue* properties = feature.find("properties");
  const QelJsonValue* value = properties ? properties->find(key) : nullptr;
  return value && value->isString() ? std::string(value->text()) : std::string();
}

}  // namespace base_map_resources_detail

// Reads everything from the resource folder `folder` (it points the resource look-up there).
inline QelBaseMapResources qelLoadBaseMapResources(const std::string& folder) {
  namespace detail = base_map_resources_detail;
  QelBundledResource::setDirectory(folder);
  QelBaseMapResources r;

  const std::string countries = folder + "/Countries";
  for (const std::string& name : QelBundledResource::loadDirectory(countries)) {
    const QelJsonValue json = detail::readJson(countries + "/" + name);
    const QelJsonValue* features = json.find("features");
    if (!features) continue;
    for (const QelJsonValue& feature : features->elements()) {
      std::vector<QelLocation> ring = detail::outerRing(feature);
      if (ring.size() < 2) continue;
      const uint64_t count = ring.size();
      r.countries.push_back(QelBoundary{name, std::move(ring), count});
    }
  }

  r.boundaries = QelBoundary::loadBoundaries();
  for (const QelBoundary& b : r.boundaries)
    for (const QelLocation& l : b.locations) r.projection.extend(l);

  if (auto bytes = QelBundledResource::readResource("Roadways.json"))
    r.roadways = QelRoadway::listFromJsonText(QelBundledResource::text(*bytes));

  // An airport's runways are all drawn once one of them is paved and at least 5000 ft long.
  const QelJsonValue runways = detail::readJson(folder + "/Runways.json");
  const QelJsonValue* features = runways.find("features");
  std::set<std::string> paved;
  if (features) {
    for (const QelJsonValue& feature : features->elements()) {
      const QelJsonValue* properties = feature.find("properties");
      const QelJsonValue* length = properties ? properties->find("LENGTH") : nullptr;
      const std::string surface = detail::property(feature, "COMP_CODE");
      if (length && length->intValue().value_or(0) >= 5000 && (surface == "ASPH" || surface == "CONC"))
        paved.insert(detail::property(feature, "AIRPORT_ID"));
    }
    for (const QelJsonValue& feature : features->elements()) {
      if (!paved.contains(detail::property(feature, "AIRPORT_ID"))) continue;
      std::vector<QelLocation> ring = detail::outerRing(feature);
      if (ring.size() < 2) continue;
      r.aeroways.push_back(QelAeroway{std::to_string(r.aeroways.size()), std::move(ring), 0});
    }
  }
  QelBundledResource::setDirectory(std::nullopt);
  return r;
}

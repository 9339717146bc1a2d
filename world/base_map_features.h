#pragma once
// The GeoJSON readers of the base map: country outlines become QelBoundary records; runways and
// taxiways become QelAeroway records, but only those of airports with at least one paved runway of
// 5000 or more (an airport's other runways are then drawn too, whatever their length or surface,
// and its taxiways when the airports file lists its ICAO code).
//
// Only the first ring of a Polygon's "coordinates" is used; any other nesting (a point, a line
// string, a multi-polygon, a value of another type anywhere in it) makes the feature not match.
// Positions are longitude first; one with fewer than two numbers is skipped, and a feature needs
// two kept positions to yield a record. A feature that breaks a rule is skipped silently.
//
// Main thread (the world's base-map loading), or any one thread: no shared state.

#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/json_value.h"
#include "map/aeroway.h"
#include "map/boundary.h"

namespace QelBaseMapFeatures {

// A base-map file that is not JSON at all (truncated, damaged).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One country file: `path` without any ".lzfse" (the plain file wins). Throws
// QelBundledResource::Error when the file cannot be read or decompressed, Error when it is not
// JSON. A top level of another shape (not an object, no "features", "features" not an array of
// objects) yields no outlines and is no error.
std::vector<QelBoundary> readCountryFile(const std::string& path, const std::string& name);

// The features of a parsed FeatureCollection, or null when the top level does not have that
// shape.
const std::vector<QelJsonValue>* features(const QelJsonValue& document);

// The readers of one feature each; they add to what they are given or skip the feature.
void appendBoundary(const QelJsonValue& feature, const std::string& name,
                    std::vector<QelBoundary>& boundaries);
void collectPavedAirport(const QelJsonValue& runway, std::unordered_set<std::string>& pavedAirportIds);
void collectPavedAirportIcao(const QelJsonValue& airport,
                             const std::unordered_set<std::string>& pavedAirportIds,
                             std::unordered_set<std::string>& pavedAirportIcaoIds);
void appendAeroway(const QelJsonValue& feature, std::string_view idKey,
                   const std::unordered_set<std::string>& allowedIds,
                   std::vector<QelAeroway>& aeroways);

// The qualifying runway: this long at least, and one of these surfaces (exact).
inline constexpr int64_t kPavedRunwayMinLength = 5000;

}  // namespace QelBaseMapFeatures

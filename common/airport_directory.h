#pragma once
// A read-only directory of airports by code, read from the resource file "Airports.json" (a GeoJSON
// feature collection). Immutable once built, so one instance is shared between threads through a
// shared_ptr<const QelAirportDirectory>; common/qt/airport_directory_cache.h loads it once per
// process.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QelAirportDirectory {
 public:
  struct Airport {
    std::string ident;                // property "IDENT"
    std::optional<std::string> icao;  // property "ICAO_ID"; never empty
    std::string name;                 // property "NAME", else the identifier
    std::optional<std::string> city;  // property "SERVCITY"
    std::optional<std::string> state; // property "STATE"
    double latitude = 0;              // degrees, second coordinate of the point
    double longitude = 0;             // degrees, first coordinate

    friend bool operator==(const Airport&, const Airport&) = default;
  };

  // Files each airport, in list order, under its identifier and then under its ICAO indicator; the
  // first airport to claim a code keeps it, whichever way it claimed it.
  explicit QelAirportDirectory(std::vector<Airport> airports);

  // The bytes of "Airports.json". Nothing when they are not JSON, the top level is not an object,
  // or "features" is missing or not an array. Features without "properties", a string "IDENT",
  // "geometry" or at least two numeric coordinates are skipped.
  static std::shared_ptr<const QelAirportDirectory> parse(std::span<const uint8_t> bytes);
  static std::shared_ptr<const QelAirportDirectory> parse(std::string_view text);

  // Finds and reads the shipped resource (decompressing it as needed) and parses it; nothing when
  // any step fails. Blocking: call it off the main thread.
  static std::shared_ptr<const QelAirportDirectory> readResource();

  // The airport under `code` exactly (case-sensitive, untrimmed); failing that, for a four-letter
  // code starting with "K", the airport under the other three letters.
  std::optional<Airport> airport(std::string_view code) const;

 private:
  struct CodeHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
  };

  const Airport* find(std::string_view code) const;

  std::vector<Airport> airports_;
  // Code -> position in airports_.
  std::unordered_map<std::string, uint32_t, CodeHash, std::equal_to<>> byCode_;
};

template <>
struct std::hash<QelAirportDirectory::Airport> {
  size_t operator()(const QelAirportDirectory::Airport& a) const noexcept;
};

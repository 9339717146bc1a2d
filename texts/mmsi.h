#pragma once
// An MMSI text classified by its leading digits (ship, coast station, SAR aircraft, beacon ...),
// with the Maritime Identification Digits that name its flag country.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/record_fields.h"

struct QelMmsi {
  enum class Kind {
    ship,
    coastStation,
    groupOfShips,
    sarAircraft,
    aidToNavigation,
    auxiliaryCraft,
    searchAndRescueTransmitter,
    manOverboard,
    epirb,
  };

  std::string value;
  Kind kind = Kind::ship;
  std::optional<int> mid;

  // Never fails: any text is classified by its prefix.
  explicit QelMmsi(std::string text);

  friend bool operator==(const QelMmsi&, const QelMmsi&) = default;
};

template <>
struct QelEnumStrings<QelMmsi::Kind> {
  using K = QelMmsi::Kind;
  static constexpr std::pair<K, std::string_view> values[] = {
      {K::ship, "Ship"},
      {K::coastStation, "Coast station"},
      {K::groupOfShips, "Group of ships"},
      {K::sarAircraft, "SAR aircraft"},
      {K::aidToNavigation, "Aid to navigation"},
      {K::auxiliaryCraft, "Auxiliary craft"},
      {K::searchAndRescueTransmitter, "AIS-SART"},
      {K::manOverboard, "Man overboard beacon"},
      {K::epirb, "EPIRB"}};
};

size_t qelHash(const QelMmsi& mmsi);

// The flag country or territory of a MID, or nothing for an unallocated one.
std::optional<std::string_view> midCountryName(std::optional<int> mid);

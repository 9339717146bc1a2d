#pragma once
// An APRS map symbol: a table character and a code character, with where it came from. Its drawing
// category, description and course rule are pure look-ups on tables built once per process.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "common/json_value.h"
#include "common/record_fields.h"

class QelAprsSymbolIndex;

#define QEL_APRS_SYMBOL_FIELDS(F) \
  F(std::string, table)           \
  F(std::string, code)            \
  F(QelAprsSymbol::Source, source)

struct QelAprsSymbol {
  // Stored and shown by its raw text.
  enum class Source { information, destination, ssid };

  // The order matters: the categories before `weather` are the moving ones.
  enum class Category { vehicle, aircraft, balloon, boat, person, weather, digipeater, gateway, home, emergency, other };

  // table: "/" primary, "\" alternate, any other character an overlay on the alternate table.
  QEL_RECORD_FIELDS(QelAprsSymbol, QEL_APRS_SYMBOL_FIELDS)

  friend bool operator==(const QelAprsSymbol&, const QelAprsSymbol&) = default;

  Category category() const;
  // Absent means the symbol is unknown. The index defaults to the shared one.
  std::optional<std::string> symbolDescription() const;
  std::optional<std::string> symbolDescription(const QelAprsSymbolIndex& index) const;
  // Whether the map turns the glyph to the reported course.
  bool usesCourse() const;

  // The symbol that a destination address text (SSID included) names when the information field
  // has none: "GPSCnn"/"GPSEnn" numbered, or GPS/SPC/SYM plus a two-character code from the index.
  static std::optional<QelAprsSymbol> fromDestination(std::string_view destination, bool carriesMicE);
  static std::optional<QelAprsSymbol> fromDestination(std::string_view destination, bool carriesMicE,
                                                      const QelAprsSymbolIndex& index);
  // The primary-table symbol for source SSIDs 1 to 15.
  static std::optional<QelAprsSymbol> fromSsid(std::string_view ssid);

  // Overlay character followed by the code -> description (110 entries).
  static const std::map<std::string, std::string, std::less<>>& overlayDescriptions();
  // Primary-table codes of moving stations, and those of the alternate table (and any overlay).
  static const std::set<std::string, std::less<>>& mobileCodes();
  static const std::set<std::string, std::less<>>& alternateMobileCodes();

  QelJsonValue toJson() const;
  // Throws QelJsonDecodeError when a member is missing or of the wrong type.
  static QelAprsSymbol fromJson(const QelJsonValue& json);
};

template <>
struct QelEnumStrings<QelAprsSymbol::Source> {
  static constexpr std::pair<QelAprsSymbol::Source, std::string_view> values[] = {
      {QelAprsSymbol::Source::information, "information"},
      {QelAprsSymbol::Source::destination, "destination"},
      {QelAprsSymbol::Source::ssid, "ssid"}};
};

template <>
struct std::hash<QelAprsSymbol> {
  size_t operator()(const QelAprsSymbol& symbol) const noexcept { return qelRecordHash(symbol); }
};

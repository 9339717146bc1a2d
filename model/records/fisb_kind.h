#pragma once
// The vocabulary of FIS-B products: what a stored product or grid is (QelFisbKind, in its sort
// order), the group of the weather list it shows under (QelFisbCategory), the display name of a
// product identifier, the flight category of an observation, and how long each kind is kept after
// it was last heard. The raw values are stored (kinds) or kept in settings (categories).

#include <array>
#include <optional>
#include <string>
#include <string_view>

enum class QelFisbKind {
  metar, speci, taf, pirep, winds, otherText,
  notamD, notamFdc, notamTfr, notamTra, notamTmoa, unavailable,
  airmet, sigmet, convectiveSigmet, cwa, gAirmet, sua,
  nexradRegional, nexradConus, icingLow, icingHigh, cloudTops, turbulenceLow, turbulenceHigh, lightning,
  unknown,
};

inline constexpr std::array<std::string_view, 27> kQelFisbKindRawValues = {
    "metar", "speci", "taf", "pirep", "winds", "otherText",
    "notamD", "notamFdc", "notamTfr", "notamTra", "notamTmoa", "unavailable",
    "airmet", "sigmet", "convectiveSigmet", "cwa", "gAirmet", "sua",
    "nexradRegional", "nexradConus", "icingLow", "icingHigh", "cloudTops", "turbulenceLow", "turbulenceHigh",
    "lightning", "unknown"};

inline std::string_view qelFisbKindToString(QelFisbKind kind) { return kQelFisbKindRawValues[size_t(kind)]; }

inline std::optional<QelFisbKind> qelFisbKindFromString(std::string_view text) {
  for (size_t i = 0; i < kQelFisbKindRawValues.size(); ++i)
    if (kQelFisbKindRawValues[i] == text) return QelFisbKind(i);
  return std::nullopt;
}

// The groups of the weather list, in the order it offers them; the raw value is the title.
enum class QelFisbCategory { metar, taf, pirep, winds, advisories, notams, sua, graphics, stations, other };

inline constexpr std::array<std::string_view, 10> kQelFisbCategoryRawValues = {
    "METARs", "TAFs", "PIREPs", "Winds", "Advisories", "TFRs and NOTAMs", "SUA", "Graphics", "Stations", "Other"};

inline std::string_view qelFisbCategoryToString(QelFisbCategory category) {
  return kQelFisbCategoryRawValues[size_t(category)];
}
std::optional<QelFisbCategory> qelFisbCategoryFromString(std::string_view text);

// The display title of a kind ("METAR", "NEXRAD regional", "Unknown product"...).
std::string_view qelFisbKindTitle(QelFisbKind kind);
QelFisbCategory qelFisbKindCategory(QelFisbKind kind);
// The kind of a global-block grid product; none for any identifier that makes no grid.
std::optional<QelFisbKind> qelFisbKindFromGridProductId(int productId);
// Seconds a product or grid of the kind is kept after it was last heard.
double qelFisbKindKeepTime(QelFisbKind kind);
// The display name of a FIS-B product identifier; "Product <n>" for an unlisted one.
std::string qelFisbProductName(int productId);

enum class QelFlightCategory { vfr, mvfr, ifr, lifr };

inline std::string_view qelFlightCategoryToString(QelFlightCategory category) {
  constexpr std::array<std::string_view, 4> names = {"VFR", "MVFR", "IFR", "LIFR"};
  return names[size_t(category)];
}
// The flight category of a ceiling in feet and a visibility in statute miles; none when both are
// missing. A missing value never decides on its own.
std::optional<QelFlightCategory> qelFlightCategoryClassify(std::optional<int> ceiling,
                                                           std::optional<double> visibility);

#pragma once
// The kinds of FIS-B products, in their sort order; the raw values are stored.

#include <array>
#include <optional>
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

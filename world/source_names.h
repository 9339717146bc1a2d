#pragma once
// The closed set of names under which the world files what a source reports, and the application's
// version text that the internet readers put into their login lines.

#include <QtCore/QVariant>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/record_fields.h"

// The raw value is the name's text form; tracks carry it as their `source`.
enum class QelWorldSourceName { adsb, aprs, nmea, ais, uat, rid, sonde, acars, vdl2, transit, ogn };

template <>
struct QelEnumStrings<QelWorldSourceName> {
  using N = QelWorldSourceName;
  static constexpr std::pair<N, std::string_view> values[] = {
      {N::adsb, "adsb"},   {N::aprs, "aprs"},   {N::nmea, "nmea"},   {N::ais, "ais"},
      {N::uat, "uat"},     {N::rid, "rid"},     {N::sonde, "sonde"}, {N::acars, "acars"},
      {N::vdl2, "vdl2"},   {N::transit, "transit"}, {N::ogn, "ogn"}};
};

inline constexpr std::array<QelWorldSourceName, 11> kQelWorldSourceNameAllCases = {
    QelWorldSourceName::adsb,  QelWorldSourceName::aprs,    QelWorldSourceName::nmea,
    QelWorldSourceName::ais,   QelWorldSourceName::uat,     QelWorldSourceName::rid,
    QelWorldSourceName::sonde, QelWorldSourceName::acars,   QelWorldSourceName::vdl2,
    QelWorldSourceName::transit, QelWorldSourceName::ogn};

// Exact comparison, whole text: "ADSB", " adsb" and "fisb" give nothing.
inline std::optional<QelWorldSourceName> qelWorldSourceNameFromRawValue(std::string_view text) {
  return qelFromString<QelWorldSourceName>(text);
}

inline std::string_view qelWorldSourceNameRawValue(QelWorldSourceName name) {
  return qelToString(name);
}

// The version text of a short-version value: the value when it is text, else "1.0".
std::string qelApplicationVersion(const QVariant& shortVersion);
// The running application's version (QCoreApplication's), "1.0" when it has none.
std::string qelApplicationVersion();

/*
 * Answers questions about FIS-B kinds from one constant table and a few switches, holding no state
 * that changes. The table gives a kind's title, list group and keep time; the grid identifiers are
 * mapped to kinds separately, and product names fall back on that mapping. The flight category is
 * worked out by thresholds alone.
 */
#include "model/records/fisb_kind.h"

namespace {

struct KindEntry {
  std::string_view title;
  QelFisbCategory category;
  double keepTime;
};

using C = QelFisbCategory;
// Indexed by the numeric value of QelFisbKind, so the rows must stay in the order of the
// enumerators; a kind added in the middle needs its row at the same place. Keep times are in
// seconds, 5400 being an hour and a half.
constexpr std::array<KindEntry, 27> kKinds = {{
    {"METAR", C::metar, 5400},
    {"SPECI", C::metar, 5400},
    {"TAF", C::taf, 3600},
    {"PIREP", C::pirep, 5400},
    {"Winds aloft", C::winds, 5400},
    {"Text", C::other, 3600},
    {"NOTAM-D", C::notams, 3600},
    {"NOTAM-FDC", C::notams, 3600},
    {"TFR", C::notams, 3600},
    {"NOTAM-TRA", C::notams, 3600},
    {"NOTAM-TMOA", C::notams, 3600},
    {"FIS-B unavailable", C::notams, 1800},
    {"AIRMET", C::advisories, 3600},
    {"SIGMET", C::advisories, 3600},
    {"Convective SIGMET", C::advisories, 3600},
    {"CWA", C::advisories, 3600},
    {"G-AIRMET", C::advisories, 3600},
    {"SUA", C::sua, 3600},
    {"NEXRAD regional", C::graphics, 1800},
    {"NEXRAD CONUS", C::graphics, 1800},
    {"Icing, low", C::graphics, 1800},
    {"Icing, high", C::graphics, 1800},
    {"Cloud tops", C::graphics, 7200},
    {"Turbulence, low", C::graphics, 7200},
    {"Turbulence, high", C::graphics, 7200},
    {"Lightning", C::graphics, 1800},
    {"Unknown product", C::other, 3600},
}};

}  // namespace

// The match is exact, including case, and the index found is the enumerator's value, so the raw
// values must follow the enum's order.
std::optional<QelFisbCategory> qelFisbCategoryFromString(std::string_view text) {
  for (size_t i = 0; i < kQelFisbCategoryRawValues.size(); ++i)
    if (kQelFisbCategoryRawValues[i] == text) return QelFisbCategory(i);
  return std::nullopt;
}

std::string_view qelFisbKindTitle(QelFisbKind kind) { return kKinds[size_t(kind)].title; }

QelFisbCategory qelFisbKindCategory(QelFisbKind kind) { return kKinds[size_t(kind)].category; }

double qelFisbKindKeepTime(QelFisbKind kind) {
  const auto index = size_t(kind);
  // A value beyond the table is kept for an hour; the title and category lookups above index
  // directly and need a listed kind.
  return index < kKinds.size() ? kKinds[index].keepTime : 3600;
}

std::optional<QelFisbKind> qelFisbKindFromGridProductId(int productId) {
  switch (productId) {
    case 63: return QelFisbKind::nexradRegional;
    case 64: return QelFisbKind::nexradConus;
    case 70: return QelFisbKind::icingLow;
    case 71: return QelFisbKind::icingHigh;
    case 84: return QelFisbKind::cloudTops;
    case 90: return QelFisbKind::turbulenceLow;
    case 91: return QelFisbKind::turbulenceHigh;
    case 103: return QelFisbKind::lightning;
    default: return std::nullopt;
  }
}

std::string qelFisbProductName(int productId) {
  switch (productId) {
    case 8: return "NOTAM (D, FDC, TFR) and FIS-B unavailable";
    case 11: return "AIRMET";
    case 12: return "SIGMET and convective SIGMET";
    case 13: return "SUA";
    case 14: return "G-AIRMET";
    case 15: return "CWA";
    case 16: return "NOTAM-TRA";
    case 17: return "NOTAM-TMOA";
    case 413: return "Text: METAR, SPECI, TAF, PIREP, winds aloft";
    default:
      // Grid products take their kind's title, so 63 gives "NEXRAD regional", while an unlisted
      // 999 gives "Product 999".
      if (const auto kind = qelFisbKindFromGridProductId(productId))
        return std::string(qelFisbKindTitle(*kind));
      return "Product " + std::to_string(productId);
  }
}

std::optional<QelFlightCategory> qelFlightCategoryClassify(std::optional<int> ceiling,
                                                           std::optional<double> visibility) {
  if (!ceiling && !visibility) return std::nullopt;
  // Either value below its limit is enough, and a missing one counts as not below.
  const auto below = [&](int feet, double miles) {
    return (ceiling && *ceiling < feet) || (visibility && *visibility < miles);
  };
  // Tested from the worst category up, so the worse of the two values decides: a ceiling of 4000
  // with visibility 2 is IFR.
  if (below(500, 1)) return QelFlightCategory::lifr;
  if (below(1000, 3)) return QelFlightCategory::ifr;
  // These limits are inclusive, unlike the ones above: a ceiling of 1000 or 3000 is MVFR, 3001 is
  // not.
  if ((ceiling && *ceiling <= 3000) || (visibility && *visibility <= 5)) return QelFlightCategory::mvfr;
  return QelFlightCategory::vfr;
}

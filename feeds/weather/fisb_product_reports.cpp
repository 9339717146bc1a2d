// What a product's text and graphics say: its kind, its parsed report, location, report time,
// validity and expiry, derived afresh after every hearing and again for a product read back from
// the history without its report.

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "feeds/uat/decoders/fisb_text_decoder.h"
#include "feeds/uat/decoders/fisb_text_rules.h"
#include "feeds/weather/fisb_ingest.h"

namespace fisb_product_reports_detail {

constexpr int kTfrElement = 0;

// A text shorter than the prefix compares unequal, so an empty text matches none of the prefixes
// asked for here.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace fisb_product_reports_detail

// Only products 8 and 12 look at the text; the other ids settle the kind alone. Graphics count for
// product 8 only, and only when its text is missing or has none of the known beginnings.
QelFisbKind QelFisbIngest::kindFromText(int productId, const std::optional<std::string>& text,
                                        const std::vector<QelFisbGraphicRecord>& graphics) {
  using namespace fisb_product_reports_detail;
  const std::string_view trimmed = text ? qel_fisb_text_rules::trimmedWithNewlines(*text) : std::string_view();
  switch (productId) {
    case 8:
      if (startsWith(trimmed, "NOTAM-FDC")) return QelFisbKind::notamFdc;
      if (startsWith(trimmed, "NOTAM-TFR")) return QelFisbKind::notamTfr;
      if (startsWith(trimmed, "NOTAM-D")) return QelFisbKind::notamD;
      if (startsWith(trimmed, "FIS-B")) return QelFisbKind::unavailable;
      // A text that is present but blank makes a TFR, while a missing one (nullopt) goes on to the
      // graphics, so callers must keep the two apart.
      if (text && trimmed.empty()) return QelFisbKind::notamTfr;
      if (std::any_of(graphics.begin(), graphics.end(),
                      [](const auto& g) { return g.hasElement && g.element == kTfrElement; }))
        return QelFisbKind::notamTfr;
      // Any other text, or graphics of which none has element 0, ends up here.
      return QelFisbKind::notamD;
    case 11: return QelFisbKind::airmet;
    case 12: return startsWith(trimmed, "WST") ? QelFisbKind::convectiveSigmet : QelFisbKind::sigmet;
    case 13: return QelFisbKind::sua;
    case 14: return QelFisbKind::gAirmet;
    case 15: return QelFisbKind::cwa;
    case 16: return QelFisbKind::notamTra;
    case 17: return QelFisbKind::notamTmoa;
    default: return QelFisbKind::unknown;
  }
}

// Rewrites the derived fields from the text record, the graphics, the payload's location and the
// previous kind, so it can run repeatedly on one product. Both callers pass the time of the last
// hearing as `reference`, which lets a later run resolve dates against the same moment.
void QelFisbIngest::reportFromText(QelFisbProduct& product, QelDate reference) {
  using K = QelFisbKind;
  std::optional<std::string> text;
  if (product.textRecord) text = product.textRecord->text;
  else if (product.kind == K::notamTfr) text = std::string();

  product.kind = kindFromText(product.productId, text, product.graphics);
  product.report.reset();
  product.reportTime.reset();
  std::optional<QelDate> validity;
  product.location.reset();
  if (product.twgoLocation) {
    const auto trimmed = qelTrimSpacesAndTabs(*product.twgoLocation);
    if (!trimmed.empty()) product.location = std::string(trimmed);
  }

  if (text && !text->empty()) {
    switch (product.kind) {
      case K::notamD:
      case K::notamFdc:
      case K::notamTfr:
      case K::notamTra:
      case K::notamTmoa:
        if (auto notam = QelFisbTextDecoder::parseNotam(*text)) {
          // A permanent NOTAM leaves validity unset here, whatever end it carries.
          if (!notam->isPermanent) validity = notam->end;
          std::optional<QelDate> issued;
          if (notam->issuedText) issued = QelFisbTextDecoder::parseGroupTime(*notam->issuedText, reference);
          // Without a readable issue time, the NOTAM's start serves as the report time.
          product.reportTime = issued ? issued : notam->start;
          product.report = std::move(*notam);
        }
        break;
      case K::unavailable:
        if (auto outage = QelFisbTextDecoder::parseUnavailable(*text, reference)) {
          product.reportTime = outage->issued;
          product.report = std::move(*outage);
        }
        break;
      case K::airmet:
      case K::sigmet:
      case K::convectiveSigmet:
      case K::cwa:
        if (auto advisory = QelFisbTextDecoder::parseAdvisory(*text, reference)) {
          product.reportTime = advisory->issued;
          validity = advisory->validUntil;
          // An office named in the text takes precedence over the payload's location set above.
          if (advisory->office) product.location = advisory->office;
          product.report = std::move(*advisory);
        }
        break;
      case K::sua:
        if (auto sua = QelFisbTextDecoder::parseSua(*text)) {
          // This kind sets no report time, so that stays empty after the reset above.
          validity = sua->end;
          product.report = std::move(*sua);
        }
        break;
      default:
        break;
    }
  }

  double keep = qelFisbKindKeepTime(product.kind);
  if (product.kind == K::gAirmet && !product.graphics.empty()) {
    const auto& first = product.graphics.front();
    QelGAirmet gAirmet;
    if (first.start) gAirmet.start = QelFisbTextDecoder::nearestDate(*first.start, reference);
    if (first.stop) gAirmet.stop = QelFisbTextDecoder::nearestDate(*first.stop, reference);
    // Worked out from the stop as received, so it has to come before the stop is shifted.
    gAirmet.forecastHours = QelFisbTextDecoder::gAirmetForecastHours(gAirmet.start, gAirmet.stop);
    // With 6 forecast hours, a stop of 20000 becomes 30800, and validUntil below takes the shifted
    // value.
    if (gAirmet.forecastHours == 6 && gAirmet.stop) gAirmet.stop = *gAirmet.stop + 10800;
    if (first.hasElement) gAirmet.element = first.element;
    gAirmet.conditions = QelFisbTextDecoder::qualifierNames(first.qualifiers);
    product.reportTime = product.productTime;
    product.validUntil = gAirmet.stop;
    product.report = std::move(gAirmet);
    // Replaces the kind's own keep time; a G-AIRMET without graphics takes the other branch and
    // retains it.
    keep = 3600;
  } else {
    // Graphics supply the end only where the text gave none. The latest stop counts: 5000 and 8000
    // give 8000. One graphic without a stop leaves validity empty, as the product then has no
    // known end.
    if (!validity && !product.graphics.empty()) {
      std::optional<QelDate> latest;
      bool everyStop = true;
      for (const auto& graphic : product.graphics) {
        const auto stop = graphic.stop ? QelFisbTextDecoder::nearestDate(*graphic.stop, reference) : std::nullopt;
        if (!stop) {
          everyStop = false;
          break;
        }
        if (!latest || *latest < *stop) latest = stop;
      }
      if (everyStop) validity = latest;
    }
    product.validUntil = validity;
  }
  product.expires = product.lastHeard + keep;
  // The earlier limit wins: heard at 1000 with a keep time of 3600 gives 4600, but a validUntil of
  // 3000 brings it down to 3000.
  if (product.validUntil && *product.validUntil < product.expires) product.expires = *product.validUntil;
}

// Works on a copy and leaves the argument alone. With a text record or graphics the full
// derivation runs; otherwise only the report is parsed again, and kind, location, times and expiry
// stay as stored.
QelFisbProduct QelFisbIngest::rederiveReports(const QelFisbProduct& product) {
  QelFisbProduct copy = product;
  if (copy.textRecord || !copy.graphics.empty()) {
    reportFromText(copy, copy.lastHeard);
    return copy;
  }
  const QelDate reference = copy.lastHeard;
  copy.report.reset();
  switch (copy.kind) {
    case QelFisbKind::metar:
    case QelFisbKind::speci:
      if (auto metar = QelFisbTextDecoder::parseMetar(copy.text, reference)) copy.report = std::move(*metar);
      break;
    case QelFisbKind::taf:
      if (auto taf = QelFisbTextDecoder::parseTaf(copy.text, reference)) copy.report = std::move(*taf);
      break;
    case QelFisbKind::pirep:
      if (auto pirep = QelFisbTextDecoder::parsePirep(copy.text, reference)) copy.report = std::move(*pirep);
      break;
    case QelFisbKind::winds:
      // The stored apduHour is the same issue hour that ingestText hands to the parser on hearing.
      if (auto winds = QelFisbTextDecoder::parseWindsAloft(copy.text, copy.apduHour, reference))
        copy.report = std::move(*winds);
      break;
    default:
      break;
  }
  return copy;
}

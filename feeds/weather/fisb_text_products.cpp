// Generic text products: METARs and SPECIs, TAFs, PIREPs, winds aloft and other texts, one product
// per station (and forecast period for winds), or per distinct text for PIREPs and unparsed texts.

#include <functional>
#include <utility>

#include "feeds/uat/decoders/fisb_text_decoder.h"
#include "feeds/weather/fisb_ingest.h"

namespace fisb_text_products_detail {

// A hash of the text as received; stable while the process runs, which is all the identifiers
// need.
std::string textHash(const std::string& text) {
  return std::to_string(static_cast<int64_t>(std::hash<std::string>{}(text)));
}

// What one text yields. The id is set on every path through derive; the other fields stay empty
// when the text doesn't parse.
struct Derived {
  std::string id;
  std::optional<QelFisbReport> report;
  std::optional<std::string> location;
  std::optional<QelDate> reportTime;
  std::optional<QelDate> validUntil;
};

// Each case returns as soon as its parser succeeds. A failed parse breaks out of the switch and
// shares the hashed id at the end with the kinds that have no parser here.
Derived derive(QelFisbKind kind, const std::string& record, int issueHour, QelDate heard) {
  Derived d;
  switch (kind) {
    case QelFisbKind::metar:
    case QelFisbKind::speci:
      if (auto metar = QelFisbTextDecoder::parseMetar(record, heard)) {
        // METAR and SPECI share this id, so a station's newer report of either kind replaces the
        // older one.
        d.id = "413-METAR-" + metar->station;
        d.location = metar->station;
        d.reportTime = metar->observed;
        // The move comes last because the fields above are still read from `metar`; the other
        // cases keep the same order.
        d.report = std::move(*metar);
        return d;
      }
      break;
    case QelFisbKind::taf:
      if (auto taf = QelFisbTextDecoder::parseTaf(record, heard)) {
        d.id = "413-TAF-" + taf->station;
        d.location = taf->station;
        d.reportTime = taf->issued ? taf->issued : taf->validFrom;
        // Only a TAF sets validUntil here, so the other texts expire by their kind's keep time
        // alone.
        d.validUntil = taf->validTo;
        d.report = std::move(*taf);
        return d;
      }
      break;
    case QelFisbKind::pirep:
      if (auto pirep = QelFisbTextDecoder::parsePirep(record, heard)) {
        // Hashing the text lets several reports from one station stand side by side, while a
        // repeat of the same text finds its own product.
        d.id = "413-PIREP-" + textHash(record);
        d.location = pirep->station;
        d.reportTime = pirep->reported;
        d.report = std::move(*pirep);
        return d;
      }
      break;
    case QelFisbKind::winds:
      if (auto winds = QelFisbTextDecoder::parseWindsAloft(record, issueHour, heard)) {
        // Each forecast period gets its own product: station ABC with 6 forecast hours becomes
        // 413-WINDS-ABC-6. Without the hours, the validity text tells the periods apart.
        d.id = "413-WINDS-" + winds->station + "-" +
               (winds->forecastHours ? std::to_string(*winds->forecastHours) : winds->validText);
        d.location = winds->station;
        d.reportTime = winds->valid;
        d.report = std::move(*winds);
        return d;
      }
      break;
    default:
      break;
  }
  // A METAR that doesn't parse lands here too; ingestText still files it under the METAR kind, but
  // without a report.
  d.id = "413-TEXT-" + textHash(record);
  return d;
}

}  // namespace fisb_text_products_detail

void QelFisbIngest::ingestText(QelFisbStore& store, const std::string& record, const QelFisbApdu& apdu,
                               QelDate productTime, const QelUatUplink& uplink, Changed& changed) {
  using namespace fisb_text_products_detail;
  const QelDate heard = uplink.received;
  const QelFisbKind kind = QelFisbTextDecoder::kindFromHeader(record);
  Derived derived = derive(kind, record, apdu.hour, heard);

  auto& products = store.products.edit();
  const auto found = products.find(derived.id);
  const bool isNew = found == products.end();
  QelFisbProduct product;
  if (isNew) {
    product.id = derived.id;
    product.productId = apdu.productId;
    product.firstHeard = heard;
  } else {
    // Starting from the stored product carries over firstHeard and the count of hearings; the
    // fields taken from this hearing are overwritten below.
    product = *found->second;
  }
  // Must be taken before product.text is replaced, or the comparison below would find no change.
  const std::string previousText = isNew ? std::string() : product.text;

  product.stationId = uplink.header.rawPosition;
  product.stationLatitude = uplink.header.latitude;
  product.stationLongitude = uplink.header.longitude;
  product.productTime = productTime;
  product.apduMonth = apdu.month;
  product.apduDay = apdu.day;
  product.apduHour = apdu.hour;
  product.apduMinute = apdu.minute;
  product.timeOption = apdu.timeOption;
  product.apduFlags = apdu.flags;
  product.lastHeard = heard;
  ++product.timesHeard;
  product.kind = kind;
  product.text = cleanText(record);
  product.byteCount = int64_t(apdu.payload.size());
  product.report = std::move(derived.report);
  product.location = std::move(derived.location);
  product.reportTime = derived.reportTime;
  product.validUntil = derived.validUntil;
  product.expires = heard + qelFisbKindKeepTime(kind);
  // Whichever limit comes first counts, so a TAF goes at the end of its validity even if its keep
  // time runs longer.
  if (product.validUntil && *product.validUntil < product.expires) product.expires = *product.validUntil;

  // A text product's graphics never change, so only its text can.
  if (isNew || previousText != product.text) changed.push_back(product);
  if (isNew) products.emplace(derived.id, std::move(product));
  else found->second = std::move(product);
}

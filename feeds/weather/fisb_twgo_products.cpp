// Text-with-graphics products (NOTAMs, TFRs, SUA, AIRMETs, SIGMETs, CWAs, G-AIRMETs, outages): one
// product per report, its text record and its graphic records filed under one identifier as they
// come in separate payloads, with cancellations and the derivation of its report.

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "feeds/uat/decoders/fisb_text_rules.h"
#include "feeds/weather/fisb_ingest.h"

namespace fisb_twgo_products_detail {

constexpr int kObjectCancelled = 13;

// Text and graphic payloads both build their key here, which is how they meet in one product. The
// location is trimmed so that padding can't split a report: product 8, "ABC ", year 24, number 123
// gives 8-ABC-24-123.
std::string reportId(int productId, const std::string& location, int year, int number) {
  return std::to_string(productId) + "-" + std::string(qelTrimSpacesAndTabs(location)) + "-" +
         std::to_string(year) + "-" + std::to_string(number);
}

void cancel(QelFisbStore& store, const std::string& id, QelDate heard) {
  auto& products = store.products.edit();
  const bool removed = products.erase(id) > 0;
  auto& cancelled = store.cancelled.edit();
  // A cancellation heard again finds its id already listed and no product to remove, so it isn't
  // counted twice; only its time is renewed.
  if (removed || !cancelled.contains(id)) ++store.cancellations;
  cancelled[id] = heard;
}

// The product under `id`, or a new one with the first kind from what this hearing brings.
QelFisbProduct productFor(const QelFisbStore& store, const std::string& id, QelFisbKind kind,
                          const QelFisbApdu& apdu, QelDate heard, bool& isNew) {
  const auto found = store.products->find(id);
  isNew = found == store.products->end();
  // This is a copy, so the store stays unchanged until `finish` puts the product back.
  if (!isNew) return *found->second;
  QelFisbProduct product;
  product.id = id;
  // Matters for a TFR whose graphics come before its text: reportFromText reads this kind and
  // keeps the product a TFR.
  product.kind = kind;
  product.productId = apdu.productId;
  product.firstHeard = heard;
  // Only a starting value; reportFromText works out the real expiry.
  product.expires = heard;
  return product;
}

// Takes over what both payload formats carry. Text and graphics are left alone, since each format
// brings only one of them and must not wipe the other.
void refresh(QelFisbProduct& product, const QelFisbTwgo& twgo, const QelFisbApdu& apdu, QelDate productTime,
             const QelUatUplink& uplink) {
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
  product.lastHeard = uplink.received;
  ++product.timesHeard;
  product.twgoLocation = twgo.location;
  product.productVersion = twgo.productVersion;
  product.recordReferencePoint = twgo.recordReferencePoint;
  product.twgoReservedBits = twgo.reservedBits;
}

}  // namespace fisb_twgo_products_detail

// Format 2 brings text records and format 8 graphic records. Either way an entry is cancelled,
// skipped, or merged into its product and passed to `finish`; other formats change nothing.
void QelFisbIngest::ingestTwgo(QelFisbStore& store, const QelFisbTwgo& twgo, const QelFisbApdu& apdu,
                               QelDate productTime, const QelUatUplink& uplink, int64_t byteCount,
                               std::optional<int> segmentCount, Changed& changed) {
  using namespace fisb_twgo_products_detail;
  const QelDate heard = uplink.received;

  const auto finish = [&](QelFisbProduct product, bool isNew, const std::string& previousText,
                          const std::vector<QelFisbGraphicRecord>& previousGraphics) {
    product.byteCount = byteCount;
    // Set only when given, so a later unsegmented payload leaves the earlier count in place.
    if (segmentCount) product.segmentCount = segmentCount;
    // Derivation runs before the product is reported as changed, so listeners get the new report
    // and expiry with it.
    reportFromText(product, heard);
    if (isNew || previousText != product.text || previousGraphics != product.graphics) changed.push_back(product);
    // Copied out because the product is moved away in the same call that needs its id.
    std::string id = product.id;
    store.products.edit().insert_or_assign(std::move(id), QelCow<QelFisbProduct>(std::move(product)));
  };

  if (twgo.recordFormat == 2) {
    for (const auto& record : twgo.texts) {
      const std::string id = reportId(apdu.productId, twgo.location, record.reportYear, record.reportNumber);
      if (!record.isActive) {
        cancel(store, id, heard);
        continue;
      }
      // An active text lifts an earlier cancellation; graphics alone can't, as the other branch
      // shows.
      if (store.cancelled->contains(id)) store.cancelled.edit().erase(id);
      const bool emptyText = qel_fisb_text_rules::trimmedWithNewlines(record.text).empty();
      // A blank text for an unknown report gives nothing to show, except under product 8, where
      // kindFromText reads it as a TFR.
      if (emptyText && apdu.productId != 8 && !store.products->contains(id)) continue;

      bool isNew = false;
      QelFisbProduct product =
          productFor(store, id, kindFromText(apdu.productId, record.text, {}), apdu, heard, isNew);
      const std::string previousText = product.text;
      const auto previousGraphics = product.graphics;
      refresh(product, twgo, apdu, productTime, uplink);
      // A blank text doesn't overwrite a record already held; it is stored only when there is none
      // yet.
      if (!emptyText || !product.textRecord) {
        product.textRecord = record;
        product.textRecord->isActive = true;
        product.text = cleanText(record.text);
      }
      finish(std::move(product), isNew, previousText, previousGraphics);
    }
  } else if (twgo.recordFormat == 8) {
    // Groups by identifier, in the order the identifiers first appear.
    std::vector<std::pair<std::string, std::vector<const QelFisbGraphicRecord*>>> groups;
    for (const auto& record : twgo.graphics) {
      const std::string id = reportId(apdu.productId, twgo.location, record.reportYear, record.reportNumber);
      // Pointers into twgo.graphics are enough for the groups, as the payload isn't altered while
      // they are in use.
      auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == id; });
      if (group == groups.end()) group = groups.insert(groups.end(), {id, {}});
      group->second.push_back(&record);
    }
    for (const auto& [id, records] : groups) {
      // One object that isn't cancelled keeps the report alive; its cancelled objects are then
      // left out below.
      const bool allCancelled = std::all_of(records.begin(), records.end(),
                                            [](const auto* r) { return r->objectStatus == kObjectCancelled; });
      if (allCancelled) {
        cancel(store, id, heard);
        continue;
      }
      // Graphics that arrive after a cancellation are ignored, so they can't bring the report back
      // without its text.
      if (store.cancelled->contains(id)) continue;
      std::vector<QelFisbGraphicRecord> all;
      for (const auto* record : records) all.push_back(*record);
      bool isNew = false;
      QelFisbProduct product =
          productFor(store, id, kindFromText(apdu.productId, std::nullopt, all), apdu, heard, isNew);
      const std::string previousText = product.text;
      const auto previousGraphics = product.graphics;
      refresh(product, twgo, apdu, productTime, uplink);
      // The graphics are replaced as a set, so objects absent from this payload disappear from the
      // product.
      product.graphics.clear();
      for (auto& record : all)
        if (record.objectStatus != kObjectCancelled) product.graphics.push_back(std::move(record));
      finish(std::move(product), isNew, previousText, previousGraphics);
    }
  }
}

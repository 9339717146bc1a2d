// The stored form and the hashes of FIS-B products and their TWGO records.

#include <type_traits>

#include "model/records/fisb_product.h"

namespace {

// Exactly one of the two keys must be set: both present and both absent give equal flags and
// throw, so a vertex never falls back to a default value.
std::variant<QelFisbVertex::Point, QelFisbPrism> vertexValue(const QelFisbVertex::PlainForm& form) {
  if (form.point.has_value() == form.prism.has_value())
    throw QelJsonDecodeError("Invalid number of keys found, expected one.");
  if (form.point) return qelRecordFromJson<QelFisbVertex::Point>(*form.point);
  // The prism is read through the same PrismCase wrapper that plainForm writes, so the two
  // directions must change together.
  return qelRecordFromJson<QelFisbVertex::PrismCase>(*form.prism)._0;
}

}  // namespace

QelFisbVertex::QelFisbVertex(const PlainForm& form) : value(vertexValue(form)) {}

QelFisbVertex::PlainForm QelFisbVertex::plainForm() const {
  PlainForm form;
  if (const auto* p = asPoint()) form.point = qelRecordToJson(*p);
  else if (const auto* prism = asPrism()) form.prism = qelRecordToJson(PrismCase{*prism});
  return form;
}

size_t qelHash(const QelFisbReport& report) {
  QelHasher h;
  // The index of the report's kind goes in first, so two kinds whose fields happen to match do not
  // feed the same sequence.
  h.combine(report.index());
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, QelPirep>) {
          // The resolved time is left out, as equality leaves it out.
          qelHashValue(h, r.isUrgent);
          qelHashValue(h, r.station);
          qelHashValue(h, r.timeText);
          // Equality compares the fields in order, and the two passes keep that order, so equal
          // reports hash equal.
          for (const auto& field : r.fields) qelHashValue(h, field.name);
          for (const auto& field : r.fields) qelHashValue(h, field.value);
        } else {
          qelHashRecord(h, r);
        }
      },
      report);
  return h.finish();
}

size_t qelHash(const QelFisbProduct& product) {
  QelHasher h;
  qelHashRecord(h, product);
  // The 1 or 0 marks whether a report follows.
  h.combine(product.report ? 1 : 0);
  if (product.report) h.combine(qelHash(*product.report));
  return h.finish();
}

std::string qelFisbProductJsonText(const QelFisbProduct& product) { return qelRecordToJsonText(product); }

QelFisbProduct qelFisbProductFromJson(const QelJsonValue& json) { return qelRecordFromJson<QelFisbProduct>(json); }

/*
 * Gives FIS-B products their own summary and search text among the history's events. The rendering
 * starts from the history's fallback and wraps its two functions: each asks fisbProductOf() for a
 * product and hands the content to the wrapped function when there is none.
 */
#include "feeds/weather/fisb_history_events.h"

#include <variant>

#include "common/text.h"
#include "feeds/weather/fisb_ingest.h"
#include "texts/fisb_product_texts.h"

namespace {

const QelFisbProduct* fisbProductOf(const QelHistoryEventContent& content) {
  if (content.contentCase() != QelHistoryEventContent::Case::fisb) return nullptr;
  // The index must match the place of the FIS-B alternative in the variant. The pointer is
  // borrowed from the content, and callers treat null as no product.
  return std::get<2>(content.value()).get();
}

}  // namespace

std::string qelFisbHistorySummary(const QelFisbProduct& product) {
  // Held outside the if so that the reference named stays valid until the summary is built.
  std::optional<QelFisbProduct> derived;
  if (!product.report) derived = QelFisbIngest::rederiveReports(product);
  const QelFisbProduct& named = derived ? *derived : product;
  return qelJoinedNonEmpty({fisbProductTitle(named), fisbProductSummaryText(named)}, " \xC2\xB7 ");
}

std::optional<std::string> qelFisbHistoryText(const QelFisbProduct& product) {
  switch (product.kind) {
    case QelFisbKind::metar:
    case QelFisbKind::speci:
    case QelFisbKind::taf:
    case QelFisbKind::pirep:
    case QelFisbKind::winds:
      return std::nullopt;
    default:
      break;
  }
  if (product.text.empty()) return std::nullopt;
  return product.text;
}

QelHistoryEventRendering qelFisbHistoryEventRendering() {
  QelHistoryEventRendering rendering = QelHistoryEventRendering::fallback();
  // The capture copies the fallback function before the assignment replaces it, so plain calls the
  // old function and not this lambda.
  rendering.summary = [plain = rendering.summary](const QelHistoryEventContent& content) {
    if (const QelFisbProduct* product = fisbProductOf(content)) return qelFisbHistorySummary(*product);
    return plain(content);
  };
  rendering.text = [plain = rendering.text](const QelHistoryEventContent& content) {
    if (const QelFisbProduct* product = fisbProductOf(content)) return qelFisbHistoryText(*product);
    return plain(content);
  };
  return rendering;
}

// Reads arbitrary text as one acarsdec or dumpvdl2 line, and takes what comes of it down the whole
// road: filed in a store, summarised, shown as texts and detail sections, rebuilt as the history
// does. Nothing may crash; the same line must decode to the same message but for its identity,
// and what the decoder promises must hold.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/icao_address.h"
#include "feeds/datalink/decoders/datalink_decoder.h"
#include "feeds/datalink/decoders/datalink_rebuild.h"
#include "model/datalink_waypoint.h"
#include "model/records/datalink_store.h"
#include "texts/datalink_sections.h"
#include "texts/datalink_texts.h"

namespace fuzz_datalink_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_datalink_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_datalink_detail::check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const QelDate now = QelDate::fromUnixSeconds(1700000000);
  const auto message = QelDatalinkDecoder::decodeJson(input, now);
  if (!message) return 0;
  const QelDatalinkMessage& m = *message;
  // A line within the bounds is kept as it came; an oversized one as it was cut down, and the
  // cut line decodes to the same message.
  using Decoder = QelDatalinkDecoder;
  if (input.size() <= Decoder::kLineLimit) {
    check(m.line == input && m.leftOut == 0);
  } else {
    check(m.line.size() <= Decoder::kLineLimit && m.leftOut >= 0);
    check(!m.text || m.text->size() <= Decoder::kTextLimit);
    const auto cut = Decoder::decodeJson(m.line, now);
    check(cut && cut->line == m.line && cut->leftOut == 0 && cut->text == m.text && cut->adsc == m.adsc &&
          cut->layers == m.layers);
  }
  check(std::fabs(m.received - now) <= QelDatalinkDecoder::kClockSkewLimit);
  check(!m.registration || !m.registration->empty());
  check(!m.configId && !m.aircraftAddress && !m.matchedBy);
  if (m.adsc && m.adsc->icaoAddress) check(QelIcaoAddress::fromHex(*m.adsc->icaoAddress).has_value());
  if (m.link == QelDatalinkMessage::Link::acars) check(!m.layers.empty() && m.layers.front() == "acars");

  const auto again = QelDatalinkDecoder::decodeJson(input, now);
  check(again && again->id != m.id && again->received == m.received && again->layers == m.layers &&
        again->text == m.text && again->adsc == m.adsc && again->cpdlc == m.cpdlc &&
        again->mediaAdvisory == m.mediaAdvisory && again->frameAddress == m.frameAddress);

  QelDatalinkStore store;
  const auto filed = store.file(m, [](const std::string& callsign) -> std::optional<std::string> {
    if (callsign.empty()) return std::nullopt;
    return std::string("ABC123");
  });
  if (filed.message.aircraftAddress) {
    check(QelIcaoAddress::fromHex(*filed.message.aircraftAddress).has_value());
    check(store.summaries.at(*filed.message.aircraftAddress).messageCount == 1);
    const auto rebuilt = qelRebuildDatalinkMessage(input, m.received, std::nullopt, filed.message.aircraftAddress,
                                                   std::string("ABC123"));
    check(rebuilt && rebuilt->aircraftAddress == filed.message.aircraftAddress && rebuilt->matchedBy);
  }
  check(store.recentMessageCount(now, 10) == 1);
  QelDatalinkSummary summary;
  summary.merge(QelDatalinkSummary(filed.message));
  (void)summary.hasNews(std::nullopt);
  (void)qelDetailSections(summary);
  (void)qelDatalinkAdscWaypoint(filed.message);

  check(int(qelDatalinkCategory(m)) >= 0 && int(qelDatalinkCategory(m)) <= 9);
  // The kind tag and the summary show what the line sent, empty texts included.
  (void)qelDatalinkSummaryText(m);
  (void)qelDatalinkKindTag(m);
  check(!qelDatalinkSenderTitle(m).empty());
  for (const auto& section : qelDetailSections(filed.message, true)) {
    check(!section.title.empty() && !section.rows.empty());
    for (const auto& row : section.rows) check(!row.value.empty());
  }
  return 0;
}

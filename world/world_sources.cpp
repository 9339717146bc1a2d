// The receivers' keys and drafts' defaults, and the summary texts and colours of the Sources
// window.

#include <utility>

#include "common/text.h"
#include "world/world_receivers.h"

// Derives the key that identifies a receiver, gives each feed its default draft entry, and turns
// source counts into the summary texts and colours. The summaries are pure functions of the counts
// and test their cases in order, so an earlier return decides what a later test can still meet.
// They measure against a total that leaves out the sources that are off.
std::string QelReceiver::key(const QelNetworkConfig& config) {
  // Bluetooth configs without a peripheral id all share the key "ble:none".
  if (qelIsBluetoothType(config.type))
    return "ble:" + (config.peripheralId ? config.peripheralId->text() : std::string("none"));
  if (config.type == QelNetworkConfigType::remoteIdLocal) return "local";
  // The port is not part of the key, so configs for different ports of one host share it.
  return "tcp:" + qelAsciiLower(config.host);
}

QelReceiverDraft::Entry QelReceiverDraft::defaultEntry(QelFeed feed) {
  switch (feed) {
    case QelFeed::adsb: return {true, 30047};
    case QelFeed::uat: return {false, 30979};
    case QelFeed::fisb: return {false, 30978};
    case QelFeed::remoteId: return {true, 3411};
    case QelFeed::aprs: return {true, 8001};
    case QelFeed::ais: return {false, 5010};
    case QelFeed::acars: return {false, 15550};
    case QelFeed::vdl2: return {false, 15555};
    case QelFeed::sonde: return {false, 4030};
    case QelFeed::gps: return {true, 10110};
  }
  // Reached only by a value outside the cases; without a default label, compilers can warn about a
  // feed that has no case.
  return {};
}

// ---------------------------------------------------------------------------------------------
// Summary texts and colours

namespace world_sources_detail {

// Sources that are off do not count: 2 connected and 3 off give 2, which reads as "Connected".
int64_t total(const QelSourceCounts& counts) {
  return counts.connected + counts.connecting + counts.notConnected + counts.paused;
}

}  // namespace world_sources_detail

std::string qelConnectionCountText(const QelSourceCounts& counts) {
  const int64_t total = world_sources_detail::total(counts);
  // Must come before the next test, where 0 connected of 0 would also match.
  if (total == 0) return "Off";
  if (counts.connected == total) return "Connected";
  // With 2 connected, 1 connecting and 1 paused the total is 4, giving "2 of 4 connected".
  if (counts.connected > 0)
    return std::to_string(counts.connected) + " of " + std::to_string(total) + " connected";
  if (counts.notConnected >= 1) return "Not connected";
  if (counts.connecting >= 1) return "Connecting\u2026";
  return "Paused";
}

std::string qelSourcesSummaryTitle(const QelSourceCounts& counts) {
  const int64_t total = world_sources_detail::total(counts);
  if (total == 0) return "No Sources On";
  if (counts.connected == total) return "All Sources Connected";
  if (counts.connected == 0 && counts.notConnected >= 1) return "Nothing Connected";
  // A failed source outranks one still connecting: 2 connected, 1 not connected and 1 connecting
  // end here.
  if (counts.notConnected >= 1) return "Some Sources Need Attention";
  if (counts.connected == 0 && counts.connecting >= 1) return "Connecting\u2026";
  if (counts.connecting >= 1) return "Some Sources Connecting";
  return "Some Sources Paused";
}

std::string qelSourcesSummaryDetail(const QelSourceCounts& counts) {
  const std::pair<int64_t, const char*> parts[] = {{counts.connected, " connected"},
                                                   {counts.connecting, " connecting"},
                                                   {counts.notConnected, " not connected"},
                                                   {counts.paused, " paused"},
                                                   {counts.off, " off"}};
  std::string detail;
  for (const auto& [count, label] : parts) {
    // Zero counts are left out, and the separator goes only between parts: 2 connected and 1 off
    // give "2 connected · 1 off". All zeros give an empty string.
    if (count < 1) continue;
    if (!detail.empty()) detail += " \u00B7 ";
    detail += std::to_string(count) + label;
  }
  return detail;
}

// The first three tests repeat those of qelSourcesSummaryTitle in the same order, so those titles
// each have their own colours and the remaining ones share the last pair.
QelAppearanceColor qelSourcesSummaryColor(const QelSourceCounts& counts) {
  const int64_t total = world_sources_detail::total(counts);
  if (total == 0) return {"#8B96A6", "#8A94A1"};
  if (counts.connected == total) return {"#45D483", "#1F9D55"};
  if (counts.connected == 0 && counts.notConnected >= 1) return {"#FF6B6B", "#D93636"};
  return {"#FF9F43", "#E0700B"};
}

#include "texts/datalink_summary_texts.h"

#include <algorithm>
#include <utility>

std::string oooiClockText(std::string_view time) {
  const bool fourDigits =
      time.size() == 4 && std::all_of(time.begin(), time.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!fourDigits) return std::string(time);
  return std::string(time.substr(0, 2)) + ":" + std::string(time.substr(2));
}

std::optional<std::string> qelLatestEventText(const QelDatalinkSummary& summary) {
  // The latest event of a leg is the one furthest along it.
  const std::pair<const char*, const std::optional<std::string>*> events[] = {
      {"IN", &summary.gateIn}, {"ON", &summary.wheelsOn}, {"OFF", &summary.wheelsOff}, {"OUT", &summary.gateOut}};
  for (const auto& [word, time] : events)
    if (*time) return std::string(word) + " " + oooiClockText(**time);
  return summary.currentLink;
}

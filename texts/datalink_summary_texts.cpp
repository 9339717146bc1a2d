#include "texts/datalink_summary_texts.h"

#include <utility>

#include "common/text.h"

std::string oooiClockText(std::string_view time) {
  // Four characters that are all numbers, whatever script the digits are written in.
  const auto characters = qelGraphemeClusters(time);
  if (characters.size() != 4) return std::string(time);
  for (const std::string_view character : characters) {
    size_t i = 0;
    if (!qelIsUnicodeNumber(qelNextCodePoint(character, i))) return std::string(time);
  }
  return std::string(characters[0]) + std::string(characters[1]) + ":" + std::string(characters[2]) +
         std::string(characters[3]);
}

std::optional<std::string> qelLatestEventText(const QelDatalinkSummary& summary) {
  // The latest event of a leg is the one furthest along it.
  const std::pair<const char*, const std::optional<std::string>*> events[] = {
      {"IN", &summary.gateIn}, {"ON", &summary.wheelsOn}, {"OFF", &summary.wheelsOff}, {"OUT", &summary.gateOut}};
  for (const auto& [word, time] : events)
    if (*time) return std::string(word) + " " + oooiClockText(**time);
  return summary.currentLink;
}

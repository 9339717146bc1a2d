#include "model/records/datalink_summary.h"

#include <algorithm>

namespace datalink_summary_detail {

// An absent time counts as earlier than every time.
bool isLater(const std::optional<QelDate>& candidate, const std::optional<QelDate>& held) {
  return candidate && (!held || *candidate > *held);
}

void keepLater(std::optional<QelDate>& held, const std::optional<QelDate>& incoming) {
  if (isLater(incoming, held)) held = incoming;
}

template <class T>
void takePresent(std::optional<T>& held, const std::optional<T>& incoming) {
  if (incoming) held = incoming;
}

template <class T>
bool isNewValue(const std::optional<T>& newer, const std::optional<T>& previous) {
  return newer && newer != previous;
}

}  // namespace datalink_summary_detail

void QelDatalinkSummary::merge(const QelDatalinkSummary& incoming) {
  using namespace datalink_summary_detail;

  const bool flightsDiffer = flight && incoming.flight && *flight != *incoming.flight;
  const bool newOut = incoming.gateOut && incoming.gateOut != gateOut && (wheelsOn || gateIn);
  if (flightsDiffer || newOut) {
    departure.reset();
    destination.reset();
    eta.reset();
    gateOut.reset();
    wheelsOff.reset();
    wheelsOn.reset();
    gateIn.reset();
    eventsHeard.reset();
  }

  // Counts saturate rather than overflow.
  if (__builtin_add_overflow(messageCount, incoming.messageCount, &messageCount))
    messageCount = incoming.messageCount > 0 ? INT64_MAX : INT64_MIN;

  if (incoming.firstMessage && (!firstMessage || *incoming.firstMessage < *firstMessage))
    firstMessage = incoming.firstMessage;

  const bool incomingAtLeastAsNew =
      !lastMessage || (incoming.lastMessage && *incoming.lastMessage >= *lastMessage);
  keepLater(lastMessage, incoming.lastMessage);
  if (incomingAtLeastAsNew) takePresent(lastLabel, incoming.lastLabel);

  if (incoming.links) {
    std::vector<std::string> joined = links.value_or(std::vector<std::string>{});
    joined.insert(joined.end(), incoming.links->begin(), incoming.links->end());
    // Byte order of UTF-8 text is the order of its code points.
    std::sort(joined.begin(), joined.end());
    joined.erase(std::unique(joined.begin(), joined.end()), joined.end());
    links = std::move(joined);
  }

  takePresent(registration, incoming.registration);
  takePresent(flight, incoming.flight);
  takePresent(departure, incoming.departure);
  takePresent(destination, incoming.destination);
  takePresent(eta, incoming.eta);
  takePresent(gateOut, incoming.gateOut);
  takePresent(wheelsOff, incoming.wheelsOff);
  takePresent(wheelsOn, incoming.wheelsOn);
  takePresent(gateIn, incoming.gateIn);
  keepLater(eventsHeard, incoming.eventsHeard);
  takePresent(currentLink, incoming.currentLink);
  takePresent(currentLinkEstablished, incoming.currentLinkEstablished);
  takePresent(currentLinkTime, incoming.currentLinkTime);
  takePresent(availableLinks, incoming.availableLinks);
  keepLater(lastAdsc, incoming.lastAdsc);
  keepLater(lastCpdlc, incoming.lastCpdlc);
}

bool QelDatalinkSummary::hasNews(const std::optional<QelDatalinkSummary>& previous) const {
  using datalink_summary_detail::isNewValue;
  if (!previous) return true;
  const QelDatalinkSummary& p = *previous;
  return isNewValue(registration, p.registration) || isNewValue(flight, p.flight) ||
         isNewValue(departure, p.departure) || isNewValue(destination, p.destination) ||
         isNewValue(eta, p.eta) || isNewValue(gateOut, p.gateOut) ||
         isNewValue(wheelsOff, p.wheelsOff) || isNewValue(wheelsOn, p.wheelsOn) ||
         isNewValue(gateIn, p.gateIn) || isNewValue(currentLink, p.currentLink) ||
         isNewValue(currentLinkEstablished, p.currentLinkEstablished) ||
         (lastAdsc && !p.lastAdsc) || (lastCpdlc && !p.lastCpdlc);
}

QelJsonValue QelDatalinkSummary::toJson() const { return qelRecordToJson(*this); }

QelDatalinkSummary QelDatalinkSummary::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelDatalinkSummary>(json);
}

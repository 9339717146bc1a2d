/*
 * Boils one datalink message down to a summary and folds such summaries into a running one. The
 * constructor fills only what its message says, so an absent field means "not told" and never
 * erases anything when merged. merge first decides whether the incoming summary opens a new flight
 * leg, drops the held leg if so, and only then lets incoming values overwrite held ones. hasNews
 * compares the merged result with an earlier state, so the caller has to keep that state from
 * before the merge.
 */
#include "model/records/datalink_summary.h"

#include <algorithm>

#include "common/text.h"
#include "model/records/datalink_message.h"

namespace datalink_summary_detail {

// An absent time counts as earlier than every time.
bool isLater(const std::optional<QelDate>& candidate, const std::optional<QelDate>& held) {
  return candidate && (!held || *candidate > *held);
}

// An absent incoming time leaves the held one alone, and so does an equal or earlier one.
void keepLater(std::optional<QelDate>& held, const std::optional<QelDate>& incoming) {
  if (isLater(incoming, held)) held = incoming;
}

// Unlike keepLater this looks at no time: whichever summary is merged last wins if it has the
// value.
template <class T>
void takePresent(std::optional<T>& held, const std::optional<T>& incoming) {
  if (incoming) held = incoming;
}

// A value that has gone absent is not new; one that was absent before and is present now is.
template <class T>
bool isNewValue(const std::optional<T>& newer, const std::optional<T>& previous) {
  return newer && newer != previous;
}

}  // namespace datalink_summary_detail

QelDatalinkSummary::QelDatalinkSummary(const QelDatalinkMessage& message) {
  messageCount = 1;
  firstMessage = message.received;
  lastMessage = message.received;
  lastLabel = message.label;
  links = std::vector<std::string>{message.link == QelDatalinkMessage::Link::vdl2 ? "VDL2" : "ACARS"};
  // What an uplink says about the aircraft is what the ground believes; only a downlink tells its
  // flight, and a message without a direction at least names the registration it is about.
  if (message.isDownlink != false) registration = message.effectiveRegistration();
  // A blank flight stays absent; stored as text it would differ from the held flight in merge and
  // wipe the leg.
  if (message.isDownlink == true && message.flight) {
    const std::string_view trimmed = qelTrimSpacesAndTabs(*message.flight);
    if (!trimmed.empty()) flight = std::string(trimmed);
  }
  departure = message.departure;
  destination = message.destinationAirport;
  eta = message.eta;
  gateOut = message.gateOut;
  wheelsOff = message.wheelsOff;
  wheelsOn = message.wheelsOn;
  gateIn = message.gateIn;
  if (departure || destination || eta || gateOut || wheelsOff || wheelsOn || gateIn)
    eventsHeard = message.received;
  if (message.mediaAdvisory && message.mediaAdvisory->error != true) {
    const QelMediaAdvisory& advisory = *message.mediaAdvisory;
    // The link's code stands in when the advisory has no link text.
    currentLink = advisory.currentLink ? advisory.currentLink : advisory.currentLinkCode;
    currentLinkEstablished = advisory.established;
    currentLinkTime = advisory.time;
    availableLinks = advisory.availableLinks;
  }
  if (message.adsc) lastAdsc = message.received;
  if (message.cpdlc) lastCpdlc = message.received;
}

void QelDatalinkSummary::merge(const QelDatalinkSummary& incoming) {
  using namespace datalink_summary_detail;

  // Both flights must be present, so a message without a flight never ends the leg.
  const bool flightsDiffer = flight && incoming.flight && *flight != *incoming.flight;
  // With OUT 0810 and ON 1145 held, an incoming OUT 1300 starts a new leg. Without ON or IN held,
  // the 1300 merely replaces the 0810.
  const bool newOut = incoming.gateOut && incoming.gateOut != gateOut && (wheelsOn || gateIn);
  // This must run before the takePresent calls, which refill the emptied leg from the incoming
  // summary. Registration and flight are kept until replaced.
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

  // Worked out before keepLater moves lastMessage. On equal times the incoming label wins; a
  // summary arriving late keeps its label to itself.
  const bool incomingAtLeastAsNew =
      !lastMessage || (incoming.lastMessage && *incoming.lastMessage >= *lastMessage);
  keepLater(lastMessage, incoming.lastMessage);
  if (incomingAtLeastAsNew) takePresent(lastLabel, incoming.lastLabel);

  if (incoming.links) {
    std::vector<std::string> joined = links.value_or(std::vector<std::string>{});
    joined.insert(joined.end(), incoming.links->begin(), incoming.links->end());
    // Byte order of UTF-8 text is the order of its code points.
    std::sort(joined.begin(), joined.end());
    // std::unique removes only neighbouring duplicates, hence the sort: ACARS, VDL2 joined with
    // ACARS becomes ACARS, VDL2.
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

// lastAdsc and lastCpdlc count only when they first appear, since they move with each such
// message. A leg emptied by merge is no news until a new value arrives.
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

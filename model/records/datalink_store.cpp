#include "model/records/datalink_store.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "common/airlines.h"
#include "common/icao_address.h"
#include "common/text.h"

namespace datalink_store_detail {

std::optional<std::string> hexAddress(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto address = QelIcaoAddress::fromHex(*text);
  if (!address) return std::nullopt;
  return address->hexText();
}

// The callsign a message's flight stands for: its ICAO form, else the ADS-C flight id.
std::optional<std::string> flightCandidate(const QelDatalinkMessage& message) {
  if (message.flight) {
    if (auto callsign = QelAirlines::icaoCallsign(qelTrimSpacesAndTabs(*message.flight))) return callsign;
  }
  if (message.adsc && message.adsc->flightId) return message.adsc->flightId;
  return std::nullopt;
}

void removeById(std::vector<QelDatalinkMessage>& list, const std::vector<QelDatalinkMessage>& taken) {
  std::unordered_set<QelUuid> ids;
  for (const auto& message : taken) ids.insert(message.id);
  std::erase_if(list, [&ids](const QelDatalinkMessage& message) { return ids.contains(message.id); });
}

}  // namespace datalink_store_detail

QelDatalinkSummary qelDatalinkSummaryOf(const QelDatalinkMessage& message) {
  QelDatalinkSummary summary;
  summary.messageCount = 1;
  summary.firstMessage = message.received;
  summary.lastMessage = message.received;
  summary.lastLabel = message.label;
  summary.links = std::vector<std::string>{message.link == QelDatalinkMessage::Link::vdl2 ? "VDL2" : "ACARS"};
  summary.registration = message.effectiveRegistration();
  if (message.flight) {
    const std::string_view trimmed = qelTrimSpacesAndTabs(*message.flight);
    if (!trimmed.empty()) summary.flight = std::string(trimmed);
  }
  summary.departure = message.departure;
  summary.destination = message.destinationAirport;
  summary.eta = message.eta;
  if (message.departure || message.destinationAirport || message.eta) summary.eventsHeard = message.received;
  if (message.adsc) summary.lastAdsc = message.received;
  return summary;
}

void QelDatalinkStore::restoreLearnedRegistrations(const std::optional<QelLearnedRegistrations>& stored) {
  learned = stored ? QelLearnedRegistrationTable::restored(*stored) : QelLearnedRegistrations{};
}

bool QelDatalinkStore::concernsAircraft(const QelDatalinkMessage& message) {
  if (message.frameAddress) return true;
  if (message.adsc && message.adsc->icaoAddress) return true;
  const auto& registration = message.effectiveRegistration();
  if (registration && !QelLearnedRegistrationTable::registrationKey(*registration).empty()) return true;
  return message.flight && !qelTrimSpacesAndTabs(*message.flight).empty();
}

QelDatalinkStore::Filed QelDatalinkStore::file(QelDatalinkMessage message, const FlightLookup& lookup) {
  using namespace datalink_store_detail;
  using Match = QelDatalinkMessage::Match;
  Filed filed;
  const auto registration = message.effectiveRegistration();

  // Learning comes first, so the message itself can be matched by what it taught.
  if (message.frameAddress && registration && !registration->empty())
    filed.learnedSomething =
        QelLearnedRegistrationTable::learn(learned, *registration, *message.frameAddress, message.received);

  std::optional<std::pair<std::string, Match>> match;
  if (auto address = hexAddress(message.frameAddress)) {
    match.emplace(std::move(*address), Match::frameAddress);
  } else if (auto adscAddress = hexAddress(message.adsc ? message.adsc->icaoAddress : std::nullopt)) {
    match.emplace(std::move(*adscAddress), Match::frameAddress);
  } else if (registration && !registration->empty()) {
    if (const std::string* learnedAddress = QelLearnedRegistrationTable::address(learned, *registration)) {
      match.emplace(*learnedAddress, Match::registrationLearned);
    } else if (const auto computed = QelIcaoAddress::fromRegistration(*registration)) {
      match.emplace(computed->hexText(), Match::registrationArithmetic);
    }
  }
  if (!match && lookup) {
    if (const auto candidate = flightCandidate(message)) {
      if (auto sender = lookup(*candidate, message.received))
        if (auto address = hexAddress(sender)) match.emplace(std::move(*address), Match::flightCallsign);
    }
  }

  if (match) {
    message.aircraftAddress = match->first;
    message.matchedBy = match->second;
    fileUnderAircraft(message, match->first);
    if (registration) {
      auto moved = attachByRegistration(*registration, match->first);
      if (!moved.empty()) filed.attached.emplace(match->first, std::move(moved));
    }
  } else if (concernsAircraft(message)) {
    appendCapped(unmatched, message);
  } else {
    appendCapped(groundTraffic, message);
  }
  filed.message = std::move(message);
  return filed;
}

void QelDatalinkStore::appendCapped(std::vector<QelDatalinkMessage>& list, QelDatalinkMessage message) {
  if (list.size() >= kListLimit) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - kListLimit + 1));
  list.push_back(std::move(message));
}

void QelDatalinkStore::fileUnderAircraft(const QelDatalinkMessage& message, const std::string& address) {
  auto& list = byAircraft[address];
  // A late message lands after every message of its own time or earlier.
  if (!list.empty() && list.back().received.sinceReference > message.received.sinceReference) {
    const auto later = std::find_if(list.begin(), list.end(), [&message](const QelDatalinkMessage& stored) {
      return stored.received.sinceReference > message.received.sinceReference;
    });
    list.insert(later, message);
  } else {
    list.push_back(message);
  }
  if (list.size() > kPerAircraftLimit)
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - kPerAircraftLimit));
  summaries[address].merge(qelDatalinkSummaryOf(message));
}

std::vector<QelDatalinkMessage> QelDatalinkStore::attachByRegistration(const std::string& registration,
                                                                       const std::string& address) {
  const std::string key = QelLearnedRegistrationTable::registrationKey(registration);
  return takeUnmatched(
      [&key](const QelDatalinkMessage& waiting) {
        const auto& own = waiting.effectiveRegistration();
        return own && QelLearnedRegistrationTable::registrationKey(*own) == key;
      },
      address, QelDatalinkMessage::Match::registrationLearned);
}

std::vector<QelDatalinkMessage> QelDatalinkStore::takeUnmatched(
    const std::function<bool(const QelDatalinkMessage&)>& belongs, const std::string& address,
    QelDatalinkMessage::Match reason) {
  std::vector<QelDatalinkMessage> taken;
  for (const auto& waiting : unmatched)
    if (belongs(waiting)) taken.push_back(waiting);
  if (taken.empty()) return taken;
  datalink_store_detail::removeById(unmatched, taken);
  for (auto& message : taken) {
    message.aircraftAddress = address;
    message.matchedBy = reason;
    fileUnderAircraft(message, address);
  }
  return taken;
}

std::vector<QelDatalinkMessage> QelDatalinkStore::claimUnmatched(const std::string& callsign,
                                                                 const std::string& address) {
  const std::string key = qelAsciiUpper(qelTrimSpacesAndTabs(callsign));
  if (key.empty()) return {};
  return takeUnmatched(
      [&key](const QelDatalinkMessage& waiting) {
        const auto candidate = datalink_store_detail::flightCandidate(waiting);
        return candidate && qelAsciiUpper(*candidate) == key;
      },
      address, QelDatalinkMessage::Match::flightCallsign);
}

bool QelDatalinkStore::prune(QelDate now) {
  const double cut = now.sinceReference - kKeepSeconds;
  const auto old = [cut](const QelDatalinkMessage& message) { return message.received.sinceReference < cut; };
  bool changed = false;
  for (auto it = byAircraft.begin(); it != byAircraft.end();) {
    auto& list = it->second;
    const auto firstKept = std::find_if_not(list.begin(), list.end(), old);
    if (firstKept != list.begin()) {
      changed = true;
      list.erase(list.begin(), firstKept);
    }
    it = list.empty() ? byAircraft.erase(it) : std::next(it);
  }
  const size_t waiting = unmatched.size() + groundTraffic.size();
  std::erase_if(unmatched, old);
  std::erase_if(groundTraffic, old);
  if (unmatched.size() + groundTraffic.size() != waiting) changed = true;
  const size_t summaryCount = summaries.size();
  std::erase_if(summaries, [cut](const auto& entry) {
    return !entry.second.lastMessage || entry.second.lastMessage->sinceReference < cut;
  });
  return changed || summaries.size() != summaryCount;
}

int64_t QelDatalinkStore::countReceivedSince(QelDate since) const {
  const auto recent = [since](const QelDatalinkMessage& message) {
    return message.received.sinceReference >= since.sinceReference;
  };
  int64_t count = std::count_if(unmatched.begin(), unmatched.end(), recent) +
                  std::count_if(groundTraffic.begin(), groundTraffic.end(), recent);
  for (const auto& [address, list] : byAircraft) count += std::count_if(list.begin(), list.end(), recent);
  return count;
}

std::vector<QelDatalinkMessage> QelDatalinkStore::messages(const std::string& aircraft) const {
  const auto found = byAircraft.find(qelAsciiUpper(aircraft));
  if (found == byAircraft.end()) return {};
  return {found->second.rbegin(), found->second.rend()};
}

void QelDatalinkStore::clear() {
  byAircraft.clear();
  unmatched.clear();
  groundTraffic.clear();
  summaries.clear();
  unreadable.clear();
}

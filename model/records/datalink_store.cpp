/*
 * Files each datalink message under its aircraft, or keeps it aside when no aircraft can be told.
 * file() first learns from the message, then matches it and puts it into `byAircraft`, `unmatched`
 * or `groundTraffic`; a match with a registration also draws waiting messages of that registration
 * out of `unmatched`. The lists share constant messages, so a later match is written into a copy
 * that replaces the waiting one. The lists in `byAircraft` stay in order of `received`, which
 * pruning and counting rely on, and `aircraftMessageCount` has to equal the sum of their sizes.
 */
#include "model/records/datalink_store.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "common/airlines.h"
#include "common/icao_address.h"
#include "common/text.h"

namespace datalink_store_detail {

using Match = QelDatalinkMessage::Match;

// Six hexadecimal digits, as the upper-case text every key of the store has.
std::optional<std::string> hexAddress(const std::optional<std::string>& text) {
  // Text that does not parse as an address gives nothing rather than an error, so the caller goes
  // on to its next test.
  if (!text) return std::nullopt;
  const auto address = QelIcaoAddress::fromHex(*text);
  if (!address) return std::nullopt;
  return address->hexText();
}

// Only an end marked as an aircraft counts, so a ground station's address never becomes a key of
// the store.
std::optional<std::string> avlcAircraftAddress(const std::optional<QelDatalinkMessage::AvlcAddress>& end) {
  if (!end || !end->isAircraft()) return std::nullopt;
  return hexAddress(end->address);
}

// The callsign a message's flight stands for: its ICAO form, else the ADS-C flight id.
std::optional<std::string> flightCandidate(const QelDatalinkMessage& message) {
  // A flight that has no ICAO callsign falls through to the ADS-C flight id; the two are never
  // combined.
  if (message.flight)
    if (auto callsign = QelAirlines::icaoCallsign(*message.flight)) return callsign;
  if (message.adsc && message.adsc->flightId) return message.adsc->flightId;
  return std::nullopt;
}

// The tests that need no live world: the frame's aircraft, the ADS-C airframe and the
// registration, learned or worked out.
std::optional<QelDatalinkStore::Matched> matchWithoutLookup(const QelDatalinkMessage& message,
                                                           const QelLearnedRegistrations& learned) {
  // The tests run from the address the link frame itself carries to the one worked out from the
  // registration, and the first hit ends the search. Both ends of the frame are tried because the
  // aircraft may be sender or receiver.
  if (message.link == QelDatalinkMessage::Link::vdl2) {
    if (auto address = avlcAircraftAddress(message.source)) return {{std::move(*address), Match::avlcAddress}};
    if (auto address = avlcAircraftAddress(message.destination))
      return {{std::move(*address), Match::avlcAddress}};
  }
  if (message.adsc)
    if (auto address = hexAddress(message.adsc->icaoAddress)) return {{std::move(*address), Match::adscAirframeId}};
  const auto& registration = message.effectiveRegistration();
  if (registration && !registration->empty()) {
    // What was learned goes before the arithmetic, so an address seen with this registration
    // overrides the computed one.
    if (const std::string* address = QelLearnedRegistrationTable::address(learned, *registration))
      return {{*address, Match::registrationLearned}};
    // The bound admits only 24-bit values, the most that the six digits of a key can hold.
    if (const auto computed = QelIcaoAddress::fromRegistration(*registration); computed && computed->value <= 0xFFFFFF)
      return {{computed->hexText(), Match::registrationArithmetic}};
  }
  return std::nullopt;
}

// The taken messages are copies, so they are recognised by id and not by pointer; the set lets one
// pass over the list do.
void removeById(std::vector<QelDatalinkMessageRef>& list, const std::vector<QelDatalinkMessage>& taken) {
  std::unordered_set<QelUuid> ids;
  for (const auto& message : taken) ids.insert(message.id);
  std::erase_if(list, [&ids](const QelDatalinkMessageRef& message) { return ids.contains(message->id); });
}

// The comparison is strict: a message received exactly at the cut is not older and stays.
bool isOlder(const QelDatalinkMessageRef& message, double cut) { return message->received.sinceReference < cut; }

}  // namespace datalink_store_detail

// Replaces the whole table instead of merging into it; without a stored one the table ends up
// empty.
void QelDatalinkStore::restoreLearnedRegistrations(const std::optional<QelLearnedRegistrations>& stored) {
  learned = stored ? QelLearnedRegistrationTable::restored(*stored) : QelLearnedRegistrations{};
}

std::optional<QelDatalinkStore::Matched> QelDatalinkStore::matchAircraft(const QelDatalinkMessage& message,
                                                                          const QelLearnedRegistrations& learned,
                                                                          const CallsignLookup& lookup) {
  using namespace datalink_store_detail;
  // The look-up is called only after the tests on the message and the learned table have failed.
  if (auto matched = matchWithoutLookup(message, learned)) return matched;
  // Only one question is asked: a flight that gives a callsign speaks for the message even when
  // the look-up does not know it.
  std::optional<std::string> callsign;
  if (message.flight) callsign = QelAirlines::icaoCallsign(*message.flight);
  if (!callsign && message.adsc) callsign = message.adsc->flightId;
  if (!callsign || !lookup) return std::nullopt;
  if (auto address = lookup(*callsign)) return {{std::move(*address), Match::flightCallsign}};
  return std::nullopt;
}

// Gives the reason for a match already made, without a live look-up: the caller passes the
// aircraft's callsign and address. The earlier tests still go first, so the result may carry
// another address than the one passed in. `callsign` is compared as it stands against upper-case
// text, so it has to be upper case itself.
std::optional<QelDatalinkStore::Matched> QelDatalinkStore::explainMatch(const QelDatalinkMessage& message,
                                                                         const QelLearnedRegistrations& learned,
                                                                         const std::optional<std::string>& callsign,
                                                                         const std::string& address) {
  using namespace datalink_store_detail;
  if (auto matched = matchWithoutLookup(message, learned)) return matched;
  const auto candidate = flightCandidate(message);
  if (candidate && callsign && qelAsciiUpper(*candidate) == *callsign) return {{address, Match::flightCallsign}};
  return std::nullopt;
}

// Decides where a message without a match goes. An ADS-C address counts by being present, even if
// it cannot be parsed. Messages sent to `groundTraffic` are not looked at again when waiting ones
// are attached.
bool QelDatalinkStore::concernsAircraft(const QelDatalinkMessage& message) {
  if (message.source && message.source->isAircraft()) return true;
  if (message.destination && message.destination->isAircraft()) return true;
  if (message.adsc && message.adsc->icaoAddress) return true;
  const auto& registration = message.effectiveRegistration();
  if (registration && !QelLearnedRegistrationTable::registrationKey(*registration).empty()) return true;
  return message.flight && !qelTrimSpacesAndTabs(*message.flight).empty();
}

QelDatalinkStore::Filed QelDatalinkStore::file(QelDatalinkMessage message, const CallsignLookup& lookup) {
  Filed filed;
  // A copy, because effectiveRegistration() returns a reference into `message`, which is changed
  // below and finally moved away.
  const auto registration = message.effectiveRegistration();

  // Learning comes first, so the message itself can be matched by what it taught.
  if (message.frameAddress && registration && !registration->empty())
    filed.learnedSomething =
        QelLearnedRegistrationTable::learn(learned, *registration, *message.frameAddress, message.received);

  if (auto matched = matchAircraft(message, learned, lookup)) {
    message.aircraftAddress = std::move(matched->first);
    message.matchedBy = matched->second;
  }

  if (message.aircraftAddress) {
    fileUnderAircraft(message, *message.aircraftAddress);
    // Done for a match of any kind: a message matched by its frame address, say, also settles the
    // earlier ones that carried only the registration.
    if (registration) filed.attached = attachUnmatchedByRegistration(*registration, *message.aircraftAddress);
  } else {
    appendCapped(concernsAircraft(message) ? unmatched : groundTraffic, message);
  }
  filed.message = std::move(message);
  return filed;
}

void QelDatalinkStore::appendCapped(std::vector<QelDatalinkMessageRef>& list, QelDatalinkMessage message) {
  // A tenth of the list at a time: moving the whole list up for every message of a flood would
  // keep the main thread busy.
  if (list.size() >= kListLimit)
    list.erase(list.begin(),
               list.begin() + static_cast<std::ptrdiff_t>(list.size() - kListLimit + kListLimit / 10));
  // The new message is added after the cut, so the list never exceeds the limit. With a limit of
  // 100, a full list loses its 10 front entries and then holds 91.
  list.push_back(std::make_shared<const QelDatalinkMessage>(std::move(message)));
}

void QelDatalinkStore::fileUnderAircraft(const QelDatalinkMessage& message, const std::string& address) {
  auto& list = byAircraft[address];
  // A late message lands after every message of its own time or earlier.
  auto shared = std::make_shared<const QelDatalinkMessage>(message);
  // A message no older than the last one is simply appended; the binary search for a late one
  // works only because the list is sorted by `received`.
  if (!list.empty() && list.back()->received > message.received) {
    const auto later = std::upper_bound(list.begin(), list.end(), message.received,
                                        [](QelDate time, const QelDatalinkMessageRef& stored) { return time < stored->received; });
    list.insert(later, std::move(shared));
  } else {
    list.push_back(std::move(shared));
  }
  ++aircraftMessageCount;
  // The oldest go first, so a late message put at the front of a full list is dropped again at
  // once. The total has to shrink by the same number.
  if (list.size() > kPerAircraftLimit) {
    aircraftMessageCount -= list.size() - kPerAircraftLimit;
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - kPerAircraftLimit));
  }
  // Merging comes before the overall trim, which may remove this aircraft altogether; merging
  // afterwards would create a summary for an aircraft without messages.
  summaries[address].merge(QelDatalinkSummary(message));
  if (aircraftMessageCount > kAircraftTotalLimit) trimAircraftMessages();
}

void QelDatalinkStore::trimAircraftMessages() {
  std::vector<double> times;
  times.reserve(aircraftMessageCount);
  for (const auto& [address, list] : byAircraft)
    for (const auto& message : list) times.push_back(message->received.sinceReference);
  // Trimming goes a tenth below the limit, so that the scan over all aircraft is not repeated for
  // every new message.
  const size_t keep = kAircraftTotalLimit - kAircraftTotalLimit / 10;
  if (times.size() <= keep) return;
  // Index of the newest message to drop. With a limit of 100 and 101 messages, 90 are kept and the
  // index is 10, so the 11 oldest go. nth_element finds that time without sorting everything.
  const auto cut = times.begin() + static_cast<std::ptrdiff_t>(times.size() - keep - 1);
  std::nth_element(times.begin(), cut, times.end());
  const double newestDropped = *cut;
  for (auto it = byAircraft.begin(); it != byAircraft.end();) {
    auto& list = it->second;
    const size_t before = list.size();
    std::erase_if(list, [newestDropped](const QelDatalinkMessageRef& message) {
      // Messages with exactly the time of the cut go as well, so ties can leave fewer than `keep`.
      // Written as a negation, the test also drops a time that is not a number.
      return !(message->received.sinceReference > newestDropped);
    });
    aircraftMessageCount -= before - list.size();
    if (!list.empty()) {
      ++it;
      continue;
    }
    // The summary goes first, because its key is read from the entry that the next line destroys.
    summaries.erase(it->first);
    it = byAircraft.erase(it);
  }
}

std::unordered_map<std::string, std::vector<QelDatalinkMessage>> QelDatalinkStore::attachUnmatchedByRegistration(
    const std::string& registration, const std::string& address) {
  const std::string key = QelLearnedRegistrationTable::registrationKey(registration);
  // An empty key is no registration: it would gather every waiting message of punctuation
  // under one aircraft.
  if (key.empty()) return {};
  // Registrations are compared by their keys, not as sent, and each waiting message may take its
  // own from the ARINC 622 header.
  auto moved = takeUnmatched(
      [&key](const QelDatalinkMessage& waiting) {
        const auto& own = waiting.effectiveRegistration();
        return own && QelLearnedRegistrationTable::registrationKey(*own) == key;
      },
      address, QelDatalinkMessage::Match::registrationLearned);
  if (moved.empty()) return {};
  return {{address, std::move(moved)}};
}

std::vector<QelDatalinkMessage> QelDatalinkStore::attachUnmatchedByCallsign(const std::string& callsign,
                                                                            const std::string& address) {
  // A blank callsign gives an empty key and attaches nothing. The others are compared with the
  // same candidate that matchAircraft would ask the look-up about.
  const std::string key = qelAsciiUpper(qelTrimSpacesAndTabs(callsign));
  if (key.empty()) return {};
  return takeUnmatched(
      [&key](const QelDatalinkMessage& waiting) {
        const auto candidate = datalink_store_detail::flightCandidate(waiting);
        return candidate && qelAsciiUpper(*candidate) == key;
      },
      address, QelDatalinkMessage::Match::flightCallsign);
}

std::vector<QelDatalinkMessage> QelDatalinkStore::takeUnmatched(
    const std::function<bool(const QelDatalinkMessage&)>& belongs, const std::string& address,
    QelDatalinkMessage::Match reason) {
  // Copies are taken because the stored messages are constant; whoever still holds the old
  // reference keeps seeing the message without a match.
  std::vector<QelDatalinkMessage> taken;
  for (const auto& waiting : unmatched)
    if (belongs(*waiting)) taken.push_back(*waiting);
  if (taken.empty()) return taken;
  // Removed from the waiting list before being filed, so that no message stands in both places.
  datalink_store_detail::removeById(unmatched, taken);
  for (auto& message : taken) {
    message.aircraftAddress = address;
    message.matchedBy = reason;
    fileUnderAircraft(message, address);
  }
  // The result holds all messages taken, even those that a limit dropped again while they were
  // being filed.
  return taken;
}

bool QelDatalinkStore::prune(QelDate now) {
  const double cut = now.sinceReference - kKeepSeconds;
  const auto old = [cut](const QelDatalinkMessageRef& message) { return datalink_store_detail::isOlder(message, cut); };
  bool changed = false;
  for (auto it = byAircraft.begin(); it != byAircraft.end();) {
    auto& list = it->second;
    // As the list is in time order, everything before the first message that is not old can go in
    // one piece.
    const auto firstKept = std::find_if_not(list.begin(), list.end(), old);
    if (firstKept != list.begin()) {
      changed = true;
      aircraftMessageCount -= static_cast<size_t>(firstKept - list.begin());
      list.erase(list.begin(), firstKept);
    }
    it = list.empty() ? byAircraft.erase(it) : std::next(it);
  }
  const size_t waiting = unmatched.size() + groundTraffic.size();
  // These two lists are in order of filing, not of `received`, so every entry is tested.
  std::erase_if(unmatched, old);
  std::erase_if(groundTraffic, old);
  if (unmatched.size() + groundTraffic.size() != waiting) changed = true;
  const size_t summaryCount = summaries.size();
  // Summaries age by their own last message, not with the list, and one without any last message
  // goes too. Their removal alone is enough to report a change.
  std::erase_if(summaries, [cut](const auto& entry) {
    return !entry.second.lastMessage || entry.second.lastMessage->sinceReference < cut;
  });
  return changed || summaries.size() != summaryCount;
}

int64_t QelDatalinkStore::recentMessageCount(QelDate now, double minutes) const {
  const double cut = now.sinceReference - minutes * 60.0;
  const auto countRecent = [cut](const std::vector<QelDatalinkMessageRef>& list) {
    int64_t count = 0;
    // Counting starts at the newest end of an aircraft's list and stops at the first older
    // message, which spares walking through the rest.
    for (auto it = list.rbegin(); it != list.rend() && !datalink_store_detail::isOlder(*it, cut); ++it) ++count;
    return count;
  };
  int64_t count = countRecent(unmatched) + countRecent(groundTraffic);
  for (const auto& [address, list] : byAircraft) count += countRecent(list);
  return count;
}

std::vector<QelDatalinkMessageRef> QelDatalinkStore::messages(const std::string& address) const {
  // The keys are upper case, so the address may be asked for in either case. The result is newest
  // first and shares the stored messages.
  const auto found = byAircraft.find(qelAsciiUpper(address));
  if (found == byAircraft.end()) return {};
  return {found->second.rbegin(), found->second.rend()};
}

// The learned registrations are left alone, so messages filed afterwards can still be matched by
// them. The count has to be reset together with `byAircraft`.
void QelDatalinkStore::clear() {
  byAircraft.clear();
  aircraftMessageCount = 0;
  unmatched.clear();
  groundTraffic.clear();
  summaries.clear();
  unreadable.clear();
}

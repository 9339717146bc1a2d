#pragma once
// How the dongle views and the set-up guide describe a receiver's dongles, from one snapshot of
// its administration state: the problem cards with their fixes, each dongle's health and status
// text, and the small texts that name a dongle in a sentence. Pure functions; nothing here fails.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/date.h"
#include "common/text.h"  // qelCapitalizedFirst, for the labels and sentences made here
#include "model/feed.h"
#include "model/records/receiver_admin_state.h"

// The feeds a job serves: uat serves uat and fisb, every other job the feed of its own name.
std::vector<QelFeed> qelDongleRoleFeeds(QelDongleRole role);

// The cards of the state's problems, in the order the dongles section shows them.
std::vector<QelDongleProblemCard> qelDongleProblemCards(const QelReceiverAdminState& state);

// A dongle's health and status text; `lastHeard` is when data of its job last arrived.
std::pair<QelDongleHealth, std::string> qelDongleStatus(const QelReceiverAdminState& state,
                                                        const QelReceiverAdminState::Dongle& dongle,
                                                        std::optional<QelDate> lastHeard, QelDate now);
// No job and chosen to be a spare.
bool qelDongleIsSpare(const QelReceiverAdminState& state, const QelReceiverAdminState::Dongle& dongle);
// The job's text ("Aircraft"), else "Spare" or "No Job Yet".
std::string qelDongleJobTitle(const QelReceiverAdminState& state, const QelReceiverAdminState::Dongle& dongle);
// "listens", "writes serial numbers" or "works".
std::string qelReceiverBusyVerb(const QelReceiverAdminState& state);
// The dongle of that key named inside a sentence: its serial when no other dongle shares it, else
// "the dongle in USB 1-1.2", else "dongle 1"; the key itself for a key that names no dongle.
std::string qelDongleLabel(const QelReceiverAdminState& state, const std::string& key);
// 1 to 16 ASCII letters, digits, "-" and "_".
bool qelIsValidSerialNumber(std::string_view text);
// "no", "one" ... "nine", then the digits.
std::string qelNumberWord(int64_t n);

#pragma once
// Which aircraft address goes with which registration mark, learned from datalink messages that
// carried both, so that a later message naming only the registration finds its aircraft. Saved in
// the settings under "datalinkRegistrations" in exactly this form: registration key -> (address,
// last seen in seconds since 2001-01-01 UTC).

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "common/date.h"

using QelLearnedRegistrations = std::map<std::string, std::pair<std::string, double>>;

namespace QelLearnedRegistrationTable {

inline constexpr size_t kLimit = 4000;

// The registration upper-cased with everything but letters and numbers (in the Unicode sense)
// removed, so "ei-abc", "EI ABC" and "EIABC" share one key. May be empty.
std::string registrationKey(std::string_view registration);

// Stores `address` (upper-cased) for the registration; last seen never moves back; past kLimit
// entries the least recently seen go, down to a tenth below the limit. Refuses an
// empty key or an address that is not six hexadecimal digits. True when the registration was new
// or its address changed.
bool learn(QelLearnedRegistrations& table, std::string_view registration, std::string_view address,
           QelDate seen);

// The learned address of a registration, or nothing.
const std::string* address(const QelLearnedRegistrations& table, std::string_view registration);

// A table read from its stored form: keys normalised, addresses upper-cased, entries whose
// address is not six hexadecimal digits skipped, at most kLimit entries (the most recently seen).
QelLearnedRegistrations restored(const QelLearnedRegistrations& stored);

// Keeps the `keep` most recently seen entries. Learning past kLimit trims to a tenth below it.
void trim(QelLearnedRegistrations& table, size_t keep = kLimit);

}  // namespace QelLearnedRegistrationTable

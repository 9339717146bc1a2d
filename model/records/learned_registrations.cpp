/*
 * Keeps a size-limited table from registration to aircraft address and the time last seen.
 * Learning, lookup and restoring all pass the registration through the same key function, so
 * differences in case and punctuation do not matter. When the table grows past its limit, the
 * entries seen longest ago go first.
 */
#include "model/records/learned_registrations.h"

#include <algorithm>
#include <vector>

#include "common/icao_address.h"
#include "common/text.h"

namespace QelLearnedRegistrationTable {

// Keeps letters and digits only, in upper case: "d-1234" and "D 1234" both become "D1234". Text
// without any gives an empty key, which callers must refuse.
std::string registrationKey(std::string_view registration) {
  std::string key;
  key.reserve(registration.size());
  for (size_t i = 0; i < registration.size();) {
    const auto byte = static_cast<unsigned char>(registration[i]);
    if (byte < 0x80) {
      ++i;
      if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z')) key += char(byte);
      else if (byte >= 'a' && byte <= 'z') key += char(byte - 'a' + 'A');
      continue;
    }
    // Decoding moves i past the character, so start to i spans exactly its bytes.
    const size_t start = i;
    const char32_t c = qelNextCodePoint(registration, i);
    if (qelIsUnicodeLetter(c) || qelIsUnicodeNumber(c))
      key += qelUnicodeUpper(registration.substr(start, i - start));
  }
  return key;
}

bool learn(QelLearnedRegistrations& table, std::string_view registration, std::string_view address,
           QelDate seen) {
  const std::string key = registrationKey(registration);
  if (key.empty() || address.size() != 6 || !QelIcaoAddress::fromHex(address)) return false;
  const std::string upper = qelAsciiUpper(address);
  const auto found = table.find(key);
  bool changed = true;
  double lastSeen = seen.sinceReference;
  if (found != table.end()) {
    // A repeat of the known address only refreshes the time and reports no change.
    changed = found->second.first != upper;
    // A message arriving late cannot move the time backwards.
    lastSeen = std::max(lastSeen, found->second.second);
  }
  table.insert_or_assign(key, std::make_pair(upper, lastSeen));
  // A tenth of the room at a time: a peer naming a new registration on every message would
  // otherwise have the whole table sorted for each one.
  if (table.size() > kLimit) trim(table, kLimit - kLimit / 10);
  return changed;
}

// The result points into the table, so copy it before changing the table.
const std::string* address(const QelLearnedRegistrations& table, std::string_view registration) {
  const auto found = table.find(registrationKey(registration));
  return found == table.end() ? nullptr : &found->second.first;
}

QelLearnedRegistrations restored(const QelLearnedRegistrations& stored) {
  QelLearnedRegistrations table;
  for (const auto& [registration, entry] : stored) {
    if (entry.first.size() != 6 || !QelIcaoAddress::fromHex(entry.first)) continue;
    // Stored keys are normalised again, as lookups would miss an entry kept under any other
    // spelling.
    const std::string key = registrationKey(registration);
    if (key.empty()) continue;
    table.insert_or_assign(key, std::make_pair(qelAsciiUpper(entry.first), entry.second));
  }
  trim(table);
  return table;
}

void trim(QelLearnedRegistrations& table, size_t keep) {
  if (table.size() <= keep) return;
  std::vector<std::pair<double, std::string>> bySeen;
  bySeen.reserve(table.size());
  for (const auto& [key, entry] : table) bySeen.emplace_back(entry.second, key);
  // Oldest first; the keys are copies, so erasing entries below does not disturb the list.
  std::stable_sort(bySeen.begin(), bySeen.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const size_t excess = table.size() - keep;
  for (size_t i = 0; i < excess; ++i) table.erase(bySeen[i].second);
}

}  // namespace QelLearnedRegistrationTable

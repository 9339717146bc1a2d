/*
 * Turns the unknown keys of a report into diagnostics for those not noted before, checking them
 * against a bounded set under the mutex and building the messages after the lock is released.
 */
#include "feeds/adsb/decoders/unknown_key_notes.h"

#include "common/text.h"

std::vector<std::string> QelUnknownKeyNotes::note(const std::vector<std::string>& keys,
                                                  std::string_view context,
                                                  std::string_view format) {
  if (keys.empty()) return {};
  // Points into `keys`, which outlives the call, so no key is copied.
  std::vector<const std::string*> firstSeen;
  {
    std::string entry;
    const std::lock_guard lock(mutex_);
    for (const auto& key : keys) {
      if (entries_.size() >= capacity_) break;
      entry.assign(format);
      entry.push_back(' ');
      entry.append(qelUtf8Prefix(key, kKeyBytes));
      // The insertion doubles as the test for a first sighting; keys that differ only after the
      // cut count as one.
      if (entries_.insert(entry).second) firstSeen.push_back(&key);
    }
  }
  std::vector<std::string> diagnostics;
  diagnostics.reserve(firstSeen.size());
  for (const auto* key : firstSeen) {
    std::string text(format);
    text.append(": unknown key ");
    qelAppendUtf8Prefix(text, *key, kKeyBytes);
    text.append(" in ");
    qelAppendUtf8Prefix(text, context, kContextBytes);
    diagnostics.push_back(std::move(text));
  }
  return diagnostics;
}

size_t QelUnknownKeyNotes::size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

QelUnknownKeyNotes& QelUnknownKeyNotes::shared() {
  static QelUnknownKeyNotes notes;
  return notes;
}

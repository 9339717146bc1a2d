#pragma once
// Remembers which unknown keys each aircraft feed format has shown, so that a developer diagnostic
// is made for a key only the first time. A feed can invent new keys on every line, so the notes are
// bounded: at most `capacity` entries of at most kKeyBytes bytes of key each; once full, nothing
// more is noted or reported. A diagnostic cites at most kKeyBytes of its key and kContextBytes of
// the line it came from ("…" marks a cut). Thread-safe; takes no lock when there are no keys.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class QelUnknownKeyNotes {
 public:
  static constexpr size_t kCapacity = 256;
  static constexpr size_t kKeyBytes = 64;
  static constexpr size_t kContextBytes = 80;

  explicit QelUnknownKeyNotes(size_t capacity = kCapacity) : capacity_(capacity) {}

  QelUnknownKeyNotes(const QelUnknownKeyNotes&) = delete;
  QelUnknownKeyNotes& operator=(const QelUnknownKeyNotes&) = delete;

  // Notes the keys of one report and returns "<format>: unknown key <key> in <context>" for each
  // key seen for the first time, in the order of `keys`.
  std::vector<std::string> note(const std::vector<std::string>& keys, std::string_view context,
                                std::string_view format);

  // The number of keys noted so far (never above the capacity).
  size_t size() const;

  // The notes of the aircraft readers, for the life of the process.
  static QelUnknownKeyNotes& shared();

 private:
  const size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_set<std::string> entries_;  // "<format> <key cut to kKeyBytes>"
};

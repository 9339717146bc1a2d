#pragma once
// The track table's index: track key -> slot, an open-addressed array of one word per entry (the
// key's hash and its slot) probed linearly, kept at most half full. A look-up reads one entry and
// then the row it names, which the caller reads next anyway; the keys themselves live in the rows.
// A chained hash map instead walks a node of its own per key and divides by its prime bucket count,
// and at five thousand tracks and tens of thousands of reports a second those misses showed.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QelTrackTableIndex {
 public:
  using Slot = uint32_t;
  static constexpr Slot kNone = UINT32_MAX;

  size_t size() const { return size_; }

  void reserve(size_t count) {
    if (count * 2 > entries_.size()) rehash(std::bit_ceil(std::max<size_t>(count * 2, 16)));
  }

  // The slot filed under `key`, or kNone; `keyOf(slot)` gives a slot's key.
  template <class KeyOf>
  Slot find(std::string_view key, const KeyOf& keyOf) const {
    if (entries_.empty()) return kNone;
    const uint32_t hash = hashOf(key);
    for (size_t at = hash & mask();; at = (at + 1) & mask()) {
      const uint64_t entry = entries_[at];
      if (entry == 0) return kNone;
      if (hashPart(entry) == hash && keyOf(slotPart(entry)) == key) return slotPart(entry);
    }
  }

  // Files `slot` under `key`, which must not be filed yet.
  void insert(std::string_view key, Slot slot) {
    if ((size_ + 1) * 2 > entries_.size())
      rehash(std::max<size_t>(entries_.size() * 2, 16));
    place(hashOf(key), slot);
    ++size_;
  }

  // Removes the entry of `slot`, filed under `key`. Later entries of its run move back into the
  // gap, so that no search stops early at it.
  void erase(std::string_view key, Slot slot) {
    const uint32_t hash = hashOf(key);
    size_t gap = hash & mask();
    while (slotPart(entries_[gap]) != slot) gap = (gap + 1) & mask();
    for (size_t next = (gap + 1) & mask(); entries_[next] != 0; next = (next + 1) & mask()) {
      const size_t home = hashPart(entries_[next]) & mask();
      // The entry may fill the gap when its home is not within (gap, next].
      if (((next - home) & mask()) >= ((next - gap) & mask())) {
        entries_[gap] = entries_[next];
        gap = next;
      }
    }
    entries_[gap] = 0;
    --size_;
  }

 private:
  static uint32_t hashOf(std::string_view key) {
    const size_t hash = std::hash<std::string_view>{}(key);
    return uint32_t(hash ^ (hash >> 32));
  }
  // An entry is the hash above the slot plus one (zero: empty).
  static uint32_t hashPart(uint64_t entry) { return uint32_t(entry >> 32); }
  static Slot slotPart(uint64_t entry) { return Slot(uint32_t(entry) - 1); }
  size_t mask() const { return entries_.size() - 1; }

  void place(uint32_t hash, Slot slot) {
    size_t at = hash & mask();
    while (entries_[at] != 0) at = (at + 1) & mask();
    entries_[at] = (uint64_t(hash) << 32) | (uint64_t(slot) + 1);
  }
  void rehash(size_t capacity) {
    std::vector<uint64_t> old(capacity, 0);
    old.swap(entries_);
    for (const uint64_t entry : old)
      if (entry != 0) place(hashPart(entry), slotPart(entry));
  }

  std::vector<uint64_t> entries_;
  size_t size_ = 0;
};

#pragma once
// The track table's index: track key -> slot, an open-addressed array of one word per entry (the
// key's hash and its slot) probed linearly, kept at most half full. A look-up reads one entry and
// then the row it names, which the caller reads next anyway; the keys themselves live in the rows.
// A chained hash map instead walks a node of its own per key and divides by its prime bucket count,
// and at five thousand tracks and tens of thousands of reports a second those misses showed.
//
// The keys are senders' addresses, which a sender chooses. Under a hash anyone can compute, a
// sender could pick thousands of addresses that share a few home slots, and every look-up would
// walk their whole run. So the hash is keyed (SipHash-1-3, as hash tables of scripting languages
// use it against the same attack) with a seed that each process draws at random: which keys
// collide differs from run to run and cannot be found from outside.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class QelTrackTableIndex {
 public:
  using Slot = uint32_t;
  static constexpr Slot kNone = UINT32_MAX;

  // The key of the index's hash.
  struct Seed {
    uint64_t k0 = 0;
    uint64_t k1 = 0;
  };
  // This process's seed, drawn from the system's random source on first use.
  static const Seed& processSeed();

  QelTrackTableIndex() : seed_(processSeed()) {}
  explicit QelTrackTableIndex(Seed seed) : seed_(seed) {}

  // The hash under which `key` is filed with `seed`; its low bits are the key's home entry.
  static uint32_t hashOf(std::string_view key, const Seed& seed) {
    const uint64_t hash = sipHash13(key, seed);
    return uint32_t(hash ^ (hash >> 32));
  }

  size_t size() const { return size_; }

  void reserve(size_t count) {
    if (count * 2 > entries_.size()) rehash(std::bit_ceil(std::max<size_t>(count * 2, 16)));
  }

  // The slot filed under `key`, or kNone; `keyOf(slot)` gives a slot's key.
  template <class KeyOf>
  Slot find(std::string_view key, const KeyOf& keyOf) const {
    if (entries_.empty()) return kNone;
    const uint32_t hash = hashOf(key, seed_);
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
    place(hashOf(key, seed_), slot);
    ++size_;
  }

  // Removes the entry of `slot`, filed under `key`. Later entries of its run move back into the
  // gap, so that no search stops early at it.
  void erase(std::string_view key, Slot slot) {
    const uint32_t hash = hashOf(key, seed_);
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
  // SipHash-1-3: one round per 8 bytes of the key, three to finish. Keys of track tables are a
  // few bytes to a few dozen, so the round count rather than the length sets the cost.
  static uint64_t sipHash13(std::string_view key, const Seed& seed) {
    uint64_t v0 = 0x736f6d6570736575ull ^ seed.k0, v1 = 0x646f72616e646f6dull ^ seed.k1;
    uint64_t v2 = 0x6c7967656e657261ull ^ seed.k0, v3 = 0x7465646279746573ull ^ seed.k1;
    auto round = [&] {
      v0 += v1, v1 = std::rotl(v1, 13), v1 ^= v0, v0 = std::rotl(v0, 32);
      v2 += v3, v3 = std::rotl(v3, 16), v3 ^= v2;
      v0 += v3, v3 = std::rotl(v3, 21), v3 ^= v0;
      v2 += v1, v1 = std::rotl(v1, 17), v1 ^= v2, v2 = std::rotl(v2, 32);
    };
    // Words in the machine's byte order (SipHash's own on little-endian machines): the hash has to
    // be unpredictable, not the same on every machine.
    const char* bytes = key.data();
    const size_t whole = key.size() & ~size_t(7);
    for (size_t at = 0; at < whole; at += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + at, 8);
      v3 ^= word;
      round();
      v0 ^= word;
    }
    uint64_t last = uint64_t(key.size()) << 56;
    const auto* tail = reinterpret_cast<const unsigned char*>(bytes + whole);
    switch (key.size() & 7) {
      case 7: last |= uint64_t(tail[6]) << 48; [[fallthrough]];
      case 6: last |= uint64_t(tail[5]) << 40; [[fallthrough]];
      case 5: last |= uint64_t(tail[4]) << 32; [[fallthrough]];
      case 4: last |= uint64_t(tail[3]) << 24; [[fallthrough]];
      case 3: last |= uint64_t(tail[2]) << 16; [[fallthrough]];
      case 2: last |= uint64_t(tail[1]) << 8; [[fallthrough]];
      case 1: last |= uint64_t(tail[0]); break;
      default: break;
    }
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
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

  Seed seed_;
  std::vector<uint64_t> entries_;
  size_t size_ = 0;
};

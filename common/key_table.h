#pragma once
// A fixed set of keys looked up by text: open addressing over a power-of-two table, cheaper than
// std::unordered_map for the few dozen short keys of a feed object. Each entry holds its key's
// length and its first and last eight bytes (or fewer) as words, so that a look-up hashes and
// compares a few words and, for keys up to 16 bytes, never reads the key texts of the table.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

template <size_t N>
class QelKeyTable {
 public:
  static constexpr int kMissing = -1;

  explicit constexpr QelKeyTable(const std::array<std::string_view, N>& keys) : keys_(keys) {
    for (size_t i = 0; i < N; ++i) {
      const Words w = words(keys[i]);
      size_t at = hash(w, keys[i].size()) & kMask;
      while (entries_[at].index != kEmpty) at = (at + 1) & kMask;
      entries_[at] = Entry{w.head, w.tail, static_cast<uint32_t>(keys[i].size()),
                           static_cast<int32_t>(i)};
    }
  }

  // The key's index in the array given at construction, or kMissing. Inline: every member of
  // every feed line is looked up.
  [[gnu::always_inline]] constexpr int find(std::string_view key) const noexcept {
    const Words w = words(key);
    const size_t n = key.size();
    for (size_t at = hash(w, n) & kMask;; at = (at + 1) & kMask) {
      const Entry& entry = entries_[at];
      if (entry.index == kEmpty) return kMissing;
      if (entry.head == w.head && entry.tail == w.tail && entry.size == n &&
          (n <= 16 || keys_[static_cast<size_t>(entry.index)] == key))
        return entry.index;
    }
  }

 private:
  static constexpr int32_t kEmpty = -1;
  // At least two entries per key keeps probe runs short.
  static constexpr size_t kSize = [] {
    size_t size = 16;
    while (size < N * 2) size *= 2;
    return size;
  }();
  static constexpr size_t kMask = kSize - 1;

  struct Words {
    uint64_t head;
    uint64_t tail;
  };
  struct Entry {
    uint64_t head = 0;
    uint64_t tail = 0;
    uint32_t size = 0;
    int32_t index = kEmpty;
  };

  // `n` (0...8) bytes from `p` as one little-endian word.
  static constexpr uint64_t word(const char* p, size_t n) noexcept {
    if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
      if (n == 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
      }
      if (n == 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
      }
    }
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return w;
  }

  // The first and the last bytes, eight (or four) of each, overlapping when the key is short: with
  // the length they tell apart any two keys of up to 16 bytes.
  static constexpr Words words(std::string_view key) noexcept {
    const size_t n = key.size();
    if (n >= 8) return {word(key.data(), 8), word(key.data() + n - 8, 8)};
    if (n >= 4) return {word(key.data(), 4), word(key.data() + n - 4, 4)};
    if (n == 0) return {0, 0};
    // One to three bytes: the first, the middle and the last one (repeated when fewer) tell them
    // apart with the length, without a loop.
    const auto byte = [&](size_t i) { return uint64_t(static_cast<unsigned char>(key[i])); };
    return {byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16, 0};
  }

  static constexpr size_t hash(const Words& w, size_t n) noexcept {
    const uint64_t h = (w.head ^ std::rotl(w.tail, 29) ^ n) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 40);
  }

  std::array<std::string_view, N> keys_;
  std::array<Entry, kSize> entries_{};
};
